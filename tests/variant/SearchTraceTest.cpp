// The four searches and the trace text.
#include "VariantTestSupport.h"

#include <string>

using namespace variant_test;
using qdr_test::DiagCapture;

namespace {

// root
// ├─ first  ─ inner ─ x (=1)        (x at depth 3 through the first child)
// │          └ y (=5)               (y at depth 2 under the first child)
// └─ second ─ x (=2), y (=6)        (x and y at depth 2 under the second child)
CVxVariant sampleTree() {
  // Each name that occurs twice carries two different values, so the value read back tells which
  // node a search reached: x is 1 or 2, y is 5 or 6.
  return list(u"root", {list(u"first", {list(u"inner", {CVxVariant(1, u"x")}), CVxVariant(5, u"y")}),
                        list(u"second", {CVxVariant(2, u"x"), CVxVariant(6, u"y")})});
}

}  // namespace

// Search takes a list of names ended by nullptr. It tests the start node itself, then goes down
// level by level, and each further name is searched from the node the previous one found.
TEST(VariantSearch, BreadthFirstFindsTheShallowestFirstMatch) {
  CVxVariant tree = sampleTree();
  EXPECT_EQ(tree.Search(u"root", nullptr), &tree);
  EXPECT_EQ(tree.Search(u"x", nullptr)->GetVx_int32(), 2);  // shallower than the one through "first"
  EXPECT_EQ(tree.Search(u"y", nullptr)->GetVx_int32(), 5);  // same depth: the first child's wins
  // The second search starts at "first", so the shallower x (=2) under "second" is out of reach.
  EXPECT_EQ(tree.Search(u"first", u"x", nullptr)->GetVx_int32(), 1);
  EXPECT_EQ(tree.Search(u"inner", u"y", nullptr), nullptr);  // only at or below the "inner" found
  // The repeated name matches again because a search tests its own start node: "second" finds
  // itself, then y below it gives 6.
  EXPECT_EQ(tree.Search(u"second", u"second", u"y", nullptr)->GetVx_int32(), 6);
  // Without a name there is no match, not even the start node.
  EXPECT_EQ(tree.Search(nullptr), nullptr);
  EXPECT_EQ(tree.Search(u"X", nullptr), nullptr);
  EXPECT_EQ(tree.Search(u"a b", nullptr), nullptr);
  const CVxVariant& constTree = tree;
  EXPECT_EQ(constTree.Search(u"inner", nullptr), tree.Search(u"inner", nullptr));
}

// SearchFixed matches each name against the direct children of the node reached so far, so one
// name moves down exactly one level.
TEST(VariantSearch, PathAndOneLevel) {
  CVxVariant tree = sampleTree();
  EXPECT_EQ(tree.SearchFixed(u"first", u"inner", u"x", nullptr)->GetVx_int32(), 1);
  // Both x nodes lie deeper than the children of root, and the path search does not look past that
  // level.
  EXPECT_EQ(tree.SearchFixed(u"x", nullptr), nullptr);
  EXPECT_EQ(tree.SearchFixed(nullptr), nullptr);
  EXPECT_EQ(tree.SearchFixed(u"root", u"first", nullptr), nullptr);     // the node itself is never tested
  EXPECT_EQ(tree.SearchFixed(u"first", u"y", u"z", nullptr), nullptr);  // a scalar has no children
  CVxVariant twice = list(u"l", {CVxVariant(1, u"k"), CVxVariant(2, u"k")});
  // With duplicate names the earlier child in list order wins.
  EXPECT_EQ(twice.SearchFixedOneLevel(u"k")->GetVx_int32(), 1);
  EXPECT_EQ(twice.SearchFixedOneLevel(nullptr), nullptr);
  EXPECT_EQ(CVxVariant(1, u"i").SearchFixedOneLevel(u"k"), nullptr);
}

TEST(VariantSearch, PredicateDepthFirstNeverTestsTheStart) {
  CVxVariant tree = sampleTree();
  std::string visited;
  // The log shows both the order and the stop: once the predicate accepts "inner", its child x and
  // the siblings after it are no longer visited.
  CVxVariant* found = tree.SearchRecursive([&](const CVxVariant* node) {
    visited += text(node->GetName()) + " ";
    return node->GetName() == u"inner";
  });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(text(found->GetName()), "inner");
  EXPECT_EQ(visited, "first inner ");
  EXPECT_EQ(tree.SearchRecursive([](const CVxVariant* node) { return node->GetName() == u"root"; }), nullptr);
  visited.clear();
  // A predicate that accepts nothing forces the full walk, with each node before its children and
  // the children in list order.
  tree.SearchRecursive([&](const CVxVariant* node) {
    visited += text(node->GetName()) + " ";
    return false;
  });
  EXPECT_EQ(visited, "first inner x y second x y ");
  // A null predicate becomes an empty std::function, which throws as soon as it is called on the
  // first child.
  EXPECT_THROW(tree.SearchRecursive(nullptr), std::bad_function_call);
  // The predicate may itself use lists (no lock is held while it runs).
  EXPECT_NE(tree.SearchRecursive([](const CVxVariant* node) { return node->GetCount() == 1; }), nullptr);
}

TEST(VariantTrace, TextLayout) {
  CVxStringW out;
  CVxVariant::Trace(out, CVxVariant());
  EXPECT_EQ(text(out), "<variant version=\"1.0\">\r\n<no_name runtype=\"unknown\" value=\"\"/>\r\n</variant>\r\n");

  // One child for each layout case: two scalars, a nested list that adds one space of indent, and
  // an empty list, which still gets an opening and a closing tag instead of a value attribute.
  CVxVariant tree = list(u"L", {CVxVariant(1, u"a"), CVxVariant(u"x<y", u"s"), list(u"in", {CVxVariant(0.5, u"d")}),
                                CVxVariant(CVxListVariant(), u"e")});
  // The string still holds the previous trace; the exact comparison below passes only if Trace
  // replaces that text and does not append to it.
  CVxVariant::Trace(out, tree);
  EXPECT_EQ(text(out),
            "<variant version=\"1.0\">\r\n"
            "<L runtype=\"CVxListVariant\">\r\n"
            " <a runtype=\"vx_int32\" value=\"1\"/>\r\n"
            " <s runtype=\"CVxStringW\" value=\"x<y\"/>\r\n"
            " <in runtype=\"CVxListVariant\">\r\n"
            "  <d runtype=\"double\" value=\"0.500000000000000\"/>\r\n"
            " </in>\r\n"
            " <e runtype=\"CVxListVariant\">\r\n"
            " </e>\r\n"
            "</L>\r\n"
            "</variant>\r\n");

  // The struct is registered before a node is built from its name. The trace then shows that name
  // as the run type where a plain list shows CVxListVariant.
  CVxVariant::RegisterRunType(CVxVariant::CreateStruct(u"TestTracePoint", {CVxVariant(0, u"x")}));
  CVxVariant::Trace(out, CVxVariant(CVxVariantRunType("TestTracePoint"), u"p"));
  EXPECT_NE(text(out).find("<p runtype=\"TestTracePoint\">"), std::string::npos);
  // An empty byte array has no text form, yet the trace keeps the value attribute and leaves it
  // empty.
  CVxVariant::Trace(out, CVxVariant(CVxByteArray(), u"b"));
  EXPECT_NE(text(out).find("<b runtype=\"CVxByteArray\" value=\"\"/>"), std::string::npos);
}

TEST(VariantTrace, ToDiagnosticsLineByLine) {
  // The capture must exist before Trace runs, since this overload has no output string and its
  // lines go to the diagnostics.
  DiagCapture capture;
  // The value "%d" would be mangled if a line were used as a format string; it has to arrive
  // unchanged.
  CVxVariant::Trace(list(u"L", {CVxVariant(u"%d", u"s")}));
  const auto lines = capture.traces();
  // Header, list start, one child, list end and footer make five messages. The check is fatal
  // because the lines below index up to 4.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(qdr_test::toUtf8(lines[0].message), "<variant version=\"1.0\">\r\n");
  EXPECT_EQ(qdr_test::toUtf8(lines[2].message), " <s runtype=\"CVxStringW\" value=\"%d\"/>\r\n");
  EXPECT_EQ(qdr_test::toUtf8(lines[4].message), "</variant>\r\n");
  EXPECT_EQ(capture.assertionCount(), 0u);
}
