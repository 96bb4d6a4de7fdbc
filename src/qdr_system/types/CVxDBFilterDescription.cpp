// CVxDBFilterDescription.cpp - the filter tree: building, combining, comparing
// and its stored form.
#include "qdr_system/types/CVxDBFilterDescription.h"

#include "variant/internal/VariantAccess.h"
#include "w32_system/VxStrings.h"

#include <algorithm>
#include <string_view>

using qdr_internal::TypeChangeScope;

namespace {

constexpr const char16_t* kValue = u"VALUE";
constexpr const char16_t* kRange = u"RANGE";
constexpr const char16_t* kPattern = u"PATTERN";
constexpr const char16_t* kAnd = u"AND";
constexpr const char16_t* kOr = u"OR";

constexpr const char16_t* kFieldUniqueName = u"sFieldUniqueName";

enum class Kind { None, Value, Range, Pattern, And, Or, Other };

struct KindName {
  std::u16string_view name;
  Kind kind;
};
constexpr KindName kKindNames[] = {
    {kValue, Kind::Value}, {kRange, Kind::Range}, {kPattern, Kind::Pattern}, {kAnd, Kind::And}, {kOr, Kind::Or}};

// The platform's case-insensitive comparison decides; the length check only
// spares it the names that cannot match.
Kind kindOf(const CVxVariant& node) {
  if (node.IsNull()) return Kind::None;
  const CVxStringW& name = node.GetName();
  for (const KindName& k : kKindNames) {
    if (name.GetLength() == k.name.size() && VX_wcsicmp(name.GetString(), k.name.data()) == 0) return k.kind;
  }
  return Kind::Other;
}

bool isCondition(Kind kind) { return kind == Kind::Value || kind == Kind::Range || kind == Kind::Pattern; }
bool isSet(Kind kind) { return kind == Kind::And || kind == Kind::Or; }

// The member count of an AND or OR node; a node of the kind that is no list
// (a stored tree of another shape) has none.
int setCount(const CVxVariant& node) { return std::max(0, node.GetCount()); }

// Members of two conditions, position by position, names included. A
// condition that is no list compares by value.
bool conditionsEqual(const CVxVariant& a, const CVxVariant& b) {
  const int count = a.GetCount();
  if (count != b.GetCount()) return false;
  if (count < 0) return a == b;
  for (int i = 0; i < count; ++i) {
    if (a[i].GetName() != b[i].GetName() || !(a[i] == b[i])) return false;
  }
  return true;
}

// Trees deeper than the library's limit are never equal: the walk stops there.
bool treesEqual(const CVxVariant& a, const CVxVariant& b, int depth) {
  if (depth > kMaxTreeDepth) return false;
  const Kind kind = kindOf(a);
  if (kind != kindOf(b)) return false;
  if (kind == Kind::None) return true;
  if (isCondition(kind)) return conditionsEqual(a, b);
  if (!isSet(kind)) return a.GetName() == b.GetName() && a == b;
  const int count = setCount(a);
  if (count != setCount(b)) return false;
  for (int i = 0; i < count; ++i) {
    if (!treesEqual(a[i], b[i], depth + 1)) return false;
  }
  return true;
}

// Stored names: "%03u_%s" of the index and the kind, made XML-safe by SetName.
void nameForStore(CVxVariant& node, unsigned index, int depth) {
  if (depth > kMaxTreeDepth) return;
  const Kind kind = kindOf(node);
  if (!isCondition(kind) && !isSet(kind)) return;
  CVxStringW name;
  name.Format(u"%03u_%s", index, node.GetName().GetString());
  node.SetName(name);
  if (!isSet(kind)) return;
  const int count = setCount(node);
  for (int i = 0; i < count; ++i) nameForStore(node[i], static_cast<unsigned>(i), depth + 1);
}

// The kinds in the order in which a stored name is searched for them.
struct StoredKind {
  const char16_t* token;
  const char16_t* kind;
};
constexpr StoredKind kStoredKinds[] = {
    {u"_AND", kAnd}, {u"_OR", kOr}, {u"_RANGE", kRange}, {u"_VALUE", kValue}, {u"_PATTERN", kPattern}};

// A set's members are walked whenever the node is a set once renamed, also
// when its name already was a plain kind: a second store and load then gives
// the same tree.
void nameFromStore(CVxVariant& node, int depth) {
  if (depth > kMaxTreeDepth || node.IsNull()) return;
  for (const StoredKind& stored : kStoredKinds) {
    if (node.GetName().FindNoCase(stored.token) >= 0) {
      node.SetName(stored.kind);
      break;
    }
  }
  if (!isSet(kindOf(node))) return;
  const int count = setCount(node);
  for (int i = 0; i < count; ++i) nameFromStore(node[i], depth + 1);
}

// A copy that leaves the flag of the node it was made from behind: members
// keep type change off, whatever the state of the tree they came from.
CVxVariant plainCopy(const CVxVariant& node) {
  CVxVariant copy(node);
  copy.EnableTypeChange(false);
  return copy;
}

}  // namespace

CVxDBFilterDescription::CVxDBFilterDescription() = default;
CVxDBFilterDescription::CVxDBFilterDescription(const CVxDBFilterDescription& other) = default;
CVxDBFilterDescription::~CVxDBFilterDescription() = default;

CVxDBFilterDescription& CVxDBFilterDescription::operator=(const CVxDBFilterDescription& other) {
  if (this != &other) qdr_internal::assignValueAndName(m_vFilter, other.m_vFilter);
  return *this;
}

void CVxDBFilterDescription::Empty() {
  TypeChangeScope typeChange(m_vFilter);
  m_vFilter.MakeNull();
}

bool CVxDBFilterDescription::IsEmpty() const { return m_vFilter.IsNull(); }

bool CVxDBFilterDescription::isKind(const char16_t* kind) const {
  return !m_vFilter.IsNull() && VX_wcsicmp(m_vFilter.GetName().GetString(), kind) == 0;
}

bool CVxDBFilterDescription::IsValueFilter() const { return isKind(kValue); }
bool CVxDBFilterDescription::IsRangeFilter() const { return isKind(kRange); }
bool CVxDBFilterDescription::IsPatternFilter() const { return isKind(kPattern); }
bool CVxDBFilterDescription::IsAndedFilterSet() const { return isKind(kAnd); }
bool CVxDBFilterDescription::IsOredFilterSet() const { return isKind(kOr); }

int CVxDBFilterDescription::ChangeToValueFilter(const CVxStringW& fieldUniqueName, const CVxVariant& value,
                                                EVxDBMatchType matchType) {
  TypeChangeScope typeChange(m_vFilter);
  m_vFilter.MakeNull();
  m_vFilter.Append(CVxVariant(fieldUniqueName, kFieldUniqueName));
  m_vFilter.Append(plainCopy(value)).SetName(u"vValue");
  m_vFilter.Append(CVxVariant(static_cast<unsigned int>(matchType), u"eMatchType"));
  m_vFilter.SetName(kValue);
  return VX_OK;
}

int CVxDBFilterDescription::ChangeToRangeFilter(const CVxStringW& fieldUniqueName, const CVxVariant& from,
                                                const CVxVariant& to) {
  if (from.GetRunType() != to.GetRunType()) return VX_E_BADARG;
  TypeChangeScope typeChange(m_vFilter);
  m_vFilter.MakeNull();
  m_vFilter.Append(CVxVariant(fieldUniqueName, kFieldUniqueName));
  m_vFilter.Append(plainCopy(from)).SetName(u"vFrom");
  m_vFilter.Append(plainCopy(to)).SetName(u"vTo");
  m_vFilter.SetName(kRange);
  return VX_OK;
}

int CVxDBFilterDescription::ChangeToPatternFilter(const CVxStringW& fieldUniqueName, const CVxStringW& pattern) {
  TypeChangeScope typeChange(m_vFilter);
  m_vFilter.MakeNull();
  m_vFilter.Append(CVxVariant(fieldUniqueName, kFieldUniqueName));
  m_vFilter.Append(CVxVariant(pattern, u"sPattern"));
  m_vFilter.SetName(kPattern);
  return VX_OK;
}

int CVxDBFilterDescription::GetValueFilter(CVxStringW& fieldUniqueName, CVxVariant& value,
                                           EVxDBMatchType& matchType) const {
  if (!IsValueFilter()) return VX_E_NOTFOUND;
  fieldUniqueName = m_vFilter[kFieldUniqueName].GetCVxStringW();
  {
    TypeChangeScope typeChange(value);
    value = m_vFilter[u"vValue"];
  }
  matchType = static_cast<EVxDBMatchType>(m_vFilter[u"eMatchType"].GetVx_uint32());
  return VX_OK;
}

int CVxDBFilterDescription::GetRangeFilter(CVxStringW& fieldUniqueName, CVxVariant& from, CVxVariant& to) const {
  if (!IsRangeFilter()) return VX_E_NOTFOUND;
  fieldUniqueName = m_vFilter[kFieldUniqueName].GetCVxStringW();
  {
    TypeChangeScope typeChange(from);
    from = m_vFilter[u"vFrom"];
  }
  TypeChangeScope typeChange(to);
  to = m_vFilter[u"vTo"];
  return VX_OK;
}

int CVxDBFilterDescription::GetPatternFilter(CVxStringW& fieldUniqueName, CVxStringW& pattern) const {
  if (!IsPatternFilter()) return VX_E_NOTFOUND;
  fieldUniqueName = m_vFilter[kFieldUniqueName].GetCVxStringW();
  pattern = m_vFilter[u"sPattern"].GetCVxStringW();
  return VX_OK;
}

int CVxDBFilterDescription::GetSubFilterCount() const {
  const Kind kind = kindOf(m_vFilter);
  if (isCondition(kind)) return 1;
  return isSet(kind) ? setCount(m_vFilter) : 0;
}

int CVxDBFilterDescription::GetSubFilter(int index, CVxDBFilterDescription& out) const {
  const Kind kind = kindOf(m_vFilter);
  int status = VX_OK;
  const CVxVariant* picked = nullptr;
  if (kind == Kind::None)
    status = VX_E_NOTSET;
  else if (isCondition(kind))
    picked = &m_vFilter;
  else if (isSet(kind) && index >= 0 && index < setCount(m_vFilter))
    picked = &m_vFilter[index];
  else
    status = VX_E_FAIL;
  if (!picked) {
    out.Empty();
    return status;
  }
  if (&out == this && picked == &m_vFilter) return VX_OK;  // a condition is its own sub-filter
  // Copied before `out` changes: `out` may be this description.
  const CVxVariant copy(*picked);
  out.Empty();
  qdr_internal::assignValueAndName(out.m_vFilter, copy);
  return VX_OK;
}

int CVxDBFilterDescription::AndWithFilter(const CVxDBFilterDescription& other) { return combine(other, kAnd); }
int CVxDBFilterDescription::OrWithFilter(const CVxDBFilterDescription& other) { return combine(other, kOr); }

int CVxDBFilterDescription::combine(const CVxDBFilterDescription& other, const char16_t* kind) {
  if (other.IsEmpty()) return VX_OK;
  if (&other == this) {
    const CVxDBFilterDescription copy(other);
    return combine(copy, kind);
  }
  if (IsEmpty()) {
    *this = other;
    return VX_OK;
  }
  TypeChangeScope typeChange(m_vFilter);
  if (!isKind(kind)) {
    // The current root becomes the first member of a new set.
    CVxVariant first(std::move(m_vFilter));
    first.EnableTypeChange(false);
    m_vFilter.MakeNull();
    m_vFilter.Append(first);
    m_vFilter.SetName(kind);
  }
  if (other.isKind(kind)) {
    const int count = setCount(other.m_vFilter);
    for (int i = 0; i < count; ++i) m_vFilter.Append(other.m_vFilter[i]);
  } else {
    m_vFilter.Append(plainCopy(other.m_vFilter));
  }
  return VX_OK;
}

bool CVxDBFilterDescription::IsEqual(const CVxDBFilterDescription& other) const {
  // Taken once for the whole walk: each member lookup inside then only counts
  // a nested scope instead of locking again.
  qdr_internal::ListLockScope lock;
  return treesEqual(m_vFilter, other.m_vFilter, 0);
}

int CVxDBFilterDescription::StoreToVariant(CVxVariant& target) const {
  if (qdr_internal::isSharedNull(target)) return VX_E_BADARG;
  TypeChangeScope typeChange(target);
  target = CVxListVariant();
  target.SetName(u"DBFilterDescription");
  nameForStore(target.Append(m_vFilter), 0, 0);
  return VX_OK;
}

int CVxDBFilterDescription::LoadFromVariant(const CVxVariant& source) {
  const CVxVariant* first = source.GetCVxListVariant().GetItem(0);
  // Renamed in a copy: the description changes only once the copy is whole.
  CVxVariant loaded = first ? plainCopy(*first) : CVxVariant();
  nameFromStore(loaded, 0);
  qdr_internal::assignValueAndName(m_vFilter, loaded);
  return VX_OK;
}
