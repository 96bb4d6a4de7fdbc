// CVxListVariant.cpp - the member lists of list variants, their one
// process-wide lock, and the list operations of CVxVariant.
#include "qdr_system/variant/CVxListVariant.h"

#include "variant/VariantData.h"
#include "w32_system/VxFormat.h"

#include <memory>
#include <string_view>
#include <unordered_map>

using qdr_internal::ListLockScope;
using qdr_internal::VariantAccess;

// --- the list lock -------------------------------------------------------------------

namespace {

// This mutex guards the items and name index of all lists in the process. Leaking it on purpose
// keeps it usable for lists that are destroyed during static destruction at exit.
std::recursive_mutex& listMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;  // never destroyed
  return *mutex;
}

// Nested scopes of one thread only count, so an operation that recurses
// through a tree pays for one lock, not one per child.
thread_local int t_listLockDepth = 0;

// Below this count a name lookup scans; from it on the list keeps an index.
constexpr std::size_t kNameIndexThreshold = 16;

// An item with this name counts as unnamed: equalsLocked pairs it by position instead of by name.
constexpr std::u16string_view kNoName = u"no_name";

// The view points into the node's own name text, so it dies with the node and with a change of its
// name.
std::u16string_view nameView(const CVxVariant& node) { return node.GetName().GetView(); }

}  // namespace

// The depth is per thread, so the mutex is taken on the step from 0 to 1 only. Three nested scopes
// run 1, 2, 3, then 2, 1, 0, and the last step unlocks.
qdr_internal::ListLockScope::ListLockScope() {
  if (t_listLockDepth == 0) listMutex().lock();
  ++t_listLockDepth;
}

qdr_internal::ListLockScope::~ListLockScope() {
  if (--t_listLockDepth == 0) listMutex().unlock();
}

// The first index of each name among the items (names of items are XML-safe,
// so they hold no NUL and their whole text is the compared text).
struct qdr_internal::ListNameIndex {
  // The keys are views into the names of the items and own no text. The index therefore has to be
  // dropped before an item is renamed or deleted, and whenever positions shift.
  std::unordered_map<std::u16string_view, int> first;
};

// One list stands in wherever a node has no list to hand out. It is recognised by its address, and
// the changing methods refuse it, so it stays empty for all callers.
CVxListVariant& qdr_internal::sharedEmptyList() {
  static CVxListVariant* list = new CVxListVariant;  // never destroyed
  return *list;
}

// --- CVxListVariant --------------------------------------------------------------------

CVxListVariant::CVxListVariant() = default;

// Deep copy: copying an item copies the lists nested in it too, which re-enter the lock scope on
// this thread. Null entries are skipped, so the copy can be shorter than the source.
CVxListVariant::CVxListVariant(const CVxListVariant& other) {
  ListLockScope lock;
  m_items.reserve(other.m_items.size());
  try {
    for (const CVxVariant* item : other.m_items)
      if (item) adopt(new CVxVariant(*item));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the items copied so
    // far are deleted here.
    clearLocked();
    throw;
  }
}

// Goes through SetValue, so self-assignment does nothing and the shared empty list is refused.
CVxListVariant& CVxListVariant::operator=(const CVxListVariant& other) {
  SetValue(other);
  return *this;
}

CVxListVariant::~CVxListVariant() {
  ListLockScope lock;
  clearLocked();
  delete m_pNameIndex;
}

bool CVxListVariant::isSharedEmpty() const { return this == &qdr_internal::sharedEmptyList(); }

// Returns true when the caller must stop. Callers test this before they touch m_items.
bool CVxListVariant::refuseIfSharedEmpty() const {
  if (!isSharedEmpty()) return false;
  VX_REPORT(u"this != &sharedEmptyList", u"Error: the shared empty list can't be changed.");
  return true;
}

// Takes ownership of the item and expects the lock to be held. An append shifts no position, so an
// existing index is extended instead of dropped; emplace leaves an earlier entry alone, so a
// repeated name keeps its first position.
CVxVariant& CVxListVariant::adopt(CVxVariant* item) {
  item->m_pOwner = this;
  m_items.push_back(item);
  if (m_pNameIndex) m_pNameIndex->first.emplace(nameView(*item), static_cast<int>(m_items.size() - 1));
  return *item;
}

// Const because lookups on a const list manage the index as a cache. The next lookup that needs it
// builds it again.
void CVxListVariant::dropNameIndex() const {
  delete m_pNameIndex;
  m_pNameIndex = nullptr;
}

// Needs the lock held by the caller. Both paths give the first position of a repeated name, and a
// null name is not found.
int CVxListVariant::indexOfLocked(const char16_t* name) const {
  if (!name) return VX_E_NOTFOUND;
  const std::u16string_view wanted(name);
  // With 15 items the names are compared one by one; with 16 the index is built on the first
  // lookup and reused until a change drops it.
  if (m_items.size() < kNameIndexThreshold) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      // A null entry ends the search, even if the wanted name would follow it.
      if (!m_items[i]) {
        VX_REPORT(u"varCurrent == NULL", nullptr);
        return VX_E_NOTFOUND;
      }
      if (nameView(*m_items[i]) == wanted) return static_cast<int>(i);
    }
    return VX_E_NOTFOUND;
  }
  ensureNameIndex();
  auto found = m_pNameIndex->first.find(wanted);
  return found == m_pNameIndex->first.end() ? VX_E_NOTFOUND : found->second;
}

void CVxListVariant::ensureNameIndex() const {
  if (m_pNameIndex) return;
  // Built in a local owner first: if an allocation throws, the half-filled index is freed and the
  // list still has none.
  auto index = std::make_unique<qdr_internal::ListNameIndex>();
  index->first.reserve(m_items.size());
  for (std::size_t i = 0; i < m_items.size(); ++i)
    index->first.emplace(nameView(*m_items[i]), static_cast<int>(i));  // keeps the first of a name
  m_pNameIndex = index.release();
}

void CVxListVariant::clearLocked() {
  // The index goes first, as its keys point into the names of the items deleted below.
  dropNameIndex();
  std::vector<CVxVariant*> items;
  // The items are moved out before they are deleted, so m_items is already empty while their
  // destructors run.
  items.swap(m_items);
  for (CVxVariant* item : items) delete item;
}

int CVxListVariant::Number() const {
  ListLockScope lock;
  return static_cast<int>(m_items.size());
}

// The list keeps ownership. The lock covers the lookup only, so the pointer is good just as long
// as the item stays in the list. An index at or past the count gives null without a report.
CVxVariant* CVxListVariant::GetItem(unsigned __int64 index) const {
  ListLockScope lock;
  return index < m_items.size() ? m_items[index] : nullptr;
}

// Stores a copy and returns a reference to the stored one, or the shared null variant when
// refused.
CVxVariant& CVxListVariant::Append(const CVxVariant& item) {
  ListLockScope lock;
  if (refuseIfSharedEmpty()) return CVxVariant::GetNullVariant();
  auto copy = std::make_unique<CVxVariant>(item);
  return adopt(copy.release());
}

CVxVariant& CVxListVariant::Insert(const CVxVariant& item, int index) {
  // Checked before the cast to size_t below, where a negative index would turn into a huge one.
  if (index < 0) {
    VX_REPORT(u"iIdx < 0", nullptr);
    return CVxVariant::GetNullVariant();
  }
  ListLockScope lock;
  // An index equal to the count is allowed and appends: with three items 3 is accepted, while 4
  // gives the shared null variant.
  if (static_cast<std::size_t>(index) > m_items.size()) return CVxVariant::GetNullVariant();
  if (refuseIfSharedEmpty()) return CVxVariant::GetNullVariant();
  auto copy = std::make_unique<CVxVariant>(item);
  // The unique_ptr still owns the copy here, so it is freed if the vector fails to grow. Ownership
  // passes to the list at the return.
  m_items.insert(m_items.begin() + index, copy.get());
  copy->m_pOwner = this;
  // Every item behind the new one moved up by one, so the stored positions no longer hold.
  dropNameIndex();
  return *copy.release();
}

bool CVxListVariant::Delete(int index) {
  if (index < 0) {
    VX_REPORT(u"iIdx < 0", nullptr);
    return false;
  }
  ListLockScope lock;
  if (static_cast<std::size_t>(index) >= m_items.size()) return false;
  CVxVariant* item = m_items[index];
  // The order matters: the entry leaves the vector, then the index with its view of the name goes,
  // and only then is the item deleted.
  m_items.erase(m_items.begin() + index);
  dropNameIndex();
  delete item;
  return true;
}

void CVxListVariant::Clear() {
  ListLockScope lock;
  // An empty list returns before the refusal test, so clearing it reports nothing.
  if (m_items.empty() || refuseIfSharedEmpty()) return;
  clearLocked();
}

int CVxListVariant::IndexOf(const CVxStringW& name) const { return IndexOf(name.GetString()); }

int CVxListVariant::IndexOf(const char16_t* name) const {
  ListLockScope lock;
  return indexOfLocked(name);
}

// Searches by value, not by name. A node without a value matches an item without one, and a null
// entry ends the search.
bool CVxListVariant::Find(const CVxVariant& node) const {
  ListLockScope lock;
  const CVxVariantData* wanted = VariantAccess::data(node);
  for (const CVxVariant* item : m_items) {
    if (!item) {
      VX_REPORT(u"varCurrent == NULL", nullptr);
      return false;
    }
    const CVxVariantData* data = VariantAccess::data(*item);
    if (!wanted && !data) return true;
    if (wanted && data && wanted->Equals(*data)) return true;
  }
  return false;
}

void CVxListVariant::SetValue(const CVxListVariant& other) {
  // Declared before the copy, so it is released after the copy's destructor has deleted the old
  // items.
  ListLockScope lock;
  if (&other == this) return;
  if (refuseIfSharedEmpty()) return;
  // Copy first: `other` may lie inside one of the items about to be deleted.
  CVxListVariant copy(other);
  std::vector<CVxVariant*> old;
  old.swap(m_items);
  dropNameIndex();
  m_items.swap(copy.m_items);
  // The items were adopted by the local copy and still name it as owner. They must point to this
  // list before the copy dies.
  for (CVxVariant* item : m_items) item->m_pOwner = this;
  copy.m_items.swap(old);  // the copy's destructor deletes the old items
}

// Named items are looked up by name in the other list, so order does not matter: a=1, b=2 equals
// b=2, a=1. Unnamed items are compared with whatever stands at the same position. The lock must be
// held.
bool CVxListVariant::equalsLocked(const CVxListVariant& other) const {
  const std::size_t count = m_items.size();
  if (count != other.m_items.size()) return false;
  // When the other list's names are unique, an item of the same name at the
  // same position is the first of its name there: no lookup needed.
  bool otherNamesUnique = false;
  if (count >= kNameIndexThreshold) {
    other.ensureNameIndex();
    // The index holds one entry per distinct name, so a size equal to the count means that no name
    // repeats.
    otherNamesUnique = other.m_pNameIndex->first.size() == count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const CVxVariant* a = m_items[i];
    if (!a) return false;
    const CVxVariant* b = nullptr;
    if (nameView(*a) != kNoName) {
      // With unique names, two large lists in the same order are compared without one hash lookup
      // per item.
      if (otherNamesUnique && other.m_items[i] && nameView(*other.m_items[i]) == nameView(*a)) {
        b = other.m_items[i];
      } else {
        const int found = other.indexOfLocked(a->GetName().GetString());
        if (found < 0) return false;
        b = other.m_items[found];
      }
    } else {
      b = other.m_items[i];
    }
    if (!b) return false;
    const CVxVariantData* aData = VariantAccess::data(*a);
    const CVxVariantData* bData = VariantAccess::data(*b);
    // Two items without a value count as equal; if just one of them has a value, the lists differ.
    if (aData && bData) {
      if (!aData->Equals(*bData)) return false;
    } else if (aData || bData) {
      return false;
    }
  }
  return true;
}

bool CVxListVariant::operator==(const CVxListVariant& other) const {
  ListLockScope lock;
  return equalsLocked(other);
}

// --- list operations of CVxVariant ---------------------------------------------------

namespace {
const char16_t* const kNotAListCondition = u"(!m_pData || !m_pData->IsArray())";
}

// A node that holds no list loses its present value here, so callers check m_enabledTypeChange
// first.
void CVxVariant::makeListForAppend() {
  if (auto* list = VariantAccess::listData(*this))
    list->SetRunType(CVxVariantRunType::GetCVxListVariant());  // a struct becomes a plain list
  else
    replaceData(new CVxVariantDataCVxListVariant());
}

// Copying first also lets a node be appended to itself: a node holding 5, with type change
// enabled, is copied, then becomes a list and takes the copy with 5 as its item.
CVxVariant& CVxVariant::appendCopy(const CVxVariant& item, const CVxStringW* name) {
  if (refuseIfSharedNull(u"Error: the shared null variant can't take members.")) return GetNullVariant();
  // The copy is made before the lock; the node's kind and run type are read
  // and changed only under it, as another thread may append to the same node.
  auto copy = std::make_unique<CVxVariant>(item);
  if (name) copy->SetName(*name);  // before the list owns it: no index to drop
  ListLockScope lock;
  // A node without a value may become a list even when type change is off. A node with any other
  // run type, a struct included, needs it enabled.
  if (m_pData && !m_enabledTypeChange && GetRunType() != CVxVariantRunType::GetCVxListVariant()) {
    char16_t message[256];
    VX_snwprintf(message, 256, u"Error: invalid variant type (%hs) for array operation.",
                 GetRunType().GetName().GetString());
    VX_REPORT(u"true", message);
    return GetNullVariant();
  }
  makeListForAppend();
  CVxListVariant& list = VariantAccess::listData(*this)->GetValue();
  return list.adopt(copy.release());
}

CVxVariant& CVxVariant::Append(const CVxVariant& item) { return appendCopy(item, nullptr); }

CVxVariant& CVxVariant::Insert(const CVxVariant& item, int index) {
  if (refuseIfSharedNull(u"Error: the shared null variant can't take members.")) return GetNullVariant();
  // The scope spans the conversion to a list and the nested Insert, which locks again and just
  // raises the depth.
  ListLockScope lock;
  if (m_pData && !m_enabledTypeChange && GetRunType() != CVxVariantRunType::GetCVxListVariant()) {
    VX_REPORT(
        u"(m_pData && !m_enabledTypeChange && GetRunType() != "
        u"CVxVariantDataCVxListVariant::GetOrigRunType() )",
        u"Error: invalid variant type for array operation.");
    return GetNullVariant();
  }
  makeListForAppend();
  return VariantAccess::listData(*this)->GetValue().Insert(item, index);
}

bool CVxVariant::Delete(unsigned int index) {
  const bool plainList = GetRunType() == CVxVariantRunType::GetCVxListVariant();
  if (!m_enabledTypeChange && !plainList) {
    VX_REPORT(u"(!m_enabledTypeChange && GetRunType() != CVxVariantDataCVxListVariant::GetOrigRunType() )",
              u"Error: can't delete member in this runtype.");
    return false;
  }
  auto* listData = VariantAccess::listData(*this);
  // A node that holds no list is treated as an empty one, so the range checks below turn down
  // every index.
  CVxListVariant& list = listData ? listData->GetValue() : qdr_internal::sharedEmptyList();
  // An index above 2147483647 turns negative here, for example 4294967295 becomes -1. It then
  // passes the count test and is caught by the test for item < 0.
  const int item = static_cast<int>(index);
  if (item >= list.Number()) {
    VX_REPORT(u"((signed)item >= list.Number())", u"Error: invalid index to delete!");
    return false;
  }
  // Refused before the run type changes, so a failed delete leaves a struct a struct.
  if (item < 0) {
    VX_REPORT(u"iIdx < 0", nullptr);
    return false;
  }
  // listData can't be null here: without a list the count is 0, and one of the two checks above
  // has returned.
  if (!plainList) listData->SetRunType(CVxVariantRunType::GetCVxListVariant());
  return list.Delete(item);
}

void CVxVariant::ClearList() {
  // A node without a value has nothing to clear and is left without a report.
  if (!m_pData) return;
  if (GetRunType() != CVxVariantRunType::GetCVxListVariant()) {
    if (!m_enabledTypeChange) {
      VX_REPORT(u"(!m_enabledTypeChange && GetRunType() != CVxVariantDataCVxListVariant::GetOrigRunType() )",
                u"Error: can't ClearList in this runtype.");
      return;
    }
    SetRunType(CVxVariantRunType::GetCVxListVariant());
    return;
  }
  VariantAccess::listData(*this)->GetValue().Clear();
}

int CVxVariant::IndexOf(const CVxStringW& name) const {
  auto* listData = VariantAccess::listData(*this);
  // A node that is not a list gives -1 here without a report, unlike IndexPtr.
  return listData ? listData->GetValue().IndexOf(name) : -1;
}

const CVxVariant* CVxVariant::IndexPtr(int index) const {
  auto* listData = VariantAccess::listData(*this);
  // Tested before the index, so a node that is not a list is reported for a negative index too;
  // indexNegative relies on this order.
  if (!listData) {
    VX_REPORT(kNotAListCondition, u"Error: invalid variant runtype for array operation.");
    return nullptr;
  }
  if (index < 0) return nullptr;
  return listData->GetValue().GetItem(static_cast<unsigned __int64>(index));
}

CVxVariant* CVxVariant::IndexPtr(int index) {
  return const_cast<CVxVariant*>(static_cast<const CVxVariant*>(this)->IndexPtr(index));
}

// A missing item gives the shared null variant, which looks like an item without a value. IndexPtr
// gives a null pointer instead and tells the two apart.
const CVxVariant& CVxVariant::operator[](uint64_t index) const {
  auto* listData = VariantAccess::listData(*this);
  if (!listData) {
    VX_REPORT(kNotAListCondition, u"Error: invalid variant runtype for array operation.");
    return GetNullVariant();
  }
  // The whole 64-bit index counts: one at or past the count finds nothing.
  const CVxVariant* item = listData->GetValue().GetItem(index);
  return item ? *item : GetNullVariant();
}

CVxVariant& CVxVariant::operator[](uint64_t index) {
  return const_cast<CVxVariant&>(static_cast<const CVxVariant&>(*this)[index]);
}

CVxVariant& CVxVariant::indexNegative() const {
  IndexPtr(-1);  // reports a node that is not a list
  return GetNullVariant();
}

// No member is created for an unknown name; the caller gets the shared null variant. SetOrAppend
// is the call that adds one.
CVxVariant& CVxVariant::operator[](const char16_t* name) {
  CVxVariant* item = SearchFixedOneLevel(name);
  return item ? *item : GetNullVariant();
}

const CVxVariant& CVxVariant::operator[](const char16_t* name) const {
  const CVxVariant* item = SearchFixedOneLevel(name);
  return item ? *item : GetNullVariant();
}

bool CVxVariant::Member(const CVxVariant& node) const {
  auto* listData = VariantAccess::listData(*this);
  if (!listData) {
    VX_REPORT(kNotAListCondition, u"Error: invalid variant type for array operation.");
    return false;
  }
  // Compares values through Find; the name of the node plays no part.
  return listData->GetValue().Find(node);
}

int CVxVariant::SetOrAppend(const CVxStringW& name, const CVxVariant& value) {
  // Looked up under the name it would be stored with, so that a second call
  // with a name that is not XML-safe finds the member the first one appended.
  CVxStringW storedName(name);
  // For example "a b" is stored as "a_b", and an empty name as "no_name".
  ValidateName(storedName);
  auto* listData = VariantAccess::listData(*this);
  if (listData) {
    CVxVariant* child = nullptr;
    int index = -1;
    {
      // The lookup and the fetch of the pointer share one scope, so the index can't go stale
      // between them.
      ListLockScope lock;
      index = listData->GetValue().indexOfLocked(storedName.GetString());
      if (index >= 0) child = VariantAccess::items(listData->GetValue())[index];
    }
    if (child) {
      *child = value;
      return index;
    }
  }
  appendCopy(value, &storedName);
  // Tells the state before the append: VX_E_NOTFOUND if the node already was a list without this
  // name, -1 if it held no list. The pointer is only tested here, as the append may have replaced
  // the data.
  return listData ? VX_E_NOTFOUND : -1;
}

// An empty list gives 0, a node that is not a list gives -1.
int CVxVariant::GetCount() const {
  auto* listData = VariantAccess::listData(*this);
  return listData ? listData->GetValue().Number() : -1;
}

// The reference is usable in either case. Without a list it is the shared empty one, which refuses
// changes, so a caller that wants to write should look at ok.
CVxListVariant& CVxVariant::GetCVxListVariant(bool* ok) const {
  auto* listData = VariantAccess::listData(*this);
  if (ok) *ok = listData != nullptr;
  return listData ? listData->GetValue() : qdr_internal::sharedEmptyList();
}
