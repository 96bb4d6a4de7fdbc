// VariantAccess.h - what the library's other areas may use of the variant's
// insides: the value kinds, the list lock, the value text readers and the
// node and list parts the readers and writers of variant texts walk.
// Internal to the library; the value objects themselves stay in
// variant/VariantData.h, private to the variant area.
#pragma once

#include "qdr_system/variant/CVxVariant.h"

#include <cstdint>
#include <vector>

class CVxVariantData;
class CVxVariantDataCVxListVariant;

namespace qdr_internal {

enum class ValueKind { Bool, Int32, UInt32, Int64, UInt64, Double, VoidPtr, ByteArray, StringW, List };

// Holds the one process-wide list lock for its scope. Nested scopes of the
// same thread only count (the mutex is taken once per outermost operation).
class ListLockScope {
 public:
  ListLockScope();
  ~ListLockScope();
  ListLockScope(const ListLockScope&) = delete;
  ListLockScope& operator=(const ListLockScope&) = delete;
};

// The text readers shared by the value kinds and the typed getters. Each
// skips leading white space and reads what the legacy scanf/atof forms would;
// out-of-range numbers clamp to the type's range. False (out unchanged) when
// the text does not begin with a number.
template <class T>
bool readInteger(const char16_t* text, T& out);
bool readPointer(const char16_t* text, std::uint64_t& out);
// atof in the "C" locale: 0.0 when the text does not begin with a number.
double readDouble(const char16_t* text);
// "true" without regard to case.
bool readBool(const char16_t* text);

// The library's access to the private parts of nodes and lists.
struct VariantAccess {
  static CVxVariantData* data(const CVxVariant& node) { return node.m_pData; }
  // Replaces the value object (the old one is deleted after the new one is in place).
  static void replaceData(CVxVariant& node, CVxVariantData* data) { node.replaceData(data); }
  static const std::vector<CVxVariant*>& items(const CVxListVariant& list) { return list.m_items; }
  // The list value object of a node, or null (defined in variant/VariantData.h).
  static CVxVariantDataCVxListVariant* listData(const CVxVariant& node);

  // The node's member list, or null when its value is no list.
  static const CVxListVariant* list(const CVxVariant& node);
  // The kind of the node's value; false when the node has no value.
  static bool kind(const CVxVariant& node, ValueKind& out);
  // The value read from its text form (a list or a node without a value ignores it).
  static void readValue(CVxVariant& node, const char16_t* text);
  static void readValue(CVxVariant& node, const CVxStringW& text);
  // Stores the number in a node whose value kind is Double.
  static void setDouble(CVxVariant& node, double value);
};

// Enables type change on one node for a scope and restores the node's previous
// setting when the scope ends, also when an exception passes through it.
class TypeChangeScope {
 public:
  explicit TypeChangeScope(CVxVariant& node) : m_node(node), m_previous(node.EnableTypeChange(true)) {}
  ~TypeChangeScope() { m_node.EnableTypeChange(m_previous); }
  TypeChangeScope(const TypeChangeScope&) = delete;
  TypeChangeScope& operator=(const TypeChangeScope&) = delete;

 private:
  CVxVariant& m_node;
  bool m_previous;
};

// The whole node (value and name) of `source` into `target`; `target` keeps
// its own type-change setting.
inline void assignValueAndName(CVxVariant& target, const CVxVariant& source) {
  TypeChangeScope typeChange(target);
  target = source;
  target.SetName(source.GetName());
}

// True for the shared null variant, which refuses every change: a store into
// it cannot succeed.
inline bool isSharedNull(const CVxVariant& node) { return &node == &CVxVariant::GetNullVariant(); }

}  // namespace qdr_internal
