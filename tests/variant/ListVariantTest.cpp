// List variants: append, insert, delete, clear, lookups by name and index,
// set-or-append and list equality.
#include "VariantTestSupport.h"

#include <string>

using namespace variant_test;
using qdr_test::DiagCapture;

namespace {

// List operations are run on null, scalar, list and struct nodes, and the tests check the returned
// value, the diagnostics and the tree left behind. The helper registers its struct type once,
// through a function static, and then builds a fresh instance with the members x and y; the type
// has to be registered before an instance can be made from its name. A struct node turns into a
// plain list only after EnableTypeChange. Captured messages pile up within a test, so they are
// cleared where a later check must not be met by an earlier message.
CVxVariant registeredPoint() {
  static const int registered = CVxVariant::RegisterRunType(
      CVxVariant::CreateStruct(u"TestListPoint", {CVxVariant(0, u"x"), CVxVariant(0, u"y")}));
  (void)registered;
  return CVxVariant(CVxVariantRunType("TestListPoint"), u"p");
}

}  // namespace

TEST(ListAppend, RulesByKindOfTheNode) {
  DiagCapture capture;
  CVxVariant empty;
  // A null node becomes a list without EnableTypeChange, unlike the scalar below. The returned
  // reference is the stored child, not the argument.
  CVxVariant& child = empty.Append(CVxVariant(1, u"a"));
  EXPECT_EQ(runType(empty), "CVxListVariant");
  EXPECT_EQ(empty.GetCount(), 1);
  EXPECT_EQ(&child, &empty[0]);

  CVxVariant scalar(1, u"i");
  // A refusal hands back the shared null variant, so the test compares addresses, not values.
  EXPECT_EQ(&scalar.Append(CVxVariant(2, u"b")), &CVxVariant::GetNullVariant());
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid variant type (vx_int32) for array operation."));
  EXPECT_EQ(runType(scalar), "vx_int32");

  scalar.EnableTypeChange(true);
  scalar.Append(CVxVariant(2, u"b"));
  EXPECT_EQ(runType(scalar), "CVxListVariant");
  // The scalar's own value is not kept as an item: the new list holds only the appended one.
  EXPECT_EQ(scalar.GetCount(), 1);

  CVxVariant point = registeredPoint();
  capture.clear();
  point.Append(CVxVariant(3, u"z"));
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid variant type (TestListPoint) for array operation."));
  point.EnableTypeChange(true);
  point.Append(CVxVariant(3, u"z"));
  EXPECT_EQ(runType(point), "CVxListVariant");
  // A struct, unlike a scalar, brings its contents along: x and y plus the new z.
  EXPECT_EQ(point.GetCount(), 3);
}

TEST(ListAppend, AppendingANodeToItselfCopiesIt) {
  CVxVariant tree = list(u"t", {CVxVariant(1, u"a")});
  // The node is both target and argument, so the copy must show it as it was before the append:
  // one child, not two.
  tree.Append(tree);
  ASSERT_EQ(tree.GetCount(), 2);
  EXPECT_EQ(tree[1].GetCount(), 1);
  // The argument is a reference into the tree that is being grown.
  tree.Append(tree[1][0]);
  EXPECT_EQ(tree.GetCount(), 3);
}

TEST(ListInsert, Positions) {
  DiagCapture capture;
  CVxVariant node = list(u"l", {CVxVariant(1, u"a"), CVxVariant(2, u"b")});
  EXPECT_EQ(node.Insert(CVxVariant(0, u"z"), 0).GetVx_int32(), 0);
  // After the first insert the count is 3, and an index equal to the count is allowed: it adds at
  // the end.
  node.Insert(CVxVariant(9, u"end"), 3);
  EXPECT_EQ(text(node[3].GetName()), "end");
  EXPECT_EQ(capture.assertionCount(), 0u);
  // Past the end (5 with four items) is refused silently, while a negative index is refused with
  // an assertion.
  EXPECT_EQ(&node.Insert(CVxVariant(9, u"x"), 5), &CVxVariant::GetNullVariant());
  EXPECT_EQ(capture.assertionCount(), 0u);
  EXPECT_EQ(&node.Insert(CVxVariant(9, u"x"), -1), &CVxVariant::GetNullVariant());
  EXPECT_TRUE(capture.containsCondition(u"iIdx < 0"));
  EXPECT_EQ(node.GetCount(), 4);
  EXPECT_EQ(text(node), "0 1 2 9");

  CVxVariant scalar(1, u"i");
  scalar.Insert(CVxVariant(9, u"x"), 0);
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid variant type for array operation."));
}

TEST(ListDelete, Rules) {
  DiagCapture capture;
  CVxVariant empty(CVxListVariant(), u"l");
  EXPECT_FALSE(empty.Delete(0));
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid index to delete!"));
  CVxVariant nothing;
  EXPECT_FALSE(nothing.Delete(0));
  EXPECT_TRUE(capture.containsMessage(u"Error: can't delete member in this runtype."));

  CVxVariant node = list(u"l", {CVxVariant(1, u"a"), CVxVariant(2, u"b"), CVxVariant(3, u"c")});
  // The items behind the deleted one move up, so the lookup by name must now find "c" at 1 instead
  // of 2.
  EXPECT_TRUE(node.Delete(1));
  EXPECT_EQ(text(node), "1 3");
  EXPECT_EQ(node.IndexOf(u"c"), 1);

  CVxVariant point = registeredPoint();
  point.EnableTypeChange(true);
  capture.clear();
  // Read as a signed 32-bit number this index is negative, which is the condition the assertion
  // reports.
  EXPECT_FALSE(point.Delete(0x80000000u));
  EXPECT_TRUE(capture.containsCondition(u"iIdx < 0"));
  EXPECT_EQ(runType(point), "TestListPoint");  // a refused delete leaves the struct alone
  // A valid delete takes a member from the struct, and what remains is a plain list.
  EXPECT_TRUE(point.Delete(0));
  EXPECT_EQ(runType(point), "CVxListVariant");
}

TEST(ListClear, Rules) {
  DiagCapture capture;
  CVxVariant point = registeredPoint();
  point.ClearList();
  EXPECT_TRUE(capture.containsMessage(u"Error: can't ClearList in this runtype."));
  EXPECT_EQ(point.GetCount(), 2);
  point.EnableTypeChange(true);
  point.ClearList();
  EXPECT_EQ(runType(point), "CVxListVariant");
  EXPECT_EQ(point.GetCount(), 0);

  CVxVariant node = list(u"l", {CVxVariant(1, u"a")});
  node.ClearList();
  EXPECT_EQ(node.GetCount(), 0);
  CVxVariant nothing;
  // Clearing a null node leaves it null; unlike Append, it doesn't make a list.
  nothing.ClearList();
  EXPECT_TRUE(nothing.IsNull());
}

TEST(ListLookup, IndexOfIndexAndCount) {
  DiagCapture capture;
  CVxVariant scalar(1, u"i");
  EXPECT_EQ(scalar.IndexOf(u"a"), -1);
  // -1 marks a node that can't hold items, as opposed to 0 for an empty list or struct.
  EXPECT_EQ(scalar.GetCount(), -1);
  EXPECT_EQ(CVxVariant().GetCount(), -1);
  // On a scalar the lookup by name fails silently, but the lookup by number below reports an
  // error.
  EXPECT_EQ(&scalar[u"a"], &CVxVariant::GetNullVariant());
  EXPECT_EQ(capture.assertionCount(), 0u);
  EXPECT_EQ(&scalar[0], &CVxVariant::GetNullVariant());
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid variant runtype for array operation."));
  EXPECT_EQ(scalar.IndexPtr(0), nullptr);

  CVxVariant node = list(u"l", {CVxVariant(1, u"k"), CVxVariant(2, u"k"), CVxVariant(3, u"m")});
  capture.clear();
  EXPECT_EQ(node.IndexOf(u"k"), 0);
  EXPECT_EQ(node.IndexOf(u"zz"), VX_E_NOTFOUND);
  EXPECT_EQ(node[u"m"].GetVx_int32(), 3);
  EXPECT_EQ(&node[5], &CVxVariant::GetNullVariant());
  EXPECT_EQ(&node[-1], &CVxVariant::GetNullVariant());
  // Cut to 32 bits this index would be 0 and reach the first item, so the range check has to see
  // the full value.
  EXPECT_EQ(&node[uint64_t{1} << 32], &CVxVariant::GetNullVariant());  // not item 0
  EXPECT_EQ(node[2u].GetVx_int32(), 3);
  EXPECT_EQ(node.IndexPtr(-1), nullptr);
  EXPECT_EQ(node.IndexPtr(1)->GetVx_int32(), 2);
  EXPECT_EQ(capture.assertionCount(), 0u);
  EXPECT_EQ(registeredPoint().GetCount(), 2);
  // Bare empty braces could also initialize a pointer; the spelled-out type selects the overload
  // that takes a list.
  EXPECT_EQ(CVxVariant::CreateStruct(u"none", std::initializer_list<CVxVariant>{}).GetCount(), 0);

  // Member compares type and value and ignores the name: the int 2 is found under "k", the double
  // 2.0 is not.
  EXPECT_TRUE(node.Member(CVxVariant(2, u"other")));
  EXPECT_FALSE(node.Member(CVxVariant(2.0, u"other")));
  EXPECT_FALSE(scalar.Member(CVxVariant(1, u"i")));
  EXPECT_TRUE(capture.containsMessage(u"Error: invalid variant type for array operation."));
}

TEST(ListLookup, LongListsStayCorrectThroughRenamesInsertsAndDeletes) {
  CVxVariant node(CVxListVariant(), u"l");
  for (int i = 0; i < 100; ++i) node.Append(CVxVariant(i, CVxStringW(u"n") + CVxStringW(std::to_string(i).c_str())));
  EXPECT_EQ(node.IndexOf(u"n42"), 42);
  // The child is renamed through its own reference, without a call on the list, and the name
  // lookup must still notice. Two items are now called "n42", and the first one wins.
  node[10].SetName(u"n42");
  EXPECT_EQ(node.IndexOf(u"n42"), 10);
  EXPECT_EQ(node.IndexOf(u"n10"), VX_E_NOTFOUND);
  node.Insert(CVxVariant(-1, u"n42"), 0);
  EXPECT_EQ(node.IndexOf(u"n42"), 0);
  node.Delete(0);
  node.Delete(0);
  // The insert moved the renamed item from 10 to 11, and the two deletes bring it to 9.
  EXPECT_EQ(node.IndexOf(u"n42"), 9);
  node.Append(CVxVariant(1, u"n42"));
  EXPECT_EQ(node.IndexOf(u"n42"), 9);
  node.Append(CVxVariant(1, u"fresh"));
  EXPECT_EQ(node.IndexOf(u"fresh"), node.GetCount() - 1);
  EXPECT_EQ(node[u"n99"].GetVx_int32(), 99);
  // After the deletes item i is the former i + 1, so this takes "n6". The emptied child keeps its
  // place in the list.
  CVxVariant taken(std::move(node[5]));
  EXPECT_EQ(node.IndexOf(u"n6"), VX_E_NOTFOUND);  // the moved-out child is named "no_name" now
  EXPECT_EQ(node.IndexOf(u"no_name"), 5);
}

TEST(ListSetOrAppend, Rules) {
  DiagCapture capture;
  CVxVariant node = list(u"l", {CVxVariant(1, u"n")});
  // The result is the position of the name, not a sign of success: it is 0 although the double was
  // refused and the old value stays.
  EXPECT_EQ(node.SetOrAppend(u"n", CVxVariant(1.5, u"v")), 0);
  EXPECT_TRUE(
      capture.containsMessage(u"Error: can't do assignment from type: double to: vx_int32, type change not enabled!"));
  EXPECT_EQ(node[0].GetVx_int32(), 1);
  EXPECT_EQ(node.SetOrAppend(u"n", CVxVariant(7, u"v")), 0);
  EXPECT_EQ(node[0].GetVx_int32(), 7);
  // VX_E_NOTFOUND here means that the name was new and the item was appended. It takes the name
  // passed in, not the value's own "v".
  EXPECT_EQ(node.SetOrAppend(u"w", CVxVariant(2, u"v")), VX_E_NOTFOUND);
  EXPECT_EQ(text(node[1].GetName()), "w");
  // The leading digit and the space are each replaced by an underscore.
  EXPECT_EQ(node.SetOrAppend(u"9 bad", CVxVariant(3, u"v")), VX_E_NOTFOUND);
  EXPECT_EQ(text(node[2].GetName()), "__bad");

  CVxVariant nothing;
  // A null node becomes a list and gains the item, yet the result is -1.
  EXPECT_EQ(nothing.SetOrAppend(u"a", CVxVariant(1, u"v")), -1);
  EXPECT_EQ(nothing.GetCount(), 1);
  EXPECT_EQ(text(nothing[0].GetName()), "a");

  CVxVariant grow(CVxListVariant(), u"g");
  // The first round appends 300 members and the second finds them again, so the count stays and
  // the values become 1.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 300; ++i)
      grow.SetOrAppend(CVxStringW(("k" + std::to_string(i)).c_str()), CVxVariant(round, u"v"));
  EXPECT_EQ(grow.GetCount(), 300);
  EXPECT_EQ(grow[u"k99"].GetVx_int32(), 1);
  // A name that is not XML-safe finds the member stored under its safe form.
  EXPECT_EQ(node.SetOrAppend(u"9 bad", CVxVariant(4, u"v")), 2);
  EXPECT_EQ(node.GetCount(), 3);
  EXPECT_EQ(node[2].GetVx_int32(), 4);
}

TEST(ListEquality, NamedItemsMatchByNameUnnamedByPosition) {
  // Equality is not symmetric with repeated names, so the order of a and b matters. Each named
  // item of a is compared with the first item of that name in b: {x=1, x=1} equals {x=1, x=2},
  // since both find x=1, but the other way round x=2 meets x=1 and fails. The lists' own names
  // don't count.
  struct Row {
    const char* what;
    CVxVariant a, b;
    bool equal;
  } rows[] = {
      {"reordered names", list(u"l", {CVxVariant(1, u"a"), CVxVariant(2, u"b")}),
       list(u"l", {CVxVariant(2, u"b"), CVxVariant(1, u"a")}), true},
      {"reordered unnamed", list(u"l", {CVxVariant(1, u""), CVxVariant(2, u"")}),
       list(u"l", {CVxVariant(2, u""), CVxVariant(1, u"")}), false},
      {"first of a name", list(u"l", {CVxVariant(1, u"x"), CVxVariant(1, u"x")}),
       list(u"l", {CVxVariant(1, u"x"), CVxVariant(2, u"x")}), true},
      {"first of a name reversed", list(u"l", {CVxVariant(1, u"x"), CVxVariant(2, u"x")}),
       list(u"l", {CVxVariant(1, u"x"), CVxVariant(1, u"x")}), false},
      {"counts", list(u"l", {CVxVariant(1, u"a")}), list(u"l", {CVxVariant(1, u"a"), CVxVariant(1, u"b")}), false},
      {"missing name", list(u"l", {CVxVariant(1, u"a")}), list(u"l", {CVxVariant(1, u"b")}), false},
      {"both empty", list(u"l", {}), list(u"m", {}), true},
      {"null items", list(u"l", {CVxVariant()}), list(u"l", {CVxVariant()}), true},
      {"null and value", list(u"l", {CVxVariant()}), list(u"l", {CVxVariant(0, u"")}), false},
      {"nested", list(u"l", {list(u"in", {CVxVariant(1, u"a")})}), list(u"l", {list(u"in", {CVxVariant(2, u"a")})}),
       false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.a == row.b, row.equal) << row.what;

  CVxVariant plain = list(u"p", {CVxVariant(0, u"x"), CVxVariant(0, u"y")});
  // The members are equal but the run types differ; comparing only the list parts below gives
  // true.
  EXPECT_FALSE(plain == registeredPoint());
  EXPECT_TRUE(plain.GetCVxListVariant() == registeredPoint().GetCVxListVariant());
}

TEST(ListEquality, LongListsMatchByNameInLinearTime) {
  CVxVariant a(CVxListVariant(), u"a");
  CVxVariant b(CVxListVariant(), u"b");
  // With b in reverse order, a plain search from the front would need about 200 million name
  // comparisons. No time is measured, so a slow search shows only as a long run.
  const int count = 20000;
  for (int i = 0; i < count; ++i)
    a.Append(CVxVariant(
        i, CVxStringW((u"k" + std::u16string(1, u'a' + i % 26)).c_str()) + CVxStringW(std::to_string(i).c_str())));
  for (int i = count; i-- > 0;)
    b.Append(CVxVariant(
        i, CVxStringW((u"k" + std::u16string(1, u'a' + i % 26)).c_str()) + CVxStringW(std::to_string(i).c_str())));
  EXPECT_TRUE(a == b);
  // The first item of b is the last one added, i = 0 excluded: it carries i = 19999 and keeps its
  // name, so it no longer matches the last item of a.
  b[0] = 1;
  EXPECT_FALSE(a == b);
}
