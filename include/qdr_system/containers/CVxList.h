// CVxList.h - doubly linked list of untyped item pointers with an optional
// integer or string key per node, and its typed face CVxList_specI<T>.
//
// What a caller must know:
// - The list never owns its items: it allocates and frees its nodes only.
// - Every list has its own recursive lock; the operations that walk or change
//   the chain hold it for their whole run. Callbacks and comparators run with
//   the lock held: they may use the same list from the same thread. The plain
//   accessors (GetFirst, GetLast, GetCount, GetKeyType) and the node's own
//   members do not lock.
// - Misuse (a key of the wrong type, a node of another list, a bad index) is
//   reported through DiagAssertW and the operation returns its neutral
//   result (null, false, -9 VX_E_NOTFOUND).
// - Copies of a list are deep in their nodes (same items, copied keys). A
//   copied node starts detached: it belongs to no list.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstdarg>
#include <mutex>

enum EVxKeyType { vxKEY_NONE = 0, vxKEY_INT = 1, vxKEY_STRING = 2 };

class QDR_API CVxList {
 public:
  class QDR_API CVxKey {
   public:
    CVxKey();                               // no key
    CVxKey(int value);                      // integer key
    CVxKey(const char16_t* value);          // string key (null: the empty string)
    CVxKey(const wchar_t* value) = delete;  // 32-bit text is not the library's wide text
    CVxKey(const CVxKey&) = default;
    CVxKey& operator=(const CVxKey&) = default;

    // False with an assertion when the types differ or the type is not a key
    // type (two unkeyed keys included); else compares the values (strings
    // ordinally).
    bool operator==(const CVxKey& value) const;
    // Copies the other's value; nothing (with an assertion) when the types differ.
    void SetKey(const CVxKey& value);
    EVxKeyType GetKeyType() const { return m_keyType; }
    int GetIntKey() const { return m_iKey; }
    const CVxStringW& GetStringKey() const { return m_wsKey; }

   private:
    EVxKeyType m_keyType;
    int m_iKey;
    CVxStringW m_wsKey;
  };

  class QDR_API CVxNode {
   public:
    // Links itself between `previous` and `next` (either may be null); the
    // caller keeps the list's fields (first, last, count) right.
    CVxNode(CVxList* list, CVxNode* previous, CVxNode* next, void* data, const CVxKey& key);
    // A copy carries the key and the item but starts detached: no list, no
    // neighbours.
    CVxNode(const CVxNode& other);
    // Takes the other's key and item; this node keeps its own place.
    CVxNode& operator=(const CVxNode& other);
    // A node still in a list detaches itself first.
    ~CVxNode();

    CVxNode* GetNext() const { return m_next; }
    CVxNode* GetPrevious() const { return m_previous; }
    CVxKey& GetNodeKey() { return m_key; }
    const CVxKey& GetNodeKey() const { return m_key; }
    void SetNodeKey(const CVxKey& key) { m_key.SetKey(key); }
    // The number of nodes before this one; VX_E_NOTFOUND (with an assertion)
    // for a node without list.
    int IndexOf() const;
    void* GetData() const { return m_data; }
    // The address of this node's item field: writing through it replaces the item.
    void** GetDataRef() const { return m_dataRef; }
    CVxList* GetList() const { return m_list; }

   private:
    friend class CVxList;
    CVxKey m_key;
    void* m_data;
    void** m_dataRef;  // the address of this node's own m_data
    CVxNode* m_next;
    CVxNode* m_previous;
    CVxList* m_list;
  };

  explicit CVxList(EVxKeyType keyType = vxKEY_NONE);
  // Unkeyed list of the n items in order.
  CVxList(unsigned int n, void** items);
  // Unkeyed list of the arguments (void*) up to the first null.
  CVxList(void* first, ...);
  CVxList(const CVxList& other);
  CVxList& operator=(const CVxList& other);
  // Frees every node, never the items.
  virtual ~CVxList();

  // Appends a node with that key, whatever the list's key type.
  CVxNode* Append(const CVxKey& key, void* item);
  // Unkeyed lists only (null with an assertion on a keyed list).
  CVxNode* Append(void* item);
  // Before `position`, or at the front when it is null; unkeyed lists only.
  CVxNode* Insert(CVxNode* position, void* item);
  // At the front.
  CVxNode* Insert(void* item);
  // At the index; the count appends. An index beyond the count asserts and
  // puts the item at the front.
  CVxNode* Insert(unsigned int index, void* item);
  CVxNode* Insert(int index, void* item) { return Insert(static_cast<unsigned int>(index), item); }
  // Unlinks the node (it keeps its old neighbour fields) and returns it; the
  // caller owns it then. Null with an assertion for null or another list's node.
  CVxNode* DetachNode(CVxNode* node);
  // Detaches and frees the node (not its item); false when it is not this list's.
  bool DeleteNode(CVxNode* node);
  // Frees every node (not the items).
  void Clear();
  // The first node whose key equals `key` (a key of another type asserts and
  // finds nothing), else null.
  CVxNode* Find(const CVxKey& key) const;
  // The first node holding the item, else null.
  CVxNode* Find(void* item) const;
  // Position of the first node holding the item; VX_E_NOTFOUND when none.
  int IndexOf(void* item) const;
  // Null with an assertion beyond the end.
  CVxNode* GetNth(unsigned int index) const;
  void* operator[](unsigned int index) const;
  // The item of a node of this list; null for null or another list's node.
  void* GetData(CVxNode* node) const;
  CVxNode* GetFirst() const { return m_first; }
  CVxNode* GetLast() const { return m_last; }
  unsigned int GetCount() const { return m_count; }
  EVxKeyType GetKeyType() const { return m_keyType; }
  // Sets the key type (a non-empty list reports an assertion first).
  void SetKeyType(EVxKeyType keyType);
  // The first (last) item for which the callback is not 0, else null.
  void* FirstThat(int (*test)(void*)) const;
  void* LastThat(int (*test)(void*)) const;
  // Calls the callback with every item in order; results are ignored.
  void ForEach(int (*action)(void*)) const;
  // Sorts the items (the nodes and their keys stay); the comparator receives
  // pointers to the item pointers. Not stable.
  void Sort(int (*compare)(void*, void*));

 protected:
  // The forms the typed face uses: the items of a variadic constructor, and
  // callbacks with a context pointer.
  void appendArguments(void* first, va_list more);
  void* firstThatWith(int (*test)(void* context, void* item), void* context, bool fromLast) const;
  void sortWith(int (*compare)(void* context, void* a, void* b), void* context);

 private:
  void set(const CVxList& other);
  CVxNode* appendNode(const CVxKey& key, void* item);
  CVxNode* insertBefore(CVxNode* position, void* item);
  void freeNodes();

  unsigned int m_count = 0;
  CVxNode* m_first = nullptr;
  CVxNode* m_last = nullptr;
  EVxKeyType m_keyType = vxKEY_NONE;
  mutable std::recursive_mutex m_lock;
};

// The typed face: the same list with T* in place of void*.
template <class T>
class CVxList_specI : public CVxList {
 public:
  using CVxNode = CVxList::CVxNode;
  using CVxKey = CVxList::CVxKey;

  explicit CVxList_specI(EVxKeyType keyType = vxKEY_NONE) : CVxList(keyType) {}
  CVxList_specI(unsigned int n, T** items) : CVxList(n, reinterpret_cast<void**>(items)) {}
  // The arguments (T*) up to the first null.
  CVxList_specI(T* first, ...) : CVxList(vxKEY_NONE) {
    va_list more;
    va_start(more, first);
    appendArguments(first, more);
    va_end(more);
  }
  CVxList_specI(const CVxList_specI& other) : CVxList(other) {}
  CVxList_specI& operator=(const CVxList_specI& other) {
    CVxList::operator=(other);
    return *this;
  }
  ~CVxList_specI() override = default;

  T* operator[](unsigned int index) const { return static_cast<T*>(CVxList::operator[](index)); }
  CVxNode* Append(const CVxKey& key, T* item) { return CVxList::Append(key, item); }
  CVxNode* Append(T* item) { return CVxList::Append(static_cast<void*>(item)); }
  void Clear() { CVxList::Clear(); }
  bool DeleteNode(CVxNode* node) { return CVxList::DeleteNode(node); }
  CVxNode* DetachNode(CVxNode* node) { return CVxList::DetachNode(node); }
  CVxNode* Find(const CVxKey& key) const { return CVxList::Find(key); }
  CVxNode* Find(T* item) const { return CVxList::Find(static_cast<void*>(item)); }
  T* FirstThat(int (*test)(T*)) const {
    return static_cast<T*>(firstThatWith(&callTest, reinterpret_cast<void*>(test), false));
  }
  T* LastThat(int (*test)(T*)) const {
    return static_cast<T*>(firstThatWith(&callTest, reinterpret_cast<void*>(test), true));
  }
  void ForEach(int (*action)(T*)) const { firstThatWith(&callAction, reinterpret_cast<void*>(action), false); }
  unsigned int GetCount() const { return CVxList::GetCount(); }
  T* GetData(CVxNode* node) const { return static_cast<T*>(CVxList::GetData(node)); }
  CVxNode* GetFirst() const { return CVxList::GetFirst(); }
  EVxKeyType GetKeyType() const { return CVxList::GetKeyType(); }
  CVxNode* GetLast() const { return CVxList::GetLast(); }
  CVxNode* GetNth(unsigned int index) const { return CVxList::GetNth(index); }
  int IndexOf(T* item) const { return CVxList::IndexOf(static_cast<void*>(item)); }
  CVxNode* Insert(unsigned int index, T* item) { return CVxList::Insert(index, static_cast<void*>(item)); }
  CVxNode* Insert(int index, T* item) { return CVxList::Insert(index, static_cast<void*>(item)); }
  CVxNode* Insert(CVxNode* position, T* item) { return CVxList::Insert(position, static_cast<void*>(item)); }
  CVxNode* Insert(T* item) { return CVxList::Insert(static_cast<void*>(item)); }
  void SetKeyType(EVxKeyType keyType) { CVxList::SetKeyType(keyType); }
  // The comparator receives pointers to the item pointers.
  void Sort(int (*compare)(T**, T**)) { sortWith(&callCompare, reinterpret_cast<void*>(compare)); }

 private:
  static int callTest(void* context, void* item) {
    return reinterpret_cast<int (*)(T*)>(context)(static_cast<T*>(item));
  }
  static int callAction(void* context, void* item) {
    reinterpret_cast<int (*)(T*)>(context)(static_cast<T*>(item));
    return 0;
  }
  static int callCompare(void* context, void* a, void* b) {
    return reinterpret_cast<int (*)(T**, T**)>(context)(static_cast<T**>(a), static_cast<T**>(b));
  }
};
