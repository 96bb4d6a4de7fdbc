// CVxList.cpp - the keyed list. Misuse is reported with these exact texts,
// which callers' logs are searched for.
#include "qdr_system/containers/CVxList.h"

#include <cstdlib>
#include <vector>

// --- CVxKey ------------------------------------------------------------------

CVxList::CVxKey::CVxKey() : m_keyType(vxKEY_NONE), m_iKey(0) {}
CVxList::CVxKey::CVxKey(int value) : m_keyType(vxKEY_INT), m_iKey(value) {}
CVxList::CVxKey::CVxKey(const char16_t* value) : m_keyType(vxKEY_STRING), m_iKey(0), m_wsKey(value) {}

// Keys of different types are reported as misuse, not just unequal, so a caller with mixed keys
// compares the types first, as Find does.
bool CVxList::CVxKey::operator==(const CVxKey& value) const {
  if (m_keyType != value.m_keyType) {
    VX_REPORT(u"m_keyType != value.m_keyType", u"Error: Key type mismatch.");
    return false;
  }
  switch (m_keyType) {
    case vxKEY_INT: return m_iKey == value.m_iKey;
    case vxKEY_STRING: return m_wsKey == value.m_wsKey;
    // Two vxKEY_NONE keys also end here, so keyless keys never count as equal.
    default: VX_REPORT(u"true", u"Error: Bad key type."); return false;
  }
}

// Changes the value but never the type: on a mismatch the key stays as it was.
void CVxList::CVxKey::SetKey(const CVxKey& value) {
  if (m_keyType != value.m_keyType) {
    VX_REPORT(u"m_keyType != value.m_keyType", u"Error: Key type mismatch.");
    return;
  }
  switch (m_keyType) {
    case vxKEY_NONE: break;
    case vxKEY_INT: m_iKey = value.m_iKey; break;
    case vxKEY_STRING: m_wsKey = value.m_wsKey; break;
    default: VX_REPORT(u"true", u"Error: Bad key type."); break;
  }
}

// --- CVxNode -----------------------------------------------------------------

CVxList::CVxNode::CVxNode(CVxList* list, CVxNode* previous, CVxNode* next, void* data, const CVxKey& key)
    : m_key(key), m_data(data), m_dataRef(&m_data), m_next(next), m_previous(previous), m_list(list) {
  // The new node hooks itself into its neighbours; the caller still has to update m_first, m_last
  // and m_count.
  if (previous != nullptr) previous->m_next = this;
  if (next != nullptr) next->m_previous = this;
}

// The copy belongs to no list. Its m_dataRef must point at its own m_data, because the source node
// may be deleted before it.
CVxList::CVxNode::CVxNode(const CVxNode& other)
    : m_key(other.m_key),
      m_data(other.m_data),
      m_dataRef(&m_data),
      m_next(nullptr),
      m_previous(nullptr),
      m_list(nullptr) {}

// Takes over key and data pointer only; the node keeps its list and its place there.
CVxList::CVxNode& CVxList::CVxNode::operator=(const CVxNode& other) {
  if (this != &other) {
    m_key = other.m_key;
    m_data = other.m_data;
  }
  return *this;
}

CVxList::CVxNode::~CVxNode() {
  // Deleting a node directly takes it out of its list. A node already detached has a null m_list
  // and skips this.
  if (m_list != nullptr) m_list->DetachNode(this);
}

int CVxList::CVxNode::IndexOf() const {
  if (m_list == nullptr) {
    VX_REPORT(u"!m_list", u"Node doesn't belong to a list in IndexOf()");
    return VX_E_NOTFOUND;
  }
  int index = 0;
  // No lock is taken for this walk, so the list must not change meanwhile.
  for (const CVxNode* node = m_previous; node != nullptr; node = node->m_previous) ++index;
  return index;
}

// --- CVxList -----------------------------------------------------------------

CVxList::CVxList(EVxKeyType keyType) : m_keyType(keyType) {}

CVxList::CVxList(unsigned int n, void** items) {
  for (unsigned int i = 0; items != nullptr && i < n; ++i) Append(items[i]);
}

CVxList::CVxList(void* first, ...) {
  va_list more;
  va_start(more, first);
  appendArguments(first, more);
  va_end(more);
}

void CVxList::appendArguments(void* first, va_list more) {
  // The first null ends the arguments, so a null item cannot be stored this way. The closing null
  // must be passed as a pointer, since va_arg reads a void*.
  for (void* item = first; item != nullptr; item = va_arg(more, void*)) Append(item);
}

CVxList::CVxList(const CVxList& other) { set(other); }

CVxList& CVxList::operator=(const CVxList& other) {
  if (this != &other) {  // clearing first would lose the nodes to copy
    Clear();
    set(other);
  }
  return *this;
}

CVxList::~CVxList() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  freeNodes();
}

// Deletes the nodes but not the items they point to, which the list does not own. The caller must
// hold m_lock.
void CVxList::freeNodes() {
  for (CVxNode* node = m_first; node != nullptr;) {
    CVxNode* next = node->m_next;
    node->m_list = nullptr;  // so that its destructor does not detach it again
    delete node;
    node = next;
  }
  m_first = m_last = nullptr;
  m_count = 0;
}

// Copies the other's key type and nodes; locks this list only (the source
// must not change meanwhile).
void CVxList::set(const CVxList& other) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_keyType = other.m_keyType;
  // Nodes still in this list are not freed here, which is why operator= calls Clear first.
  m_first = m_last = nullptr;
  m_count = 0;
  for (const CVxNode* node = other.m_first; node != nullptr; node = node->m_next) appendNode(node->m_key, node->m_data);
  if (m_count != other.m_count) VX_REPORT(u"m_count != list.m_count", u"Logic error!");
}

// The key's type is not compared with m_keyType, so one list can hold nodes of different key
// types; Find allows for that.
CVxList::CVxNode* CVxList::appendNode(const CVxKey& key, void* item) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto* node = new CVxNode(this, m_last, nullptr, item, key);
  if (m_first == nullptr) m_first = node;
  m_last = node;
  ++m_count;
  return node;
}

CVxList::CVxNode* CVxList::Append(const CVxKey& key, void* item) { return appendNode(key, item); }

CVxList::CVxNode* CVxList::Append(void* item) {
  if (m_keyType != vxKEY_NONE) {
    VX_REPORT(u"m_keyType != vxKEY_NONE", u"Error: Need a key for the object to append!");
    return nullptr;
  }
  return appendNode(CVxKey(), item);
}

// A null position means the front. With nodes A and B and position B, previous is A and next is B,
// and the node's constructor makes both point at the new node. In an empty list both are null, so
// the node becomes first and last.
CVxList::CVxNode* CVxList::insertBefore(CVxNode* position, void* item) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CVxNode* previous = position != nullptr ? position->m_previous : nullptr;
  CVxNode* next = position != nullptr ? position : m_first;
  auto* node = new CVxNode(this, previous, next, item, CVxKey());
  if (previous == nullptr) m_first = node;
  if (next == nullptr) m_last = node;
  ++m_count;
  return node;
}

CVxList::CVxNode* CVxList::Insert(CVxNode* position, void* item) {
  if (m_keyType != vxKEY_NONE) {
    VX_REPORT(u"m_keyType != vxKEY_NONE", u"Error: Need a key for the object to insert.");
    return nullptr;
  }
  // With a foreign position the other list's nodes would be relinked while this list's count grew.
  if (position != nullptr && position->m_list != this) {
    VX_REPORT(u"position && position->m_list != this", u"Error: Can't insert before a node from another list.");
    return nullptr;
  }
  return insertBefore(position, item);
}

CVxList::CVxNode* CVxList::Insert(void* item) { return Insert(static_cast<CVxNode*>(nullptr), item); }

CVxList::CVxNode* CVxList::Insert(unsigned int index, void* item) {
  // Held over lookup and insertion, so that the node found keeps its place between them. The
  // nested calls can lock again because the mutex is recursive.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // GetNth accepts only indices below m_count, so the position after the last node needs its own
  // case.
  if (index == m_count) return Append(item);
  return Insert(GetNth(index), item);
}

// Unlinks the node without deleting it, and the caller becomes its owner. Its neighbour pointers
// keep their old values; the null m_list is what marks it as detached.
CVxList::CVxNode* CVxList::DetachNode(CVxNode* node) {
  if (node == nullptr) {
    VX_REPORT(u"!node", u"Error: Detaching NULL CVxNode.");
    return nullptr;
  }
  if (node->m_list != this) {
    VX_REPORT(u"node->m_list != this", u"Error: Detaching node which is not from this list.");
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Detaching B from A, B, C makes A's next C and C's previous A. At either end m_first or m_last
  // moves instead, and detaching the only node leaves both null.
  if (node->m_previous != nullptr)
    node->m_previous->m_next = node->m_next;
  else
    m_first = node->m_next;
  if (node->m_next != nullptr)
    node->m_next->m_previous = node->m_previous;
  else
    m_last = node->m_previous;
  --m_count;
  node->m_list = nullptr;
  return node;
}

// Detaching first clears m_list, so the destructor does not detach a second time. False means a
// null or foreign node, already reported by DetachNode.
bool CVxList::DeleteNode(CVxNode* node) {
  CVxNode* detached = DetachNode(node);
  if (detached == nullptr) return false;
  delete detached;
  return true;
}

void CVxList::Clear() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  freeNodes();
}

CVxList::CVxNode* CVxList::Find(const CVxKey& key) const {
  // The search still goes on after the report and can match a node whose own key has the type
  // asked for. With duplicate keys the node nearest the front is found.
  if (m_keyType != key.GetKeyType())
    VX_REPORT(u"m_keyType != key.GetKeyType()", u"Error: This list is not keyed on the type of this key.");
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (CVxNode* node = m_first; node != nullptr; node = node->m_next) {
    // Nodes of another key type cannot match (and comparing them would assert once per node).
    if (node->m_key.GetKeyType() == key.GetKeyType() && node->m_key == key) return node;
  }
  return nullptr;
}

CVxList::CVxNode* CVxList::Find(void* item) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (CVxNode* node = m_first; node != nullptr; node = node->m_next) {
    if (node->m_data == item) return node;
  }
  return nullptr;
}

// Compares the pointers, not what they point to; an item stored twice gives the lower index.
int CVxList::IndexOf(void* item) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int index = 0;
  for (const CVxNode* node = m_first; node != nullptr; node = node->m_next, ++index) {
    if (node->m_data == item) return index;
  }
  return VX_E_NOTFOUND;
}

// Walks from the front, so the cost grows with the index, and a loop over a long list by index
// takes quadratic time.
CVxList::CVxNode* CVxList::GetNth(unsigned int index) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (index >= m_count) {
    VX_REPORT(u"true", u"Error: Invalid index in CVxList::GetNth()");
    return nullptr;
  }
  CVxNode* node = m_first;
  for (unsigned int i = 0; i < index; ++i) node = node->m_next;
  return node;
}

// Null means either a bad index, which GetNth reports, or a stored null item.
void* CVxList::operator[](unsigned int index) const {
  CVxNode* node = GetNth(index);
  return node != nullptr ? node->m_data : nullptr;
}

// A node of another list gives null without a report. The node must still exist, since its m_list
// is read.
void* CVxList::GetData(CVxNode* node) const {
  if (node == nullptr || node->m_list != this) return nullptr;
  return node->m_data;
}

void CVxList::SetKeyType(EVxKeyType keyType) {
  // The type changes even after the report, and existing nodes keep the keys they have.
  if (m_count != 0) VX_REPORT(u"m_count != 0", nullptr);
  m_keyType = keyType;
}

namespace {
// The plain function itself travels as the context and must be cast back to exactly the type it
// had before the call.
int callPlainTest(void* context, void* item) { return reinterpret_cast<int (*)(void*)>(context)(item); }
int callPlainAction(void* context, void* item) {
  reinterpret_cast<int (*)(void*)>(context)(item);
  // Zero keeps firstThatWith walking, so ForEach reaches the last node whatever the action
  // returns.
  return 0;
}
int callPlainCompare(void* context, void* a, void* b) { return reinterpret_cast<int (*)(void*, void*)>(context)(a, b); }

struct SortContext {
  int (*compare)(void* context, void* a, void* b);
  void* context;
};
// qsort_r passes the addresses of array slots, so a and b point at the stored void* values; the
// comparison must dereference once to reach an item pointer.
int qsortTrampoline(const void* a, const void* b, void* context) {
  const auto* sort = static_cast<const SortContext*>(context);
  return sort->compare(sort->context, const_cast<void*>(a), const_cast<void*>(b));
}
}  // namespace

// The callback runs under the list's lock. It may call the list again from the same thread but
// must not delete the current node, which is read again after the call.
void* CVxList::firstThatWith(int (*test)(void* context, void* item), void* context, bool fromLast) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (CVxNode* node = fromLast ? m_last : m_first; node != nullptr;
       node = fromLast ? node->m_previous : node->m_next) {
    if (test(context, node->m_data) != 0) return node->m_data;
  }
  return nullptr;
}

void* CVxList::FirstThat(int (*test)(void*)) const {
  return firstThatWith(&callPlainTest, reinterpret_cast<void*>(test), false);
}

void* CVxList::LastThat(int (*test)(void*)) const {
  return firstThatWith(&callPlainTest, reinterpret_cast<void*>(test), true);
}

void CVxList::ForEach(int (*action)(void*)) const {
  firstThatWith(&callPlainAction, reinterpret_cast<void*>(action), false);
}

// Sorts a copy of the data pointers and writes them back from the front. Nodes and keys stay in
// place, so a node may hold another item afterwards. qsort_r does not promise to keep the order of
// equal items.
void CVxList::sortWith(int (*compare)(void* context, void* a, void* b), void* context) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_count < 2) return;
  std::vector<void*> items;
  items.reserve(m_count);
  for (const CVxNode* node = m_first; node != nullptr; node = node->m_next) items.push_back(node->m_data);
  SortContext sort{compare, context};
  qsort_r(items.data(), items.size(), sizeof(void*), &qsortTrampoline, &sort);
  std::size_t i = 0;
  for (CVxNode* node = m_first; node != nullptr; node = node->m_next) node->m_data = items[i++];
}

void CVxList::Sort(int (*compare)(void*, void*)) { sortWith(&callPlainCompare, reinterpret_cast<void*>(compare)); }
