/*
 * Tests the pointer list CVxList: building and indexing, keyed lookup, misuse reports, node
 * lifetime, copying, sorting and the typed form CVxList_specI. The lists store addresses and not
 * copies of the data, so expectations compare pointers into the shared items array. After changes,
 * itemsOf() reads the order from front to back and expectConsistent() checks links, owner and
 * count. In the constructor calls that name the items one by one, a final nullptr ends the
 * arguments.
 */
#include "SelfAssign.h"
#include "qdr_system/containers/CVxList.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qdr_test::DiagCapture;

// Each value equals its index, so the order expected after sorting can be read from the
// subscripts. The tests only read the values.
int items[6] = {0, 1, 2, 3, 4, 5};

// Follows the forward links only. A wrong back link does not show here, which is why tests that
// change the chain also call expectConsistent().
std::vector<void*> itemsOf(const CVxList& list) {
  std::vector<void*> out;
  for (auto* node = list.GetFirst(); node != nullptr; node = node->GetNext()) out.push_back(node->GetData());
  return out;
}

// The chain is consistent both ways and with the count.
void expectConsistent(const CVxList& list) {
  // The walk checks each back link against the node just visited. At the end previous is the last
  // node reached, or null for an empty list, and must equal GetLast().
  unsigned int forward = 0;
  const CVxList::CVxNode* previous = nullptr;
  for (auto* node = list.GetFirst(); node != nullptr; node = node->GetNext(), ++forward) {
    EXPECT_EQ(node->GetPrevious(), previous);
    EXPECT_EQ(node->GetList(), &list);
    previous = node;
  }
  EXPECT_EQ(previous, list.GetLast());
  EXPECT_EQ(forward, list.GetCount());
}

TEST(List, ConstructionAppendInsert) {
  CVxList fromArgs(&items[1], &items[2], &items[3], nullptr);
  EXPECT_EQ(itemsOf(fromArgs), (std::vector<void*>{&items[1], &items[2], &items[3]}));
  // A null first argument already ends the arguments, so the list is empty. Append(nullptr) below
  // is different and adds a real entry.
  EXPECT_EQ(CVxList(static_cast<void*>(nullptr)).GetCount(), 0u);
  void* array[2] = {&items[4], &items[5]};
  CVxList fromArray(2, array);
  EXPECT_EQ(itemsOf(fromArray), (std::vector<void*>{&items[4], &items[5]}));

  // With items written by index, the list grows as 2; then 2, null; then 0, 2, null; then 0, 1, 2,
  // null; and the last insert at index 4, the count, puts 3 at the end.
  CVxList list;
  ASSERT_NE(list.Insert(0, &items[2]), nullptr);  // index 0 on an empty list appends
  list.Append(nullptr);                           // a null item is an item
  list.Insert(&items[0]);                         // at the front
  list.Insert(1, &items[1]);
  list.Insert(list.GetCount(), &items[3]);  // the count appends
  EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[0], &items[1], &items[2], nullptr, &items[3]}));
  expectConsistent(list);
  EXPECT_EQ(list.IndexOf(&items[2]), 2);
  EXPECT_EQ(list.IndexOf(&items[5]), VX_E_NOTFOUND);
  EXPECT_EQ(list.GetNth(3)->IndexOf(), 3);
  EXPECT_EQ(list[4], &items[3]);
  EXPECT_EQ(list.Find(&items[1]), list.GetNth(1));
  EXPECT_EQ(list.GetData(list.GetFirst()), &items[0]);
}

// A wrong call has to do two things: report an assertion with the exact condition and text, and
// return a neutral result without changing the lists.
TEST(List, MisuseIsReportedWithItsTexts) {
  CVxList list(&items[0], &items[1], &items[2], nullptr);
  CVxList other(&items[3], nullptr);
  CVxList keyed(vxKEY_STRING);
  struct Case {
    const char* name;
    std::u16string condition, message;
    std::function<bool()> call;  // true when the neutral result came back
  };
  // The rows share the three lists and run in this order. The Insert row needs keyed to be still
  // empty, and the Find row after it adds an item, so they cannot be swapped.
  const Case cases[] = {
      {"GetNth past the end", u"true", u"Error: Invalid index in CVxList::GetNth()",
       [&] { return list.GetNth(list.GetCount()) == nullptr && list[7] == nullptr; }},
      {"DeleteNode of another list", u"node->m_list != this", u"Error: Detaching node which is not from this list.",
       [&] { return !list.DeleteNode(other.GetFirst()) && other.GetCount() == 1 && list.GetCount() == 3; }},
      {"DetachNode of null", u"!node", u"Error: Detaching NULL CVxNode.",
       [&] { return list.DetachNode(nullptr) == nullptr; }},
      {"Insert before another list's node", u"position && position->m_list != this",
       u"Error: Can't insert before a node from another list.",
       [&] { return list.Insert(other.GetFirst(), &items[4]) == nullptr && list.GetCount() == 3; }},
      {"Append without key on a keyed list", u"m_keyType != vxKEY_NONE", u"Error: Need a key for the object to append!",
       [&] { return keyed.Append(&items[0]) == nullptr; }},
      {"Insert on a keyed list", u"m_keyType != vxKEY_NONE", u"Error: Need a key for the object to insert.",
       [&] { return keyed.Insert(&items[0]) == nullptr && keyed.GetCount() == 0; }},
      {"Find with a key of another type", u"m_keyType != key.GetKeyType()",
       u"Error: This list is not keyed on the type of this key.",
       [&] {
         // This append is valid, because the string key matches the type of the list. Only the
         // lookup with the integer key 1 is reported.
         keyed.Append(CVxList::CVxKey(u"a"), &items[0]);
         return keyed.Find(CVxList::CVxKey(1)) == nullptr;
       }},
      {"key type mismatch", u"m_keyType != value.m_keyType", u"Error: Key type mismatch.",
       [&] { return !(CVxList::CVxKey(1) == CVxList::CVxKey(u"1")); }},
      {"two unkeyed keys", u"true", u"Error: Bad key type.", [&] { return !(CVxList::CVxKey() == CVxList::CVxKey()); }},
      {"index of a detached node", u"!m_list", u"Node doesn't belong to a list in IndexOf()",
       [&] {
         // A copied node belongs to no list, even though its source does, so it has no index.
         CVxList::CVxNode copy(*list.GetFirst());
         return copy.IndexOf() == VX_E_NOTFOUND;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row, so the first assertion recorded belongs to this call.
    DiagCapture capture;
    EXPECT_TRUE(c.call());
    // At least one and not exactly one, since a row may misuse the list twice: the first calls
    // both GetNth() and the index operator out of range.
    ASSERT_GE(capture.assertionCount(), 1u);
    const auto first = capture.assertions().front();
    EXPECT_EQ(first.condition, c.condition);
    EXPECT_EQ(first.message, c.message);
  }
  expectConsistent(list);
  expectConsistent(other);
}

TEST(List, KeysFindAndSetKeyType) {
  CVxList list(vxKEY_INT);
  list.Append(CVxList::CVxKey(7), &items[0]);
  list.Append(CVxList::CVxKey(9), &items[1]);
  EXPECT_EQ(list.Find(CVxList::CVxKey(9))->GetData(), &items[1]);
  EXPECT_EQ(list.Find(CVxList::CVxKey(8)), nullptr);
  // Changes the key in place from 7 to 8, so the lookup of 8 that just failed now finds the first
  // item.
  list.GetFirst()->SetNodeKey(CVxList::CVxKey(8));
  EXPECT_EQ(list.Find(CVxList::CVxKey(8))->GetData(), &items[0]);

  CVxList names(vxKEY_STRING);
  names.Append(CVxList::CVxKey(u"Alpha"), &items[2]);
  EXPECT_NE(names.Find(CVxList::CVxKey(u"Alpha")), nullptr);
  EXPECT_EQ(names.Find(CVxList::CVxKey(u"alpha")), nullptr);  // ordinal

  DiagCapture capture;
  // The list still holds two nodes, which is reported, but the new key type is taken all the same.
  list.SetKeyType(vxKEY_STRING);
  EXPECT_EQ(list.GetKeyType(), vxKEY_STRING);
  ASSERT_EQ(capture.assertionCount(), 1u);
  EXPECT_EQ(capture.assertions()[0].condition, u"m_count != 0");
}

TEST(List, DetachDeleteClearAndNodeCopies) {
  CVxList list(&items[0], &items[1], &items[2], nullptr);
  CVxList::CVxNode* middle = list.GetNth(1);
  CVxList::CVxNode* next = middle->GetNext();
  // Detaching hands the node over to the caller without freeing it, so the test has to delete it
  // itself.
  ASSERT_EQ(list.DetachNode(middle), middle);
  EXPECT_EQ(middle->GetList(), nullptr);
  EXPECT_EQ(middle->GetNext(), next);  // keeps its old neighbour fields
  expectConsistent(list);
  delete middle;  // detached: its destructor leaves the list alone
  EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[0], &items[2]}));

  {
    CVxList::CVxNode copy(*list.GetFirst());
    EXPECT_EQ(copy.GetList(), nullptr);
    EXPECT_EQ(copy.GetNext(), nullptr);
    EXPECT_EQ(copy.GetData(), &items[0]);
  }  // destroying the copy leaves the original's list untouched
  expectConsistent(list);
  EXPECT_EQ(list.GetCount(), 2u);

  // A node deleted directly unlinks itself.
  delete list.GetLast();
  EXPECT_EQ(itemsOf(list), (std::vector<void*>{&items[0]}));
  EXPECT_TRUE(list.DeleteNode(list.GetFirst()));
  expectConsistent(list);

  CVxList full(&items[0], &items[1], nullptr);
  full.Clear();
  EXPECT_EQ(full.GetCount(), 0u);
  EXPECT_EQ(full.GetFirst(), nullptr);
  EXPECT_EQ(full.GetLast(), nullptr);
  // Clear() frees the nodes but not what they point to. The items are a static array, so the list
  // must never delete its data.
  EXPECT_EQ(items[1], 1);
}

TEST(List, CopyAssignKeepNodesOwnAndKeys) {
  CVxList list(vxKEY_INT);
  list.Append(CVxList::CVxKey(1), &items[1]);
  list.Append(CVxList::CVxKey(2), &items[2]);
  CVxList copy(list);
  EXPECT_EQ(copy.GetKeyType(), vxKEY_INT);
  EXPECT_EQ(itemsOf(copy), itemsOf(list));
  // The copy has nodes of its own that point to the same items, so the two lists can be changed
  // and destroyed separately.
  EXPECT_NE(copy.GetFirst(), list.GetFirst());
  EXPECT_EQ(copy.Find(CVxList::CVxKey(2))->GetData(), &items[2]);
  expectConsistent(copy);

  // Starts unkeyed and with another item, so the assignment has to drop old content as well as
  // copy the new.
  CVxList assigned(&items[5], nullptr);
  assigned = list;
  EXPECT_EQ(itemsOf(assigned), itemsOf(list));
  // Assigning a list to itself must not clear the nodes before they are read.
  qdr_test::assignToItself(assigned);
  EXPECT_EQ(itemsOf(assigned), itemsOf(list));
  expectConsistent(assigned);
}

// Sort() passes the addresses of the stored pointers, as qsort does, hence the double dereference.
// The two comparisons give -1, 0 or 1 without the overflow a subtraction could have: for 3 and 1
// the result is 1 - 0 = 1.
int byValue(void* a, void* b) {
  const int x = **static_cast<int**>(a), y = **static_cast<int**>(b);
  return (x > y) - (x < y);
}
int isOdd(void* item) { return *static_cast<int*>(item) % 2; }
int visited = 0;
// Returns a nonzero value from the first call on. The expected count of 4 therefore also shows
// that ForEach() does not stop at a nonzero result, as FirstThat() does.
int countVisit(void*) { return ++visited; }

TEST(List, SortAndCallbacks) {
  CVxList empty;
  empty.Sort(&byValue);
  CVxList one(&items[3], nullptr);
  one.Sort(&byValue);
  EXPECT_EQ(one[0], &items[3]);

  CVxList keyed(vxKEY_INT);
  keyed.Append(CVxList::CVxKey(30), &items[3]);
  keyed.Append(CVxList::CVxKey(10), &items[1]);
  keyed.Append(CVxList::CVxKey(20), &items[2]);
  // Sorting moves the data between the nodes and leaves nodes and keys where they are. The first
  // node keeps key 30 but now holds item 1 instead of item 3, so after a sort a key no longer
  // leads to the item it was added with.
  CVxList::CVxNode* firstNode = keyed.GetFirst();
  keyed.Sort(&byValue);
  EXPECT_EQ(itemsOf(keyed), (std::vector<void*>{&items[1], &items[2], &items[3]}));
  EXPECT_EQ(keyed.GetFirst(), firstNode);                     // nodes stay
  EXPECT_EQ(keyed.GetFirst()->GetNodeKey().GetIntKey(), 30);  // and their keys

  CVxList list(&items[2], &items[3], &items[4], &items[5], nullptr);
  EXPECT_EQ(list.FirstThat(&isOdd), &items[3]);
  // The search runs from the back, so it finds 5, while FirstThat() stops at 3.
  EXPECT_EQ(list.LastThat(&isOdd), &items[5]);
  visited = 0;
  list.ForEach(&countVisit);
  EXPECT_EQ(visited, 4);
}

// The typed comparator also receives pointers to the stored pointers. Plain subtraction is enough
// for the small values 3, 1 and 4 used here.
int lessInt(int** a, int** b) { return **a - **b; }
int isFour(int* item) { return *item == 4; }

TEST(List, TypedFace) {
  int a = 3, b = 1, c = 4;
  CVxList_specI<int> list(&a, &b, &c, nullptr);
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.FirstThat(&isFour), &c);
  list.Sort(&lessInt);
  EXPECT_EQ(*list[0], 1);
  EXPECT_EQ(*list[2], 4);
  EXPECT_EQ(list.IndexOf(&c), 2);
  EXPECT_EQ(list.GetData(list.GetLast()), &c);
  CVxList_specI<int> copy(list);
  EXPECT_EQ(copy[1], list[1]);
}

}  // namespace
