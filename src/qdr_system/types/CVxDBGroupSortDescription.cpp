// CVxDBGroupSortDescription.cpp - the group and sort criteria lists, the sort
// description's stored form, and the criteria run types registered at load.
#include "qdr_system/types/CVxDBGroupSortDescription.h"

#include "variant/internal/VariantAccess.h"
#include "types/internal/TypesSetup.h"
#include "w32_system/VxStrings.h"

using qdr_internal::TypeChangeScope;

namespace {

// Keeps an ordered list of criteria as one variant tree in m_vDescription, which is null while the
// description is empty. Each criterion is a struct whose run type is looked up by name, so
// DBCriteriaRunTypes has to register both types before the first Append. The group and sort
// classes pick the run type and the sort text, while the shared base builds the entries and finds
// them by index.
constexpr const char* kGroupDescriptor = "RVxDBGroupDescriptor";
constexpr const char* kSortDescriptor = "RVxDBSortDescriptor";
constexpr const char16_t* kFieldUniqueName = u"sFieldUniqueName";
constexpr const char16_t* kSortType = u"sSortType";
constexpr const char16_t* kDescending = u"Descending";

}  // namespace

CVxDBCriteriaDescription::CVxDBCriteriaDescription() = default;
CVxDBCriteriaDescription::CVxDBCriteriaDescription(const CVxDBCriteriaDescription& other) = default;
CVxDBCriteriaDescription::~CVxDBCriteriaDescription() = default;

CVxDBCriteriaDescription& CVxDBCriteriaDescription::operator=(const CVxDBCriteriaDescription& other) {
  if (this != &other) {
    TypeChangeScope typeChange(m_vDescription);
    m_vDescription = other.m_vDescription;
  }
  return *this;
}

void CVxDBCriteriaDescription::Empty() {
  TypeChangeScope typeChange(m_vDescription);
  m_vDescription.MakeNull();
}

bool CVxDBCriteriaDescription::IsEmpty() const { return m_vDescription.IsNull(); }

// An empty description gives -1, not 0, so test for emptiness with IsEmpty or with count <= 0.
int CVxDBCriteriaDescription::GetCriteriaCount() const { return m_vDescription.GetCount(); }

// The criterion is completed in a local variant first, so a run type that cannot be set returns
// its status and leaves the list as it was. A null sortType means the struct has no sort member to
// fill.
int CVxDBCriteriaDescription::appendCriterion(const char* runType, const CVxStringW& fieldUniqueName,
                                              const char16_t* sortType) {
  CVxVariant criterion;
  criterion.EnableTypeChange(true);
  const int status = criterion.SetRunType(CVxVariantRunType(runType));
  if (status != VX_OK) return status;
  criterion[kFieldUniqueName] = fieldUniqueName;
  if (sortType) criterion[kSortType] = sortType;
  criterion.EnableTypeChange(false);
  TypeChangeScope typeChange(m_vDescription);
  m_vDescription.Append(criterion);
  return VX_OK;
}

// The returned pointer refers into m_vDescription, so use it before the description changes. On a
// bad index, field stays untouched.
const CVxVariant* CVxDBCriteriaDescription::criterionAt(int index, CVxStringW& field) const {
  // Compared as unsigned against a count that is never negative here: a
  // negative index, and every index of an empty description (count -1), fail.
  const int count = m_vDescription.GetCount();
  // With two criteria, index 1 passes and 2 fails; -1 converts to 4294967295 and fails as well.
  if (count <= 0 || static_cast<unsigned>(index) >= static_cast<unsigned>(count)) return nullptr;
  const CVxVariant& criterion = m_vDescription[static_cast<unsigned>(index)];
  const CVxVariant& name = criterion[kFieldUniqueName];
  if (name.IsNull()) VX_REPORT(u"vCriteria[L\"sFieldUniqueName\"].GetValueVoidPtr() == NULL", nullptr);
  field = name.GetCVxStringW();
  return &criterion;
}

int CVxDBGroupDescription::Append(const CVxStringW& fieldUniqueName) {
  return appendCriterion(kGroupDescriptor, fieldUniqueName, nullptr);
}

int CVxDBGroupDescription::GetCriteria(int index, CVxStringW& fieldUniqueName) const {
  // Read into a local so that the caller's text keeps its value when the index is bad.
  CVxStringW field;
  if (!criterionAt(index, field)) return VX_E_BADARG;
  fieldUniqueName = field;
  return VX_OK;
}

int CVxDBSortDescription::Append(const CVxStringW& fieldUniqueName, EVxDBSortType sortType) {
  // Any value other than eDescending is stored as "Ascending".
  return appendCriterion(kSortDescriptor, fieldUniqueName, sortType == eDescending ? kDescending : u"Ascending");
}

int CVxDBSortDescription::GetCriteria(int index, CVxStringW& fieldUniqueName, EVxDBSortType& sortType) const {
  CVxStringW field;
  const CVxVariant* criterion = criterionAt(index, field);
  if (!criterion) return VX_E_BADARG;
  fieldUniqueName = field;
  // A criterion without "sSortType" (a stored tree of another shape) reads as
  // ascending, like any text other than "Descending".
  const CVxStringW type = (*criterion)[kSortType].GetCVxStringW();
  // Case is ignored, so a stored "DESCENDING" also reads as descending.
  sortType = VX_wcsicmp(type.GetString(), kDescending) == 0 ? eDescending : eAscending;
  return VX_OK;
}

int CVxDBSortDescription::StoreToVariant(CVxVariant& target) const {
  if (qdr_internal::isSharedNull(target)) return VX_E_BADARG;
  TypeChangeScope typeChange(target);
  target = CVxListVariant();
  target.SetName(u"DBSortDescription");
  // The whole criteria list becomes the single member at index 0, which is where LoadFromVariant
  // looks for it.
  target.Append(m_vDescription);
  return VX_OK;
}

int CVxDBSortDescription::LoadFromVariant(const CVxVariant& source) {
  const CVxVariant* first = source.GetCVxListVariant().GetItem(0);
  // A source without a first item empties the description and still returns VX_OK.
  qdr_internal::assignValueAndName(m_vDescription, first ? *first : CVxVariant());
  return VX_OK;
}

// Samples whose members hold empty texts.
void qdr_internal::setup::DBCriteriaRunTypes() {
  // The member names must stay the same constants that appendCriterion and the readers use for
  // lookup.
  const CVxStringW empty;
  CVxVariant::RegisterRunType(CVxVariant::CreateStruct(
      CVxStringW(kSortDescriptor), {CVxVariant(empty, kFieldUniqueName), CVxVariant(empty, kSortType)}));
  CVxVariant::RegisterRunType(
      CVxVariant::CreateStruct(CVxStringW(kGroupDescriptor), {CVxVariant(empty, kFieldUniqueName)}));
}
