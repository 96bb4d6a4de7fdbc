// CVxListVariant.h - the ordered member list of a list variant node.
//
// A CVxListVariant owns its items: every item is a deep copy (made with new)
// of the node a caller passed, deleted by Delete, Clear and the destructor; a
// caller's node is never taken over. Item order is insertion order; names need
// not be unique, and lookups by name find the first item of the name.
//
// What a caller must know:
// - One process-wide recursive lock guards every operation of every list (it
//   is taken once per operation; nested work re-enters it for free). It keeps
//   a list's items consistent but does not make a sequence of operations
//   atomic: a tree must not be changed by one thread while another walks it.
// - Copies (constructor and assignment) are deep.
// - Lookups by name are amortised constant time for long lists (an index of
//   first occurrences is kept beside the items and dropped whenever an item is
//   inserted, deleted or renamed).
// - The shared empty list (CVxVariant::GetCVxListVariant of a node that is
//   not a list) refuses every change with an assertion.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <vector>

class CVxVariant;
class CVxStringW;

namespace qdr_internal {
struct ListNameIndex;
struct VariantAccess;
}  // namespace qdr_internal

class QDR_API CVxListVariant {
 public:
  CVxListVariant();
  // Deep copies of the other's items.
  CVxListVariant(const CVxListVariant& other);
  // SetValue: this list's items are replaced by deep copies of the other's.
  CVxListVariant& operator=(const CVxListVariant& other);
  // Deletes every item.
  ~CVxListVariant();

  // The item count.
  int Number() const;
  // The item at the index; null at or past the end. The pointer stays valid
  // while the list keeps the item.
  CVxVariant* GetItem(unsigned __int64 index) const;
  // Appends a deep copy of the node and returns the copy.
  CVxVariant& Append(const CVxVariant& item);
  // Inserts a deep copy before the item at the index (the count appends) and
  // returns it. A negative index is reported ("iIdx < 0"); a larger index
  // inserts nothing; either way the result is the shared null variant.
  CVxVariant& Insert(const CVxVariant& item, int index);
  // Deletes the item at the index; false (a negative index reported) when
  // there is no such item.
  bool Delete(int index);
  // Deletes every item.
  void Clear();
  // The index of the first item of exactly that name; VX_E_NOTFOUND
  // when there is none (a null name matches nothing).
  int IndexOf(const CVxStringW& name) const;
  int IndexOf(const char16_t* name) const;
  // True when some item equals the node (both without a value, or equal values).
  bool Find(const CVxVariant& node) const;
  // Replaces the items by deep copies of the other's items. The copies are
  // made first, so the other list may be this list or lie inside it.
  void SetValue(const CVxListVariant& other);

  // List equality: equal counts; each item named other than "no_name" is
  // compared with the first item of the same name in the other list, each
  // unnamed item with the item at the same position; item values compare as
  // CVxVariant::operator== does (names of the items are otherwise not compared).
  bool operator==(const CVxListVariant& other) const;
  bool operator!=(const CVxListVariant& other) const { return !(*this == other); }

 private:
  friend class CVxVariant;
  friend struct qdr_internal::VariantAccess;

  // The caller holds the list lock for all of these.
  bool isSharedEmpty() const;
  bool refuseIfSharedEmpty() const;
  CVxVariant& adopt(CVxVariant* item);  // appends an item this list now owns
  int indexOfLocked(const char16_t* name) const;
  bool equalsLocked(const CVxListVariant& other) const;
  void clearLocked();
  void ensureNameIndex() const;
  void dropNameIndex() const;
  void onItemRenamed() const { dropNameIndex(); }

  std::vector<CVxVariant*> m_items;
  mutable qdr_internal::ListNameIndex* m_pNameIndex = nullptr;
};
