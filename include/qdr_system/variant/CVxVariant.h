// CVxVariant.h - a named node of the library's value trees.
//
// A node has an XML-safe name, at most one value of one kind (bool, signed and
// unsigned 32- and 64-bit integers, double, untyped pointer, CVxByteArray,
// CVxStringW, or a list of owned child nodes, plain or of a registered struct
// run type) and a flag that allows its kind to change. Settings, catalogs and
// metadata of the family travel as such trees.
//
// What a caller must know:
// - The kind guard: once a node holds a value, an assignment of another kind
//   is refused (reported through DiagAssertW, the node unchanged) unless
//   EnableTypeChange(true) was called on it. Every constructor but the copy
//   constructor leaves type change disabled.
// - Names are made XML-safe whenever they are set (ValidateName; "no_name" for
//   an empty one); assignments never touch a name.
// - Failed lookups and refused list operations return the shared static null
//   variant (GetNullVariant) by reference. It can never be changed: every
//   member that would give it a value, a kind, members, a name or the
//   type-change permission refuses with an assertion.
// - Misuse never throws: it is reported through the platform's assertion call
//   and the member returns its neutral value. std::bad_alloc passes through.
// - Text forms of numbers use the "C" locale whatever locale the host set.
//   Reading a number from text that is out of the kind's range clamps it to
//   the range (an unsigned kind reads a negative number as 0).
// - Threads: nodes are not locked. List operations hold the one process-wide
//   list lock for their own duration (see CVxListVariant.h), run-type lookups
//   the registry's lock (taken under the list lock, never the reverse). One
//   tree must not be changed by one thread while another uses it.
// - Copies are deep (value and name; the copy constructor also copies the
//   type-change flag). Moving takes the value and the name and leaves the
//   source a node without a value named "no_name".
// - Recursive operations rely on trees being at most kMaxTreeDepth deep, which
//   the library's readers of outside text and buffers enforce.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxListVariant.h"
#include "qdr_system/variant/CVxVariantRunType.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>

class CVxVariantData;

class QDR_API CVxVariant {
 public:
  // --- construction -------------------------------------------------------
  // No value, named "no_name".
  CVxVariant();
  // Typed constructors: value first, then the name (made XML-safe).
  CVxVariant(const int& value, const CVxStringW& name);
  CVxVariant(const unsigned int& value, const CVxStringW& name);
  CVxVariant(const int64_t& value, const CVxStringW& name);
  CVxVariant(const uint64_t& value, const CVxStringW& name);
  CVxVariant(const long long& value, const CVxStringW& name) : CVxVariant(static_cast<int64_t>(value), name) {}
  CVxVariant(const unsigned long long& value, const CVxStringW& name)
      : CVxVariant(static_cast<uint64_t>(value), name) {}
  // Stored unchanged (a NaN stays a NaN).
  CVxVariant(const double& value, const CVxStringW& name);
  CVxVariant(const bool& value, const CVxStringW& name);
  CVxVariant(void* const& value, const CVxStringW& name);
  // A copy of the bytes (growth increment 1024).
  CVxVariant(const CVxByteArray& value, const CVxStringW& name);
  CVxVariant(const CVxStringW& value, const CVxStringW& name);
  CVxVariant(const char16_t* value, const CVxStringW& name);
  // Narrow text converted with the host's LC_CTYPE.
  CVxVariant(const char* value, const CVxStringW& name);
  CVxVariant(const wchar_t* value, const CVxStringW& name) = delete;
  // A plain list holding deep copies of the items.
  CVxVariant(const CVxListVariant& value, const CVxStringW& name);
  // A fresh default value of the run type (its registered sample's value
  // cloned); an unregistered run type is reported and gives no value.
  CVxVariant(const CVxVariantRunType& runType, const CVxStringW& name);
  // Deep copy of value and name; copies the type-change flag.
  CVxVariant(const CVxVariant& other);
  CVxVariant(CVxVariant&& other) noexcept;
  ~CVxVariant();

  // --- assignment (the name never changes) ---------------------------------
  // A value of the node's own run type is replaced in place; another kind only
  // with type change enabled (else reported, node unchanged).
  CVxVariant& operator=(const int& value);
  CVxVariant& operator=(const unsigned int& value);
  CVxVariant& operator=(const int64_t& value);
  CVxVariant& operator=(const uint64_t& value);
  CVxVariant& operator=(const long long& value) { return *this = static_cast<int64_t>(value); }
  CVxVariant& operator=(const unsigned long long& value) { return *this = static_cast<uint64_t>(value); }
  // A NaN is stored as a NaN on every path.
  CVxVariant& operator=(const double& value);
  CVxVariant& operator=(const bool& value);
  CVxVariant& operator=(void* const& value);
  CVxVariant& operator=(const CVxStringW& value);
  CVxVariant& operator=(const char16_t* value) { return *this = CVxStringW(value); }
  CVxVariant& operator=(const char* value) { return *this = CVxStringW(value); }
  CVxVariant& operator=(const wchar_t* value) = delete;
  CVxVariant& operator=(const CVxByteArray& value);
  // Only a plain list ("CVxListVariant") counts as the same kind.
  CVxVariant& operator=(const CVxListVariant& value);
  // Assigns the other's value (not its name or flag); a change of kind needs
  // type change enabled.
  CVxVariant& operator=(const CVxVariant& other);

  // --- typed getters --------------------------------------------------------
  // Each converts by the node's run type; a refused conversion is reported
  // ("Can't convert to ...!"), sets *ok false and returns the failure value
  // (false, -1, 0, -1, 0, 0.0, null). Text is read as the kind reads it;
  // byte arrays give their first bytes (little-endian; too few bytes fail
  // silently). A double out of an integer kind's range saturates (NaN gives 0).
  bool GetBool(bool* ok = nullptr) const;
  int GetVx_int32(bool* ok = nullptr) const;
  unsigned int GetVx_uint32(bool* ok = nullptr) const;
  int64_t GetVx_int64(bool* ok = nullptr) const;
  uint64_t GetVx_uint64(bool* ok = nullptr) const;
  double GetDouble(bool* ok = nullptr) const;
  void* GetVoidPtr(bool* ok = nullptr) const;
  // The value's text form ("%d", "%u", "%lld", "%llu", "%.15f", "%p",
  // "true"/"false", the text, Base64, list items joined by blanks); an empty
  // text and *ok false for a node without a value or an empty byte array.
  CVxStringW GetCVxStringW(bool* ok = nullptr) const;
  // A copy of a byte array; a vx_int32 gives its 4 bytes little-endian.
  CVxByteArray GetCVxByteArray(bool* ok = nullptr) const;
  // The node's own child list (plain or struct); for any other node the shared
  // empty list, which refuses changes, and *ok false.
  CVxListVariant& GetCVxListVariant(bool* ok = nullptr) const;

  operator bool() const { return GetBool(); }
  operator int() const { return GetVx_int32(); }
  operator unsigned int() const { return GetVx_uint32(); }
  operator int64_t() const { return GetVx_int64(); }
  operator uint64_t() const { return GetVx_uint64(); }
  operator double() const { return GetDouble(); }
  operator void*() const { return GetVoidPtr(); }
  operator CVxStringW() const { return GetCVxStringW(); }
  operator CVxByteArray() const { return GetCVxByteArray(); }
  operator CVxListVariant&() const { return GetCVxListVariant(); }

  // --- comparisons (names and type-change flags are never compared) --------
  // Against a plain value: the getter of that kind, then the values (doubles
  // with a relative tolerance of 3 DBL_EPSILON); a refused conversion is
  // reported and compares unequal.
  bool operator==(const int& value) const;
  bool operator==(const unsigned int& value) const;
  bool operator==(const int64_t& value) const;
  bool operator==(const uint64_t& value) const;
  bool operator==(const long long& value) const { return *this == static_cast<int64_t>(value); }
  bool operator==(const unsigned long long& value) const { return *this == static_cast<uint64_t>(value); }
  bool operator==(const double& value) const;
  bool operator==(const bool& value) const;
  bool operator==(void* const& value) const;
  bool operator==(const CVxStringW& value) const;
  bool operator==(const char16_t* value) const { return *this == CVxStringW(value); }
  bool operator==(const char* value) const { return *this == CVxStringW(value); }
  bool operator==(const wchar_t* value) const = delete;
  bool operator==(const CVxByteArray& value) const;
  // Only a plain list can equal a CVxListVariant; a non-list is reported.
  bool operator==(const CVxListVariant& value) const;
  // Same run type and equal values, or both without a value.
  bool operator==(const CVxVariant& other) const;
  // operator!= is the negation of each of these (C++20 rewrites it).

  // --- state ----------------------------------------------------------------
  bool IsNull() const { return m_pData == nullptr; }
  // Drops the value; refused (reported) unless type change is enabled.
  void MakeNull();
  // Returns the previous setting. Refused (reported) with true on the shared
  // null variant.
  bool EnableTypeChange(bool enable);
  bool IsEnabledTypeChange() const { return m_enabledTypeChange; }
  const CVxStringW& GetName() const { return m_name; }
  // Sets the name made XML-safe; refused (reported) on the shared null variant.
  void SetName(const CVxStringW& name);
  // Makes a name XML-safe in place: empty -> "no_name"; a first unit other
  // than A-Z, a-z, '_' and later units other than A-Z, a-z, 0-9, '_', '-', '.'
  // become '_'. True when it changed the name.
  static bool ValidateName(CVxStringW& name);
  // The value's text reader; false for a node without a value or a list.
  bool Read(const CVxStringW& text);
  bool Read(const char16_t* text);
  // The value's text form; false (text unchanged) for a node without a value
  // or an empty byte array.
  bool Write(CVxStringW& text) const;
  // The address of the stored value (the CVxStringW of a text node, the
  // int64_t of a "vx_int64" node, the one byte of a "bool" node, the
  // CVxListVariant of a list); null for a node without a value.
  void* GetValueVoidPtr() const;

  // The shared static null variant: no value, "no_name", type change off.
  static CVxVariant& GetNullVariant();

  // --- run types --------------------------------------------------------------
  // "unknown" for a node without a value.
  const CVxVariantRunType& GetRunType() const;
  // Registers the sample under the run type named by its name: 0, also when
  // the same structure is registered again; VX_E_NOTFOUND, reported, when
  // the name is registered with another structure. A list sample becomes a
  // struct run type. Registrations are never removed.
  static int RegisterRunType(const CVxVariant& sample);
  // Registers the eleven built-in kinds (indexes 0 to 10); always 0. Runs
  // once by itself before the first sample lookup or registration.
  static int RegisterKnownTypes();
  // The registered sample (valid for the life of the process), or an empty
  // sample (no value, reported) for an unregistered run type.
  static const CVxVariant& GetRunTypeSample(const CVxVariantRunType& runType);
  // The registration index, or 0xFFFFFFFF (reported when `assertMissing`).
  static unsigned GetRunTypeIndex(const CVxVariantRunType& runType, bool assertMissing = false);

  // --- struct run types ---------------------------------------------------
  // A sample: a plain list named `name` holding copies of the members, which
  // end with a pointer to a node without a value (every pointer must be valid).
  static CVxVariant CreateStruct(const CVxStringW& name, const CVxVariant* member, ...);
  // The same with the members up to the first one without a value.
  static CVxVariant CreateStruct(const CVxStringW& name, std::initializer_list<CVxVariant> members);
  // An instance of a registered run type named `name`; each given member's
  // value is assigned to the struct's member of that name (kind guard applies:
  // a wrong kind or an unknown name is reported and the default stays).
  static CVxVariant CreateStructNamed(const CVxVariantRunType& runType, const CVxStringW& name,
                                      const CVxVariant* member, ...);
  static CVxVariant CreateStructNamed(const CVxVariantRunType& runType, const CVxStringW& name,
                                      std::initializer_list<CVxVariant> members);
  // 0 when the shapes (member counts and run types, never names) are equal,
  // else -1; `recursive` compares members pairwise all the way down.
  static int CompareStructure(const CVxVariant& a, const CVxVariant& b, bool recursive);
  // Gives the node the run type: same shape keeps the values (members take
  // the sample's names), another shape takes the run type's default value.
  // VX_OK; VX_E_BADARG when the run type has no sample value; VX_E_NOTFOUND,
  // silently, when type change is not enabled.
  int SetRunType(const CVxVariantRunType& runType);
  // As SetRunType, but for another shape keeps member values by name where the
  // run types match (nested structs merged member by member).
  int SetRunTypeCompatible(const CVxVariantRunType& runType);
  // Builds and destroys a few nodes for checking a debugger's display.
  static void DebugVisualizersTest();

  // --- lists --------------------------------------------------------------------
  // Appends a deep copy and returns it. A node without a value becomes a plain
  // list first; a scalar only with type change enabled; a struct becomes a
  // plain list. Refused (reported): the shared null variant is returned.
  CVxVariant& Append(const CVxVariant& item);
  // As Append, before the child at the index (the count appends); a larger
  // index inserts nothing; the shared null variant when nothing was inserted.
  CVxVariant& Insert(const CVxVariant& item, int index);
  bool Delete(unsigned int index);
  void ClearList();
  // -1 for a node that is not a list; the index, or VX_E_NOTFOUND.
  int IndexOf(const CVxStringW& name) const;
  // The child at the index; null for a bad index; a non-list is reported.
  CVxVariant* IndexPtr(int index);
  const CVxVariant* IndexPtr(int index) const;
  // The child at the index; the shared null variant at or past the count (and,
  // after a report, for a node that is not a list).
  CVxVariant& operator[](uint64_t index);
  const CVxVariant& operator[](uint64_t index) const;
  // Any integer index; a negative one gives the shared null variant.
  template <std::integral T>
  CVxVariant& operator[](T index) {
    if constexpr (std::is_signed_v<T>) {
      if (index < 0) return indexNegative();
    }
    return (*this)[static_cast<uint64_t>(index)];
  }
  template <std::integral T>
  const CVxVariant& operator[](T index) const {
    if constexpr (std::is_signed_v<T>) {
      if (index < 0) return indexNegative();
    }
    return (*this)[static_cast<uint64_t>(index)];
  }
  // The first child of exactly that name; the shared null variant, without a
  // report, when there is none or the node is not a list.
  CVxVariant& operator[](const char16_t* name);
  const CVxVariant& operator[](const char16_t* name) const;
  // True when a child equals the node; a non-list is reported.
  bool Member(const CVxVariant& node) const;
  // In a list with a child of that name: assigns the value to the child (its
  // kind guard applies) and returns its index. Otherwise appends a copy named
  // `name` and returns VX_E_NOTFOUND for a list, -1 for a non-list.
  int SetOrAppend(const CVxStringW& name, const CVxVariant& value);
  // The child count; -1 for a node without a value or a scalar.
  int GetCount() const;

  // --- search (pointers into this tree; null when nothing is found) ---------
  // Breadth-first for each name in turn, starting at the node found for the
  // previous name (this node itself is tested first); names end with null.
  CVxVariant* Search(const char16_t* name, ...);
  const CVxVariant* Search(const char16_t* name, ...) const;
  // A path of names, each one level below the previous; ended by null.
  CVxVariant* SearchFixed(const char16_t* name, ...);
  const CVxVariant* SearchFixed(const char16_t* name, ...) const;
  // The first child of exactly that name.
  CVxVariant* SearchFixedOneLevel(const char16_t* name);
  const CVxVariant* SearchFixedOneLevel(const char16_t* name) const;
  // The first descendant, depth-first pre-order, for which the predicate is
  // true (this node is never tested). The predicate is called without any
  // lock held; an empty predicate raises std::bad_function_call.
  CVxVariant* SearchRecursive(std::function<bool(const CVxVariant*)> predicate);
  const CVxVariant* SearchRecursive(std::function<bool(const CVxVariant*)> predicate) const;

  // --- trace text ---------------------------------------------------------------
  // Assigns the trace text of the tree (variant XML layout, one element a line,
  // indented by depth, values unescaped) to `text` and returns it.
  static CVxStringW& Trace(CVxStringW& text, const CVxVariant& node);
  // Writes the same lines one by one to the diagnostics output.
  static void Trace(const CVxVariant& node);

 private:
  friend class CVxListVariant;
  friend struct qdr_internal::VariantAccess;

  CVxVariantData* GetData() { return m_pData; }
  const CVxVariantData* GetData() const { return m_pData; }
  bool isSharedNull() const { return this == &GetNullVariant(); }
  bool refuseIfSharedNull(const char16_t* what) const;
  CVxVariant& indexNegative() const;
  void replaceData(CVxVariantData* data);
  template <class Kind, class T>
  CVxVariant& assignValue(const T& value, const char16_t* message);
  void makeListForAppend();
  // Append, the copy named `name` (when given) before the list takes it.
  CVxVariant& appendCopy(const CVxVariant& item, const CVxStringW* name);
  static void TraceLow(CVxStringW* text, const CVxVariant& node, bool toDiagnostics, int depth);
  static int SetRunType_helper(CVxVariant& node, const CVxVariant& sample, bool rename);
  static int SetRunTypeCompatible_helper(CVxVariant& destination, const CVxVariant& source);
  CVxVariant* SearchRecursiveLow(const std::function<bool(const CVxVariant*)>& predicate, const CVxVariant* node) const;

  // The list that owns this node as an item (null for other nodes): a rename
  // tells it to drop its name index.
  CVxListVariant* m_pOwner = nullptr;
  CVxVariantData* m_pData = nullptr;
  CVxStringW m_name;
  bool m_enabledTypeChange = false;
};
