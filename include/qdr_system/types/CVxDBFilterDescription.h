// CVxDBFilterDescription.h - which records of a database table a query should
// return: a tree of conditions on fields (a field compared with a value, a
// field between two values, a field matched against a text pattern) joined by
// AND and OR, held as one variant tree and stored as one.
//
// What a caller must know:
// - The description holds field names, values and patterns only; it never
//   forms query text. A consumer that builds a query from it passes the field
//   names through its own list of known fields and binds the values and
//   patterns as parameters, never pasting them into the query text.
// - The tree: the node's name tells the kind ("VALUE", "RANGE", "PATTERN",
//   "AND", "OR", compared without regard to case); a condition holds the
//   members "sFieldUniqueName" and "vValue"/"eMatchType", "vFrom"/"vTo" or
//   "sPattern"; AND and OR hold their sub-filters in order. An empty
//   description has no value.
// - The stored form (StoreToVariant): a list node "DBFilterDescription" whose
//   one member is the tree with each AND, OR and condition node renamed
//   "%03u_%s" (its index among its siblings, then its kind) made XML-safe, so
//   the root AND is stored as "_00_AND". LoadFromVariant takes any variant
//   tree (stored text is outside input): unknown kinds, missing members and
//   odd names give empty results, never a failure of the process.
// - Copies are deep. No locks of its own: one description belongs to one
//   thread at a time.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxVariant.h"

class QDR_API CVxDBFilterDescription {
 public:
  // The match type of a value condition: an unsigned 32-bit number whose
  // values the family's database modules define; it is stored and given back
  // unchanged.
  enum EVxDBMatchType : unsigned int {};

  // An empty description.
  CVxDBFilterDescription();
  // Deep copy of the tree (value and name).
  CVxDBFilterDescription(const CVxDBFilterDescription& other);
  // The other's tree (value and name) replaces this one.
  CVxDBFilterDescription& operator=(const CVxDBFilterDescription& other);
  ~CVxDBFilterDescription();

  // Makes the description empty.
  void Empty();
  bool IsEmpty() const;
  // True when the description is not empty and its root is of that kind.
  bool IsValueFilter() const;
  bool IsRangeFilter() const;
  bool IsPatternFilter() const;
  bool IsAndedFilterSet() const;
  bool IsOredFilterSet() const;

  // Each replaces the whole description by one condition and returns VX_OK;
  // the value nodes are copied (their names become "vValue", "vFrom", "vTo").
  int ChangeToValueFilter(const CVxStringW& fieldUniqueName, const CVxVariant& value, EVxDBMatchType matchType);
  // VX_E_BADARG (-4), description unchanged, when the two values are of
  // different run types.
  int ChangeToRangeFilter(const CVxStringW& fieldUniqueName, const CVxVariant& from, const CVxVariant& to);
  int ChangeToPatternFilter(const CVxStringW& fieldUniqueName, const CVxStringW& pattern);

  // Each gives VX_E_NOTFOUND (-9), out-parameters unchanged, unless the
  // description is of that kind. Value nodes are assigned (value only, the out
  // node's name stays) with type change enabled on the out node for the call.
  int GetValueFilter(CVxStringW& fieldUniqueName, CVxVariant& value, EVxDBMatchType& matchType) const;
  int GetRangeFilter(CVxStringW& fieldUniqueName, CVxVariant& from, CVxVariant& to) const;
  int GetPatternFilter(CVxStringW& fieldUniqueName, CVxStringW& pattern) const;

  // 0 when empty or of an unknown kind; 1 for a condition; the number of
  // sub-filters of AND and OR.
  int GetSubFilterCount() const;
  // `out` becomes a copy of the sub-filter (a condition is its own sub-filter
  // at every index). VX_E_NOTSET (-12) for an empty description; VX_E_FAIL
  // (-1) for an index outside 0 .. count - 1 of AND and OR and for a root of
  // an unknown kind; `out` is empty after every failure. `out` may be this
  // description.
  int GetSubFilter(int index, CVxDBFilterDescription& out) const;

  // Joins the other description to this one: an empty description becomes a
  // copy of the other; AND with AND (or OR with OR) merges the sub-filters, so
  // conjunctions stay flat; a root of another kind becomes the first
  // sub-filter of a new AND (OR). An empty other changes nothing. `other` may
  // be this description. VX_OK.
  int AndWithFilter(const CVxDBFilterDescription& other);
  int OrWithFilter(const CVxDBFilterDescription& other);

  // Same root kind and, position by position, equal sub-filters; conditions
  // equal when their members have the same names and equal values in the
  // same order. Two empty descriptions are equal; trees nested deeper than
  // kMaxTreeDepth compare unequal.
  bool IsEqual(const CVxDBFilterDescription& other) const;

  // Replaces the target's value by the stored form (see above); the target's
  // former members are dropped first. VX_OK; VX_E_BADARG (-4) for the shared
  // null variant, which cannot be changed.
  int StoreToVariant(CVxVariant& target) const;
  // The description becomes the first member of the source's list, its names
  // turned back into kinds (an empty description when the source has no
  // member or is not a list). The source's own name is not looked at. VX_OK.
  int LoadFromVariant(const CVxVariant& source);

 private:
  int combine(const CVxDBFilterDescription& other, const char16_t* kind);
  bool isKind(const char16_t* kind) const;

  CVxVariant m_vFilter;
};
