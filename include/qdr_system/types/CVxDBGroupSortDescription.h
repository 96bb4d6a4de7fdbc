// CVxDBGroupSortDescription.h - by which fields a database query groups its
// records (CVxDBGroupDescription) and by which fields, in which direction, it
// sorts them (CVxDBSortDescription): ordered lists of criteria held in one
// variant node.
//
// What a caller must know:
// - Each criterion is a struct node of the run type "RVxDBGroupDescriptor"
//   (member "sFieldUniqueName") or "RVxDBSortDescriptor" (members
//   "sFieldUniqueName" and "sSortType", "Ascending" or "Descending"), both
//   registered when the library loads. An empty description has no value, so
//   GetCriteriaCount gives -1 for it.
// - The descriptions hold field names only; a consumer that builds a query
//   from them checks each name against its own list of known fields and never
//   pastes it into the query text unchecked.
// - The sort description's stored form: a list node "DBSortDescription" whose
//   one member is the description. LoadFromVariant takes any variant tree
//   (stored text is outside input): criteria of other shapes read back as
//   empty field names and ascending order.
// - Copies are deep. No locks of its own: one description belongs to one
//   thread at a time.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxVariant.h"

// What the two descriptions share: the list of criteria.
class QDR_API CVxDBCriteriaDescription {
 public:
  // Makes the description empty.
  void Empty();
  bool IsEmpty() const;
  // The number of criteria; -1 for an empty description.
  int GetCriteriaCount() const;

 protected:
  CVxDBCriteriaDescription();
  // A deep copy, the name of the node (which a load sets) included.
  CVxDBCriteriaDescription(const CVxDBCriteriaDescription& other);
  // The other's criteria replace these (the node's name stays).
  CVxDBCriteriaDescription& operator=(const CVxDBCriteriaDescription& other);
  ~CVxDBCriteriaDescription();

  // Appends a criterion of the registered run type whose field name is set;
  // the sort type text is set when given. VX_OK, or the status of giving the
  // node the run type (the description unchanged).
  int appendCriterion(const char* runType, const CVxStringW& fieldUniqueName, const char16_t* sortType);
  // The criterion at the index, or null (VX_E_BADARG for the caller) when the
  // index is not below the count; its field name is read into `field`.
  const CVxVariant* criterionAt(int index, CVxStringW& field) const;

  CVxVariant m_vDescription;
};

class QDR_API CVxDBGroupDescription : public CVxDBCriteriaDescription {
 public:
  CVxDBGroupDescription() = default;
  CVxDBGroupDescription(const CVxDBGroupDescription& other) = default;
  CVxDBGroupDescription& operator=(const CVxDBGroupDescription& other) = default;
  ~CVxDBGroupDescription() = default;

  // Appends a group criterion; VX_OK (a run type that is not registered, as
  // before the library's load step, gives its status and no criterion).
  int Append(const CVxStringW& fieldUniqueName);
  // VX_E_BADARG (-4), out-parameter unchanged, when the index is not below
  // the count (every index of an empty description); else the field name and
  // VX_OK. A criterion without a field name is reported and reads as empty.
  int GetCriteria(int index, CVxStringW& fieldUniqueName) const;
};

class QDR_API CVxDBSortDescription : public CVxDBCriteriaDescription {
 public:
  // 1 sorts descending; any other value ascending (read back as 0).
  enum EVxDBSortType : int { eAscending = 0, eDescending = 1 };

  CVxDBSortDescription() = default;
  CVxDBSortDescription(const CVxDBSortDescription& other) = default;
  CVxDBSortDescription& operator=(const CVxDBSortDescription& other) = default;
  ~CVxDBSortDescription() = default;

  // Appends a sort criterion; VX_OK (as for the group criterion).
  int Append(const CVxStringW& fieldUniqueName, EVxDBSortType sortType);
  // As CVxDBGroupDescription::GetCriteria; the sort type is eDescending when
  // the criterion's "sSortType" reads "Descending" without regard to case,
  // else eAscending (also when it has no such member).
  int GetCriteria(int index, CVxStringW& fieldUniqueName, EVxDBSortType& sortType) const;

  // Replaces the target's value by the stored form (its former members are
  // dropped first). VX_OK; VX_E_BADARG (-4) for the shared null variant.
  int StoreToVariant(CVxVariant& target) const;
  // The description becomes the first member of the source's list (empty when
  // there is none or the source is no list). VX_OK.
  int LoadFromVariant(const CVxVariant& source);
};
