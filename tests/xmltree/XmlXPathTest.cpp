// XmlXPathTest.cpp - the XPath subset: the path table with result codes,
// selections and trace messages, node values, and the node set's codes.
#include "XmlTreeTestSupport.h"

#include "qdr_system/xmltree/CVxXMLNodeSet.h"

#include <gtest/gtest.h>

using namespace xmltree_test;

namespace {

// Written without white space between the tags, so the only text directly under an "a" is the one
// in a2. That "a" mixes elements, text and a comment to show what a step counts, a3 has no k and a
// bracket inside a value, and p:a must not answer to the plain name a.
constexpr char16_t kDocument[] =
    u"<r>"
    u"<a id='a1' k='x'><b id='b1'>one</b><b id='b2'/></a>"
    u"<a id='a2' k='y'><b id='b3'/>text<!--c--><b id='b4'/></a>"
    u"<a id='a3' t='a]b'/>"
    u"<p:a xmlns:p='urn:p' id='pa'/>"
    u"</r>";

// An element by its id (the root by its name), a text as #text, a comment as !text.
std::u16string label(const CVxXMLNode* node) {
  if (!node) return u"null";
  CVxStringW id;
  switch (node->NodeType()) {
    case CVxXMLNodeText: return u"#" + std::u16string(node->Text().GetView());
    case CVxXMLNodeComment: {
      // GetValue can't be called on a const node, hence the cast; it is used here only to get the
      // comment's written form.
      CVxStringW out;
      const_cast<CVxXMLNode*>(node)->GetValue(out, false, false);
      return u"!" + std::u16string(out.GetView());
    }
    case CVxXMLNodeDocument: return u"doc";
    default:
      // The root has no id, so it falls through to its tag name and appears as "r".
      if (node->GetAttr(u"id", id) == VX_OK) return std::u16string(id.GetView());
      return std::u16string(node->TagName().GetView());
  }
}

std::u16string labels(const CVxXMLNodeSet& set) {
  std::u16string text;
  // The set reports an unsigned size but is indexed with an int. An empty set gives an empty
  // string.
  for (unsigned i = 0; i < set.size(); ++i) text += (i ? u" " : u"") + label(set[static_cast<int>(i)]);
  return text;
}

class XmlXPath : public ::testing::Test {
 protected:
  // Each test gets a freshly parsed tree. If the parse fails, the fatal assertion keeps the test
  // body from running.
  void SetUp() override { ASSERT_EQ(parse(tree, kDocument), VX_OK); }
  CVxXMLTree tree;
};

TEST_F(XmlXPath, PathTable) {
  struct Case {
    const char16_t* path;
    int result;
    const char16_t* selected;  // labels in order; ignored on failure
    const char16_t* message;   // a trace line that must appear (empty: none at all)
    int messages = -1;         // how many trace lines, when it matters
  };
  // Filters apply from left to right and positions count per parent, so b[2] gives b2 and b4. A
  // missing attribute compares as empty: [@k!='x'] also selects a3, which has no k. A filter of
  // unknown form, even one with blanks around the equals sign, is traced and then ignored, so all
  // of a1 a2 a3 remain. A position too large for 32 bits selects nothing. Broken syntax fails the
  // whole call.
  const Case cases[] = {
      {u"r/a", VX_OK, u"a1 a2 a3", u""},
      {u"/r/a", VX_OK, u"a1 a2 a3", u""},
      {u" r / a ", VX_OK, u"a1 a2 a3", u""},
      {u"r/a/b", VX_OK, u"b1 b2 b3 b4", u""},
      {u"r/a/b[2]", VX_OK, u"b2 b4", u""},
      {u"r/a/b[3]", VX_OK, u"", u""},
      {u"r/a[1]/b", VX_OK, u"b1 b2", u""},
      {u"r/a[ 2]", VX_OK, u"a2", u""},
      {u"r/a[2]junk-free", VX_E_BADARG, u"", u"Invalid token j"},
      {u"r/a[99999999999]", VX_OK, u"", u""},
      {u"r/a[@k]", VX_OK, u"a1 a2", u""},
      {u"r/a[@k='x']", VX_OK, u"a1", u""},
      {u"r/a[@k=\"x\"]", VX_OK, u"a1", u""},
      {u"r/a[@k!='x']", VX_OK, u"a2 a3", u""},
      {u"r/a[@k='']", VX_OK, u"a3", u""},
      {u"r/a[@k=]", VX_OK, u"a3", u""},
      {u"r/a[@k!=]", VX_OK, u"a1 a2", u""},
      {u"r/a[@t=][@k!='']", VX_OK, u"a1 a2", u""},
      {u"r/a[@t='a]b']", VX_OK, u"a3", u""},
      {u"r/a[@k='x'][1]", VX_OK, u"a1", u""},
      {u"r/a[2][@k]", VX_OK, u"a2", u""},
      {u"r/a[@k][2]", VX_OK, u"a2", u""},
      {u"r/a/b[1][@id='b3']", VX_OK, u"b3", u""},
      {u"r/a/*[3]", VX_OK, u"!<!--c-->", u""},
      {u"r/a[@k = 'x']", VX_OK, u"a1 a2 a3", u"xpath filter @k = 'x' not implemented", 2},
      {u"r/a[@k=x]", VX_OK, u"a1 a2 a3", u"xpath filter @k=x not implemented", 2},
      {u"r/a[@k!]", VX_OK, u"a1 a2 a3", u"xpath filter @k! not implemented", 1},
      {u"r/a[@k'x']", VX_OK, u"a1 a2 a3", u"xpath filter @k'x' not implemented", 1},
      {u"r/a[0]", VX_OK, u"a1 a2 a3", u"xpath filter 0 not implemented", 1},
      {u"r/a[x]", VX_OK, u"a1 a2 a3", u"xpath filter x not implemented", 1},
      {u"r/a[+2]", VX_OK, u"a1 a2 a3", u"xpath filter +2 not implemented", 1},
      {u"child::r/child::a", VX_OK, u"a1 a2 a3", u""},
      {u"r/parent::a", VX_E_NOTSUPPORTED, u"", u"Just child axis supported"},
      {u"r/foo::a", VX_E_BADARG, u"", u"Unknown axis foo"},
      {u"r//b", VX_E_NOTSUPPORTED, u"", u""},
      {u"//b", VX_E_NOTSUPPORTED, u"", u""},
      {u"r///b", VX_E_BADARG, u"", u""},
      {u"", VX_E_BADARG, u"", u""},
      {u"r/", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/a[]", VX_E_BADARG, u"", u"Empty filter not allowed."},
      {u"r/a[1]x", VX_E_BADARG, u"", u"Invalid token x"},
      {u"r/a[1", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/a[@k='x]", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/p:a", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/.[1]", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/..[1]", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/ /a", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/a/@id", VX_E_BADARG, u"", u"ProcessXPath - Invalid parameters for xpath ending with attribute."},
      {u"r/@i(d", VX_E_BADARG, u"", u"Invalid xpath expresion."},
      {u"r/a/text()", VX_OK, u"b1 b2 b3 #text !<!--c--> b4", u""},
      {u"r/a/node()", VX_OK, u"b1 b2 b3 #text !<!--c--> b4", u""},
      {u"r/a/processing-instruction()", VX_OK, u"b1 b2 b3 #text !<!--c--> b4", u""},
      {u"r/a/processinginstruction-instruction()", VX_OK, u"b1 b2 b3 #text !<!--c--> b4", u""},
      {u"r/*", VX_OK, u"a1 a2 a3 pa", u""},
      {u"r/a/..", VX_OK, u"r", u""},
      {u"r/a/b/../..", VX_OK, u"r", u""},
      {u"r/a/b/../b[2]", VX_OK, u"b2 b4", u""},
      {u"r/a/.", VX_OK, u"a1 a2 a3", u""},
      {u"r/./a", VX_OK, u"a1 a2 a3", u""},
      {u".", VX_OK, u"doc", u""},
      {u"..", VX_OK, u"", u""},
  };
  for (const Case& c : cases) {
    const std::string path = qdr_test::toUtf8(c.path);
    // Created anew for each path and before the call, so it holds only the messages of that path.
    qdr_test::DiagCapture capture;
    CVxXMLNodeSet set;
    set.AddItem(&tree);  // replaced on success, kept on failure
    EXPECT_EQ(tree.XPathGetNodeSet(c.path, set), c.result) << path;
    if (c.result == VX_OK) {
      EXPECT_EQ(labels(set), std::u16string(c.selected)) << path;
    } else {
      EXPECT_EQ(labels(set), u"doc") << path;
    }
    // An empty message demands silence, for failures too: r//b is refused with a code but without
    // a trace line.
    if (c.message[0] == 0) {
      EXPECT_TRUE(capture.empty()) << path;
    } else {
      EXPECT_TRUE(capture.containsMessage(c.message)) << path;
    }
    if (c.messages >= 0) {
      EXPECT_EQ(capture.traceCount(), static_cast<std::size_t>(c.messages)) << path;
    }
  }
}

TEST_F(XmlXPath, LeadingSlashStaysOnAnInnerNode) {
  // The slash doesn't lead back to the document: /b asked of a2 gives a2's own children b3 and b4.
  CVxXMLNode* second = tree.XPathGetNode(u"r/a[2]");
  ASSERT_NE(second, nullptr);
  CVxXMLNodeSet set;
  EXPECT_EQ(second->XPathGetNodeSet(u"/b", set), VX_OK);
  EXPECT_EQ(labels(set), u"b3 b4");

  // The set now holds b3 b4 a2. A lone slash adds to it, unlike the other successful paths, which
  // replace what the set held.
  set.AddItem(second);
  EXPECT_EQ(second->XPathGetNodeSet(u"/", set), VX_OK);
  EXPECT_EQ(labels(set), u"b3 b4 a2 doc") << "the topmost ancestor is appended";
  // A path that matches nothing and one that is refused both give null, so the caller can't tell
  // them apart here.
  EXPECT_EQ(tree.XPathGetNode(u"r/a[9]"), nullptr);
  EXPECT_EQ(tree.XPathGetNode(u"r//a"), nullptr);
}

TEST_F(XmlXPath, NodeValues) {
  struct Case {
    const char16_t* path;
    bool takeFirst;
    int result;
    const char16_t* value;  // "=" : unchanged
  };
  // VX_OK doesn't mean that a value was found: with no matching node, or without the attribute,
  // the output stays as it was. Several matches are an error unless the first is asked for. A path
  // that ends in an element gives its text, so r/a[1] yields "one" from its child b1.
  const Case cases[] = {
      {u"r/a[@k='x']/@id", false, VX_OK, u"a1"},
      {u"r/a/@id", false, VX_E_XPATHNOTUNIQUE, u"="},
      {u"r/a/@id", true, VX_OK, u"a1"},
      {u"r/a/@ id ", true, VX_OK, u"a1"},
      {u"r/a[3]/@k", false, VX_OK, u"="},
      {u"r/a[1]", false, VX_OK, u"one"},
      {u"r/a", true, VX_OK, u"one"},
      {u"r/zz", false, VX_OK, u"="},
      {u"r//a", true, VX_E_NOTSUPPORTED, u"="},
      {u"r/a/@", true, VX_OK, u"="},
  };
  for (const Case& c : cases) {
    // Starts from a mark that no node holds, so an untouched output can be told from one that was
    // set to empty.
    CVxStringW value(u"=");
    EXPECT_EQ(tree.XPathGetNodeValue(c.path, value, c.takeFirst), c.result) << qdr_test::toUtf8(c.path);
    EXPECT_EQ(value.GetView(), std::u16string_view(c.value)) << qdr_test::toUtf8(c.path);
  }
  CVxStringW id;
  // A path of just an attribute reads it from the node the call is made on.
  EXPECT_EQ(tree.XPathGetNode(u"r/a[2]")->XPathGetNodeValue(u"@id", id, false), VX_OK);
  EXPECT_EQ(id.GetView(), u"a2");
}

// A step over many children of one element, with a positional filter and an
// attribute filter, stays linear (a quadratic one would take minutes here).
TEST(XmlXPathScale, ManyChildrenOfOneElement) {
  CVxXMLTree tree;
  CVxXMLNode* root = tree.AddChild(CVxXMLNodeElement, u"r");
  // Counting starts at 0, so the first child is "even" and exactly 50000 are "odd".
  for (int i = 0; i < 100000; ++i) root->AddChild(CVxXMLNodeElement, u"c")->SetAttr(u"n", i % 2 ? u"odd" : u"even");
  CVxXMLNodeSet set;
  EXPECT_EQ(tree.XPathGetNodeSet(u"r/c[@n='odd']", set), VX_OK);
  EXPECT_EQ(set.size(), 50000u);
  // Positions start at 1, so this is the last child. The same set is passed again and must shrink
  // from 50000 entries to one.
  EXPECT_EQ(tree.XPathGetNodeSet(u"r/c[100000]", set), VX_OK);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], root->XPathGetNode(u"/c[100000]"));
  // All 100000 children lead to the same parent, which may be listed only once.
  EXPECT_EQ(tree.XPathGetNodeSet(u"r/c/..", set), VX_OK);
  EXPECT_EQ(set.size(), 1u);
}

TEST(XmlNodeSet, OperationsAndCodes) {
  // The nodes are local variables, so the set may only refer to them and must not delete them.
  CVxXMLNode a(CVxXMLNodeElement, u"a"), b(CVxXMLNodeElement, u"b"), c(CVxXMLNodeElement, u"c");
  CVxXMLNodeSet set;
  set.AddItem(&a);
  set.AddItem(&b);
  // Inserts before position 1, giving a c b. The next call shows that a position past the end
  // appends and that the same node may be held twice.
  set.InsertItem(&c, 1);
  set.InsertItem(&a, 99);
  EXPECT_EQ(labels(set), u"a c b a");
  // Indexing answers an out-of-range position with null, negative ones included, while GetItem,
  // Swap and DeleteItem report VX_E_BADARG.
  EXPECT_EQ(set[-1], nullptr);
  EXPECT_EQ(set[4], nullptr);
  CVxXMLNode* got = nullptr;
  EXPECT_EQ(set.GetItem(got, 1), VX_OK);
  EXPECT_EQ(got, &c);
  EXPECT_EQ(set.GetItem(got, 4), VX_E_BADARG);
  EXPECT_EQ(set.Swap(0, 2), VX_OK);
  EXPECT_EQ(labels(set), u"b c a a");
  EXPECT_EQ(set.Swap(0, 4), VX_E_BADARG);
  // The unsigned suffix selects the overload that deletes by position; the one below takes a node
  // pointer.
  EXPECT_EQ(set.DeleteItem(4u), VX_E_BADARG);
  CVxXMLNode* target = &a;
  // Removes one occurrence per call: of the two entries for a, one remains.
  EXPECT_EQ(set.DeleteItem(target), VX_OK);
  EXPECT_EQ(labels(set), u"b c a");
  CVxXMLNodeSet copy(set);
  EXPECT_TRUE(copy == set);
  // The copy has its own list, so deleting from the original makes the two differ until the
  // assignment below.
  EXPECT_EQ(set.DeleteItem(0u), VX_OK);
  EXPECT_FALSE(copy == set);
  copy = set;
  EXPECT_TRUE(copy == set);
  set.Clear();
  // A node that isn't in the set has its own code, distinct from the one for a bad position.
  EXPECT_EQ(set.DeleteItem(target), VX_E_XMLMISSING);
  EXPECT_EQ(set.size(), 0u);
}

}  // namespace
