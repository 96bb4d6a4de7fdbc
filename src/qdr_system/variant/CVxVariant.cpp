// CVxVariant.cpp - the variant node: names, constructors, assignments with the
// kind guard, typed getters and comparisons, and the shared null variant.
#include "qdr_system/variant/CVxVariant.h"

#include "variant/internal/VariantSetup.h"
#include "variant/VariantData.h"
#include "w32_system/VxFormat.h"
#include "w32_system/internal/VxText.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

using qdr_internal::ValueKind;
using qdr_internal::VariantAccess;

namespace {

// Shared by the assignment operators that have no wording of their own.
const char16_t* const kAssignRefused = u"Error: can't do assignment, type change not enabled";

// The first `size` bytes of an array as a little-endian number.
template <class T>
T littleEndian(const CVxByteArray& bytes) {
  // The caller must have checked that at least sizeof(T) bytes are there. The loop runs from the
  // last byte to the first, so bytes 01 02 00 00 give 0x0201, that is 513. The work is done
  // unsigned to keep the shifts clear of the sign bit.
  const auto* data = static_cast<const unsigned char*>(bytes.GetData());
  std::make_unsigned_t<T> value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<std::make_unsigned_t<T>>((value << 8) | data[i]);
  return static_cast<T>(value);
}

// An unchecked downcast: the caller must have tested Kind() first. The reference points into the
// value object and lasts no longer than it does.
template <class Kind>
const typename Kind::Stored& stored(const CVxVariantData* data) {
  return static_cast<const Kind*>(data)->GetValue();
}

const CVxStringW& textOf(const CVxVariantData* data) {
  return static_cast<const CVxVariantDataCVxStringW*>(data)->GetValue();
}

const CVxByteArray& bytesOf(const CVxVariantData* data) {
  return static_cast<const CVxVariantDataCVxByteArray*>(data)->GetValue();
}

// The caller picks its own failure value; this reports and clears ok, which may be null.
void reportConversion(const char16_t* message, bool* ok) {
  VX_REPORT(u"true", message);
  if (ok) *ok = false;
}

// The conversion of the integer getters, shared by the four of them.
template <class I, class Read>
I getInteger(const CVxVariantData* data, bool* ok, I failure, const char16_t* message, Read readText) {
  // Set to true up front, so only the failing branches have to touch it again.
  if (ok) *ok = true;
  if (!data) {
    reportConversion(message, ok);
    return failure;
  }
  using U = std::make_unsigned_t<I>;
  switch (data->Kind()) {
    case ValueKind::Bool: return static_cast<I>(stored<CVxVariantDataBool>(data));
    case ValueKind::Int32:
      // Widened with its sign first and then cut to the target: -1 becomes 18446744073709551615 as
      // an unsigned 64-bit number.
      return static_cast<I>(static_cast<U>(static_cast<std::int64_t>(stored<CVxVariantDataVx_int32>(data))));
    case ValueKind::UInt32: return static_cast<I>(static_cast<U>(stored<CVxVariantDataVx_uint32>(data)));
    // Integers that don't fit keep their low bits and still count as converted: 4294967297 read as
    // 32 bits gives 1.
    case ValueKind::Int64: return static_cast<I>(static_cast<U>(stored<CVxVariantDataVx_int64>(data)));
    case ValueKind::UInt64: return static_cast<I>(static_cast<U>(stored<CVxVariantDataVx_uint64>(data)));
    // A plain cast of a double outside the range of the target is undefined in C++, so doubles
    // take a path of their own.
    case ValueKind::Double: return qdr_internal::w32::saturatingCast<I>(stored<CVxVariantDataDouble>(data));
    case ValueKind::VoidPtr: return static_cast<I>(static_cast<U>(stored<CVxVariantDataVoidPtr>(data)));
    case ValueKind::StringW: {
      // A text without a number therefore gives 0 with ok still true, not the failure value.
      I value = 0;  // the kind's default, kept when no number is read
      readText(textOf(data).GetString(), value);
      return value;
    }
    case ValueKind::ByteArray: {
      const CVxByteArray& bytes = bytesOf(data);
      // An array that is too short fails without a report. Extra bytes after the first sizeof(I)
      // are ignored.
      if (bytes.GetSize() < sizeof(I)) {
        if (ok) *ok = false;
        return failure;
      }
      return littleEndian<I>(bytes);
    }
    // A list leaves the switch and shares the reported failure below.
    case ValueKind::List: break;
  }
  reportConversion(message, ok);
  return failure;
}

}  // namespace

// --- the shared null variant ----------------------------------------------------------

CVxVariant& CVxVariant::GetNullVariant() {
  // Failed lookups hand out this one object to everybody, so the methods that would rename it or
  // give it members test for its address first.
  static CVxVariant nullVariant;
  return nullVariant;
}

// Returns true when the caller must stop; the message names the refused operation.
bool CVxVariant::refuseIfSharedNull(const char16_t* message) const {
  if (!isSharedNull()) return false;
  VX_REPORT(u"this != &CVxVariant::GetNullVariant()", message);
  return true;
}

// --- names ------------------------------------------------------------------------------

bool CVxVariant::ValidateName(CVxStringW& name) {
  // An empty name counts as changed and gets the default, so a validated name has at least one
  // character.
  if (name.IsEmpty()) {
    name = u"no_name";
    return true;
  }
  std::u16string units = name.GetStdString();
  bool changed = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    bool allowed = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'_';
    // Digits, '-' and '.' are allowed from the second position on, as an XML name can't start with
    // them. "1a b" becomes "_a_b".
    if (i > 0) allowed = allowed || (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'.';
    if (!allowed) {
      // Replaced unit by unit, so the length stays the same; a character stored as a surrogate
      // pair becomes two underscores.
      units[i] = u'_';
      changed = true;
    }
  }
  // A name that was fine is not written back, and a second call on a validated name returns false.
  if (changed) name = units;
  return changed;
}

void CVxVariant::SetName(const CVxStringW& name) {
  if (refuseIfSharedNull(u"Error: the shared null variant can't be renamed.")) return;
  // Validated on a local copy, so the lock is held just for the exchange of the name.
  CVxStringW validated(name);
  ValidateName(validated);
  if (m_pOwner) {
    // The owning list indexes its items by name.
    qdr_internal::ListLockScope lock;
    // The list must hear of it before the name changes, since its index keys are views into the
    // old text. A node without an owner needs neither this nor the lock.
    m_pOwner->onItemRenamed();
    m_name = std::move(validated);
  } else {
    m_name = std::move(validated);
  }
}

// --- construction -------------------------------------------------------------------------

CVxVariant::CVxVariant() : m_name(u"no_name") {}

// Each use defines one constructor: the name is copied and made valid, then Make, an expression
// that may use value, builds the value object. Make runs last, so a throw while the name is
// handled leaves no value object behind.
#define QDR_TYPED_CONSTRUCTOR(Type, Make)                                     \
  CVxVariant::CVxVariant(Type value, const CVxStringW& name) : m_name(name) { \
    ValidateName(m_name);                                                     \
    m_pData = Make;                                                           \
  }
// The type of the argument fixes the kind of the node. Bools are stored as 0 or 1, pointers as
// 64-bit numbers, and both kinds of C string are turned into a CVxStringW first.
QDR_TYPED_CONSTRUCTOR(const int&, new CVxVariantDataVx_int32(value))
QDR_TYPED_CONSTRUCTOR(const unsigned int&, new CVxVariantDataVx_uint32(value))
QDR_TYPED_CONSTRUCTOR(const int64_t&, new CVxVariantDataVx_int64(value))
QDR_TYPED_CONSTRUCTOR(const uint64_t&, new CVxVariantDataVx_uint64(value))
QDR_TYPED_CONSTRUCTOR(const double&, new CVxVariantDataDouble(value))
QDR_TYPED_CONSTRUCTOR(const bool&, new CVxVariantDataBool(value ? 1 : 0))
QDR_TYPED_CONSTRUCTOR(void* const&, new CVxVariantDataVoidPtr(reinterpret_cast<std::uint64_t>(value)))
QDR_TYPED_CONSTRUCTOR(const CVxByteArray&, new CVxVariantDataCVxByteArray(value))
QDR_TYPED_CONSTRUCTOR(const CVxStringW&, new CVxVariantDataCVxStringW(value))
QDR_TYPED_CONSTRUCTOR(const char16_t*, new CVxVariantDataCVxStringW(CVxStringW(value)))
QDR_TYPED_CONSTRUCTOR(const char*, new CVxVariantDataCVxStringW(CVxStringW(value)))
QDR_TYPED_CONSTRUCTOR(const CVxListVariant&, new CVxVariantDataCVxListVariant(value))
#undef QDR_TYPED_CONSTRUCTOR

CVxVariant::CVxVariant(const CVxVariant& other) : m_name(other.m_name), m_enabledTypeChange(other.m_enabledTypeChange) {
  // Deep copy of the value. The owner is not taken over: the copy belongs to no list until one
  // adopts it. The name needs no check, as the source's name already passed one.
  if (other.m_pData) m_pData = other.m_pData->Duplicate();
}

// Takes over the value object without copying it. The source stays where it is, also inside a
// list, as a node without a value named "no_name".
CVxVariant::CVxVariant(CVxVariant&& other) noexcept
    : m_pData(other.m_pData), m_enabledTypeChange(other.m_enabledTypeChange) {
  other.m_pData = nullptr;
  if (other.isSharedNull()) {
    m_name = u"no_name";  // the shared null keeps its name (it has no value to give)
    return;
  }
  if (other.m_pOwner) {
    // The source is an item of a list, so its rename follows the same rule as in SetName: lock,
    // tell the list, then move the text.
    qdr_internal::ListLockScope lock;
    other.m_pOwner->onItemRenamed();
    m_name = std::move(other.m_name);
    other.m_name = u"no_name";
  } else {
    m_name = std::move(other.m_name);
    other.m_name = u"no_name";
  }
}

// The owner is not told. A list takes an item out of its vector before it deletes it.
CVxVariant::~CVxVariant() { delete m_pData; }

void CVxVariant::replaceData(CVxVariantData* data) {
  // The new value is made before the old one goes: the source of a copy may
  // lie inside the old value.
  CVxVariantData* old = m_pData;
  // Takes ownership of data, which may be null to leave the node without a value. The node already
  // points to the new value while the old one is being destroyed.
  m_pData = data;
  delete old;
}

// --- assignment ---------------------------------------------------------------------------

template <class Kind, class T>
CVxVariant& CVxVariant::assignValue(const T& value, const char16_t* message) {
  // Same kind: the value is overwritten in place, whatever the type change setting. A node without
  // a value has no kind, so even its first assignment needs type change enabled.
  bool sameKind = m_pData && m_pData->Kind() == Kind::kKind;
  if constexpr (std::is_same_v<Kind, CVxVariantDataCVxListVariant>)
    sameKind = sameKind && static_cast<CVxVariantDataCVxListVariant*>(m_pData)->IsPlain();
  if (sameKind) {
    static_cast<Kind*>(m_pData)->GetValue() = value;
  } else if (m_enabledTypeChange) {
    replaceData(new Kind(value));
  } else {
    // A refused assignment leaves the old value and shows only in the report: with type change
    // off, a node holding the int 5 still holds 5 after 2.5 is assigned.
    VX_REPORT(u"!m_enabledTypeChange", message);
  }
  return *this;
}

CVxVariant& CVxVariant::operator=(const int& value) {
  return assignValue<CVxVariantDataVx_int32>(
      value, u"Error: CVxVariant::operator=, can't do assignment - type change not enabled");
}
CVxVariant& CVxVariant::operator=(const unsigned int& value) {
  return assignValue<CVxVariantDataVx_uint32>(value, kAssignRefused);
}
CVxVariant& CVxVariant::operator=(const int64_t& value) {
  return assignValue<CVxVariantDataVx_int64>(value, u"Error: can't do assignment, type change not enabled.");
}
CVxVariant& CVxVariant::operator=(const uint64_t& value) {
  return assignValue<CVxVariantDataVx_uint64>(value, kAssignRefused);
}
CVxVariant& CVxVariant::operator=(const double& value) {
  return assignValue<CVxVariantDataDouble>(value, kAssignRefused);  // a NaN stays a NaN
}
CVxVariant& CVxVariant::operator=(const bool& value) {
  // Brought to 0 or 1 in the stored type, as in the constructor.
  return assignValue<CVxVariantDataBool>(static_cast<unsigned char>(value ? 1 : 0), kAssignRefused);
}
CVxVariant& CVxVariant::operator=(void* const& value) {
  return assignValue<CVxVariantDataVoidPtr>(reinterpret_cast<std::uint64_t>(value), kAssignRefused);
}
CVxVariant& CVxVariant::operator=(const CVxStringW& value) {
  return assignValue<CVxVariantDataCVxStringW>(value, kAssignRefused);
}
CVxVariant& CVxVariant::operator=(const CVxByteArray& value) {
  return assignValue<CVxVariantDataCVxByteArray>(value, kAssignRefused);
}
// The list may come from inside this node: in place, SetValue copies it before deleting items, and
// otherwise the new value is built before the old one goes.
CVxVariant& CVxVariant::operator=(const CVxListVariant& value) {
  return assignValue<CVxVariantDataCVxListVariant>(value, kAssignRefused);
}

// Only the value is assigned. The name, the owner and the type change setting of this node stay as
// they are.
CVxVariant& CVxVariant::operator=(const CVxVariant& other) {
  if (m_pData == other.m_pData) return *this;  // the same value object, or neither has one
  if (other.m_pData) {
    // Compares run types, not just kinds, so two different struct types don't count as the same
    // although both are lists.
    if (m_pData && m_pData->GetRunType() == other.m_pData->GetRunType()) {
      other.m_pData->GetValueCopy(*m_pData);
    } else if (!m_enabledTypeChange) {
      char16_t message[512];
      VX_snwprintf(message, 512, u"Error: can't do assignment from type: %hs to: %hs, type change not enabled!",
                   other.GetRunType().GetName().GetString(), GetRunType().GetName().GetString());
      VX_REPORT(u"!m_enabledTypeChange", message);
    } else {
      // Duplicate runs before the old value is deleted, so assigning a node one of its own members
      // works.
      replaceData(other.m_pData->Duplicate());
    }
  } else if (m_enabledTypeChange) {
    // A source without a value empties this node, which counts as a type change.
    replaceData(nullptr);
  } else {
    VX_REPORT(u"m_pData && !m_enabledTypeChange", u"Error: can't do assignment, type change not enabled!");
  }
  return *this;
}

// --- state ------------------------------------------------------------------------------------

void CVxVariant::MakeNull() {
  // Dropping the value would let the node take another type later, so it needs the same permission
  // as a type change.
  if (!m_enabledTypeChange) {
    VX_REPORT(u"!m_enabledTypeChange", u"Error: CVxVariant::MakeNull()), type change not enabled!");
    return;
  }
  replaceData(nullptr);
}

// Returns the previous setting, so a caller can enable it for a while and then restore it.
// Switching it off is allowed on the shared null variant too.
bool CVxVariant::EnableTypeChange(bool enable) {
  if (enable && refuseIfSharedNull(u"Error: the shared null variant can't change its type.")) return false;
  const bool previous = m_enabledTypeChange;
  m_enabledTypeChange = enable;
  return previous;
}

// The text goes to the value object the node already has. A node without one can't read or write
// text and gives false without a report.
bool CVxVariant::Read(const CVxStringW& text) { return m_pData ? m_pData->Read(text) : false; }
bool CVxVariant::Read(const char16_t* text) { return m_pData ? m_pData->Read(text) : false; }
bool CVxVariant::Write(CVxStringW& text) const { return m_pData ? m_pData->Write(text) : false; }
void* CVxVariant::GetValueVoidPtr() const { return m_pData ? m_pData->GetValueVoidPtr() : nullptr; }

// --- typed getters -------------------------------------------------------------------------

bool CVxVariant::GetBool(bool* ok) const {
  if (ok) *ok = true;
  if (m_pData) {
    switch (m_pData->Kind()) {
      case ValueKind::Bool: return stored<CVxVariantDataBool>(m_pData) != 0;
      case ValueKind::Int32: return stored<CVxVariantDataVx_int32>(m_pData) != 0;
      case ValueKind::UInt32: return stored<CVxVariantDataVx_uint32>(m_pData) != 0;
      case ValueKind::Int64: return stored<CVxVariantDataVx_int64>(m_pData) != 0;
      case ValueKind::UInt64: return stored<CVxVariantDataVx_uint64>(m_pData) != 0;
      case ValueKind::Double: return stored<CVxVariantDataDouble>(m_pData) != 0.0;  // a NaN gives true
      case ValueKind::VoidPtr: return stored<CVxVariantDataVoidPtr>(m_pData) != 0;
      // Only the text decides the result; ok stays true whatever it says.
      case ValueKind::StringW: return qdr_internal::readBool(textOf(m_pData).GetString());
      case ValueKind::ByteArray: {
        const CVxByteArray& bytes = bytesOf(m_pData);
        // Just the first byte counts, so the bytes 00 01 give false. An empty array has none and
        // fails without a report.
        if (bytes.GetSize() == 0) {
          if (ok) *ok = false;
          return false;
        }
        return static_cast<const unsigned char*>(bytes.GetData())[0] != 0;
      }
      case ValueKind::List: break;
    }
  }
  reportConversion(u"Can't convert to bool!", ok);
  return false;
}

// Failure gives -1 for the signed getters and 0 for the unsigned ones. Both can be real values
// too, so only ok tells them apart.
int CVxVariant::GetVx_int32(bool* ok) const {
  return getInteger<std::int32_t>(m_pData, ok, -1, u"Can't convert to vx_int32!",
                                  qdr_internal::readInteger<std::int32_t>);
}

unsigned int CVxVariant::GetVx_uint32(bool* ok) const {
  return getInteger<std::uint32_t>(m_pData, ok, 0u, u"Can't convert to vx_uint32!",
                                   qdr_internal::readInteger<std::uint32_t>);
}

int64_t CVxVariant::GetVx_int64(bool* ok) const {
  return getInteger<std::int64_t>(m_pData, ok, -1, u"Can't convert to vx_int64!",
                                  qdr_internal::readInteger<std::int64_t>);
}

uint64_t CVxVariant::GetVx_uint64(bool* ok) const {
  return getInteger<std::uint64_t>(m_pData, ok, 0u, u"Can't convert to vx_uint64!",
                                   qdr_internal::readInteger<std::uint64_t>);
}

double CVxVariant::GetDouble(bool* ok) const {
  if (ok) *ok = true;
  if (m_pData) {
    switch (m_pData->Kind()) {
      case ValueKind::Bool: return stored<CVxVariantDataBool>(m_pData) ? 1.0 : 0.0;
      case ValueKind::Int32: return stored<CVxVariantDataVx_int32>(m_pData);
      case ValueKind::UInt32: return stored<CVxVariantDataVx_uint32>(m_pData);
      // A double holds integers exactly up to 2^53; beyond that the value is rounded, for example
      // 9007199254740993 gives 9007199254740992.
      case ValueKind::Int64: return static_cast<double>(stored<CVxVariantDataVx_int64>(m_pData));
      case ValueKind::Double: return stored<CVxVariantDataDouble>(m_pData);
      case ValueKind::StringW: return qdr_internal::readDouble(textOf(m_pData).GetString());
      case ValueKind::ByteArray: {
        const CVxByteArray& bytes = bytesOf(m_pData);
        if (bytes.GetSize() < sizeof(double)) {
          if (ok) *ok = false;
          return 0.0;
        }
        double value;
        // Copied bytewise because the array need not be aligned for a double. The bytes are taken
        // in the machine's own order, and those after the eighth are ignored.
        std::memcpy(&value, bytes.GetData(), sizeof value);
        return value;
      }
      case ValueKind::UInt64:  // refused, unlike the integer getters
      case ValueKind::VoidPtr:
      case ValueKind::List: break;
    }
  }
  reportConversion(u"Can't convert to double!", ok);
  return 0.0;
}

void* CVxVariant::GetVoidPtr(bool* ok) const {
  if (ok) *ok = true;
  if (m_pData && m_pData->Kind() == ValueKind::VoidPtr)
    return reinterpret_cast<void*>(stored<CVxVariantDataVoidPtr>(m_pData));
  // Gives the address of the array's own storage, not a copy. It is usable only while this node
  // keeps the array unchanged.
  if (m_pData && m_pData->Kind() == ValueKind::ByteArray) return const_cast<void*>(bytesOf(m_pData).GetData());
  reportConversion(u"Can't convert to void*!", ok);
  return nullptr;
}

CVxStringW CVxVariant::GetCVxStringW(bool* ok) const {
  CVxStringW text;
  // A node without a value, or one whose value can't be written, gives ok = false but no report,
  // unlike the other getters.
  const bool written = m_pData && m_pData->Write(text);
  if (ok) *ok = written;
  return text;
}

CVxByteArray CVxVariant::GetCVxByteArray(bool* ok) const {
  if (ok) *ok = true;
  if (m_pData && m_pData->Kind() == ValueKind::ByteArray) return bytesOf(m_pData);
  if (m_pData && m_pData->Kind() == ValueKind::Int32) {
    // Low byte first, the reverse of littleEndian: 513 gives 01 02 00 00, and an integer getter
    // reads that back as 513. Besides byte arrays, no other kind converts.
    const auto value = static_cast<std::uint32_t>(stored<CVxVariantDataVx_int32>(m_pData));
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return CVxByteArray(bytes, sizeof bytes);
  }
  reportConversion(u"Can't convert to CVxByteArray!", ok);
  return CVxByteArray();
}

// --- comparisons -------------------------------------------------------------------------------

#define QDR_COMPARE_VIA_GETTER(Type, Getter)      \
  bool CVxVariant::operator==(Type value) const { \
    bool ok = false;                              \
    const auto converted = Getter(&ok);           \
    return ok && converted == value;              \
  }
// The node is converted to the type of the argument and compared there, so a node holding the int
// -1 equals the unsigned 4294967295. A failed conversion gives false, whatever the failure value
// is.
QDR_COMPARE_VIA_GETTER(const int&, GetVx_int32)
QDR_COMPARE_VIA_GETTER(const unsigned int&, GetVx_uint32)
QDR_COMPARE_VIA_GETTER(const int64_t&, GetVx_int64)
QDR_COMPARE_VIA_GETTER(const uint64_t&, GetVx_uint64)
QDR_COMPARE_VIA_GETTER(const bool&, GetBool)
QDR_COMPARE_VIA_GETTER(const CVxStringW&, GetCVxStringW)
QDR_COMPARE_VIA_GETTER(const CVxByteArray&, GetCVxByteArray)
#undef QDR_COMPARE_VIA_GETTER

bool CVxVariant::operator==(const double& value) const {
  bool ok = false;
  const double converted = GetDouble(&ok);
  // A node holding an unsigned 64-bit number equals no double, because GetDouble refuses that
  // kind.
  return ok && qdr_internal::doublesEqual(converted, value);
}

bool CVxVariant::operator==(void* const& value) const {
  if (m_pData && m_pData->Kind() == ValueKind::VoidPtr)
    return reinterpret_cast<void*>(stored<CVxVariantDataVoidPtr>(m_pData)) == value;
  // Compares the address of the array's storage, not its contents.
  if (m_pData && m_pData->Kind() == ValueKind::ByteArray) return bytesOf(m_pData).GetData() == value;
  VX_REPORT(u"true", u"Can't convert to void*!");
  return false;
}

bool CVxVariant::operator==(const CVxListVariant& value) const {
  // A node that is not a list is reported as a wrong use, not just found unequal.
  auto* listData = VariantAccess::listData(*this);
  if (!listData) {
    VX_REPORT(u"(!m_pData || !m_pData->IsArray())", u"Error: invalid variant type for array operation.");
    return false;
  }
  // The argument counts as a plain list: a struct never equals it.
  return listData->IsPlain() && listData->GetValue() == value;
}

bool CVxVariant::operator==(const CVxVariant& other) const {
  // Names are not looked at here. Two nodes without a value are equal, and a node with a value
  // never equals one without.
  if (m_pData && other.m_pData) return m_pData->Equals(*other.m_pData);
  return !m_pData && !other.m_pData;
}

// Load step: the shared null variant is made at load (a function-local
// static, so a lookup during an earlier step makes it as well; destroyed at exit).
void qdr_internal::setup::NullVariant() { CVxVariant::GetNullVariant(); }
