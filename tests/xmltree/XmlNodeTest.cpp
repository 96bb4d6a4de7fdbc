// XmlNodeTest.cpp - the node tree: links, ownership, attributes, Text(), the
// text form layouts, Assign and the copies, and trees deeper than any stack.
#include "XmlTreeTestSupport.h"

#include <gtest/gtest.h>

using namespace xmltree_test;

namespace {

// a (one attribute) holding b (one text) and an empty c.
struct SmallTree {
  CVxXMLNode a{CVxXMLNodeElement, u"a"};
  SmallTree() {
    a.SetAttr(u"k", u"v");
    a.AddChild(CVxXMLNodeElement, u"b")->AddChild(CVxXMLNodeText, u"t");
    a.AddChild(CVxXMLNodeElement, u"c");
  }
  std::u16string form(bool indent, bool lineBreaks) {
    CVxStringW out;
    EXPECT_EQ(a.GetValue(out, indent, lineBreaks), VX_OK);
    return std::u16string(out.GetView());
  }
};

TEST(XmlNodeLayout, TextFormsOfEachFlagCombination) {
  SmallTree tree;
  EXPECT_EQ(tree.form(true, true), u"<a k=\"v\">\r\n   <b>t</b>\r\n   <c />\r\n</a>\r\n");
  EXPECT_EQ(tree.form(false, true), u"<a k=\"v\">\r\n<b>t</b>\r\n<c />\r\n</a>\r\n");
  EXPECT_EQ(tree.form(true, false), u"<a k=\"v\"><b>t</b><c/></a>");
  EXPECT_EQ(tree.form(false, false), u"<a k=\"v\"><b>t</b><c/></a>");
}

TEST(XmlNodeLayout, AppendsBehindWhatTheOutputHeld) {
  SmallTree tree;
  CVxStringW out(u"x");
  tree.a.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"x<a k=\"v\"><b>t</b><c/></a>");
}

TEST(XmlNodeLayout, KindsAndEdgeLayouts) {
  struct Case {
    const char* what;
    void (*build)(CVxXMLNode&);
    std::u16string pretty;  // indent and line breaks
    std::u16string flat;
  };
  const Case cases[] = {
      {"empty text child is not inline", [](CVxXMLNode& r) { r.AddChild(CVxXMLNodeText, u""); }, u"<r />\r\n",
       u"<r/>"},
      {"text then element", [](CVxXMLNode& r) {
         r.AddChild(CVxXMLNodeText, u"x");
         r.AddChild(CVxXMLNodeElement, u"e");
       },
       u"<r>\r\n   x   <e />\r\n</r>\r\n", u"<r>x<e/></r>"},
      {"comment and instruction", [](CVxXMLNode& r) {
         r.AddChild(CVxXMLNodeComment, u" c ");
         r.AddChild(CVxXMLNodeProcessingInstruction, u"pi x");
         r.AddChild(CVxXMLNodeComment, u"");
       },
       u"<r>\r\n   <!-- c -->\r\n   <?pi x?>\r\n</r>\r\n", u"<r><!-- c --><?pi x?></r>"},
      {"escaping in text and attributes", [](CVxXMLNode& r) {
         r.SetAttr(u"q", u"\"&'<>\t\n\r");
         r.AddChild(CVxXMLNodeText, u"\"&'<>\t\n\r");
       },
       u"<r q=\"&quot;&amp;'&lt;&gt;&#9;&#10;&#13;\">&quot;&amp;'&lt;&gt;\t\n&#13;</r>\r\n",
       u"<r q=\"&quot;&amp;'&lt;&gt;&#9;&#10;&#13;\">&quot;&amp;'&lt;&gt;\t\n&#13;</r>"},
      {"attributes in key order", [](CVxXMLNode& r) {
         r.SetAttr(u"z", u"1");
         r.SetAttr(u"a", u"2");
       },
       u"<r a=\"2\" z=\"1\" />\r\n", u"<r a=\"2\" z=\"1\"/>"},
      {"attribute text wins over the map", [](CVxXMLNode& r) {
         r.SetAttr(u"a", u"2");
         r.SetAttribsText(CVxStringW(u" z=\"9\""));
       },
       u"<r z=\"9\" />\r\n", u"<r z=\"9\"/>"},
  };
  for (const Case& c : cases) {
    CVxXMLNode root(CVxXMLNodeElement, u"r");
    c.build(root);
    CVxStringW pretty, flat;
    root.GetValue(pretty, true, true);
    root.GetValue(flat, false, false);
    EXPECT_EQ(pretty.GetView(), c.pretty) << c.what;
    EXPECT_EQ(flat.GetView(), c.flat) << c.what;
  }
}

TEST(XmlNodeAttributes, ChangesEmptyTheAttributeText) {
  CVxXMLNode node(CVxXMLNodeElement, u"e");
  CVxStringW value(u"kept");
  EXPECT_EQ(node.GetAttr(u"x", value), VX_E_XMLMISSING);
  EXPECT_EQ(value.GetView(), u"kept");
  node.SetAttr(u"x", u"1");
  EXPECT_TRUE(node.AttrExist(u"x"));
  EXPECT_EQ(node.GetAttr(u"x", value), VX_OK);
  EXPECT_EQ(value.GetView(), u"1");

  node.SetAttribsText(CVxStringW(u" x=\"1\""));
  node.DeleteAttr(u"missing");
  EXPECT_FALSE(node.GetAttribsText().IsEmpty()) << "a missing name changes nothing";
  node.DeleteAttr(u"x");
  EXPECT_TRUE(node.GetAttribsText().IsEmpty());
  EXPECT_FALSE(node.AttrExist(u"x"));

  node.SetAttr(u"y", u"2");
  node.SetAttribsText(CVxStringW(u" y=\"2\""));
  node.SetAttr(u"y", u"3");
  EXPECT_TRUE(node.GetAttribsText().IsEmpty());
  node.SetAttribsText(CVxStringW(u" y=\"3\""));
  node.DeleteAllAttributes();
  EXPECT_TRUE(node.GetAttribsText().IsEmpty());
  EXPECT_TRUE(node.Attributes().empty());
}

TEST(XmlNodeStructure, AddersRemoveAndLinks) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  CVxXMLNode* first = root.AddChild(CVxXMLNodeElement, u"a");
  CVxXMLNode* second = root.AddChild(CVxXMLNodeElement, u"c");
  CVxXMLNode* middle = first->AddSibling(CVxXMLNodeElement, u"b");
  root.AddFirstChild(CVxXMLNodeElement, u"front");
  EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"front", u"a", u"b", u"c"}));
  for (CVxXMLNode* n : {first, middle, second}) EXPECT_EQ(n->Parent(), &root);

  middle->Remove();
  EXPECT_EQ(first->Sibling(), second);
  second->AddSibling(CVxXMLNodeElement, u"last");
  root.AddChild(CVxXMLNodeElement, u"end");  // the last-child link followed AddSibling
  EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"front", u"a", u"c", u"last", u"end"}));
  root.FirstChild()->Remove();
  root.AddChild(CVxXMLNodeText, u"t");
  EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"a", u"c", u"last", u"end", u"#t"}));

  EXPECT_EQ(root.Child(u"c"), second);
  EXPECT_EQ(first->Sibling(u"end")->TagName().GetView(), u"end");
  EXPECT_EQ(root.Child(u"zz"), nullptr);
  EXPECT_EQ(root.Child(u"")->NodeType(), CVxXMLNodeText) << "an empty name matches the first non-element";
  EXPECT_EQ(root.Child(nullptr)->NodeType(), CVxXMLNodeText);
}

TEST(XmlNodeStructure, AddSiblingWithoutParentIsRefused) {
  qdr_test::DiagCapture capture;
  CVxXMLNode lone(CVxXMLNodeElement, u"a");
  EXPECT_EQ(lone.AddSibling(CVxXMLNodeElement, u"b"), nullptr);
  EXPECT_EQ(capture.assertionCount(), 1u);
  EXPECT_EQ(lone.Sibling(), nullptr);
}

TEST(XmlNodeStructure, InitUnlinksAndHandsOverTheChildren) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  CVxXMLNode* a = root.AddChild(CVxXMLNodeElement, u"a");
  root.AddChild(CVxXMLNodeElement, u"b");
  CVxXMLNode* kid = a->AddChild(CVxXMLNodeElement, u"kid");
  kid->AddChild(CVxXMLNodeText, u"x");
  a->Init();
  EXPECT_EQ(childNames(root), std::vector<std::u16string>{u"b"}) << "Init unlinks the node, its siblings stay";
  EXPECT_EQ(a->FirstChild(), nullptr);
  EXPECT_EQ(kid->Parent(), nullptr);
  delete kid;  // the former child now belongs to the caller
  delete a;
}

TEST(XmlNodeText, TextOfSubtrees) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  root.AddChild(CVxXMLNodeText, u"a");
  CVxXMLNode* comment = root.AddChild(CVxXMLNodeComment, u"no");
  CVxXMLNode* inner = root.AddChild(CVxXMLNodeElement, u"e");
  inner->AddChild(CVxXMLNodeText, u"b")->AddChild(CVxXMLNodeText, u"hidden");
  inner->AddChild(CVxXMLNodeElement, u"deeper")->AddChild(CVxXMLNodeText, u"c");
  root.AddChild(CVxXMLNodeProcessingInstruction, u"pi");
  EXPECT_EQ(root.Text().GetView(), u"abc");
  EXPECT_EQ(comment->Text().GetView(), u"");
  EXPECT_EQ(comment->TagName().GetView(), u"");
  comment->SetTagName(CVxStringW(u"changed"));
  CVxStringW out;
  comment->GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<!--changed-->");
}

TEST(XmlNodeCopies, AssignMergesAndCopiesDeeply) {
  CVxXMLNode source(CVxXMLNodeElement, u"s");
  source.SetAttr(u"a", u"new");
  source.SetAttr(u"b", u"2");
  source.AddChild(CVxXMLNodeText, u"t");
  source.AddChild(CVxXMLNodeElement, u"deep")->AddChild(CVxXMLNodeElement, u"er");

  CVxXMLNode target(CVxXMLNodeComment, u"old");
  target.SetAttr(u"a", u"old");
  target.SetAttr(u"keep", u"1");
  target.AddChild(CVxXMLNodeElement, u"mine");
  target.Assign(&source);
  target.Assign(nullptr);
  EXPECT_EQ(target.NodeType(), CVxXMLNodeElement);
  CVxStringW out;
  target.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<s a=\"new\" b=\"2\" keep=\"1\"><mine/>t<deep><er/></deep></s>");
  EXPECT_EQ(target.Child(u"deep")->Parent(), &target);
  EXPECT_NE(target.Child(u"deep"), source.Child(u"deep"));
}

TEST(XmlNodeCopies, AssignFromItselfOrAnAncestorEnds) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  CVxXMLNode* inner = root.AddChild(CVxXMLNodeElement, u"i");
  inner->AddChild(CVxXMLNodeText, u"x");
  inner->Assign(&root);
  CVxStringW out;
  root.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<r><r>x<i>x</i></r></r>");
  root.Assign(&root);
  out.Empty();
  root.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<r><r>x<i>x</i></r><r>x<i>x</i></r></r>");
}

TEST(XmlNodeCopies, CopyAndAssignmentAreDeepAndDetached) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  CVxXMLNode* inner = root.AddChild(CVxXMLNodeElement, u"i");
  inner->AddChild(CVxXMLNodeText, u"x");
  root.AddChild(CVxXMLNodeElement, u"j");

  CVxXMLNode copy(*inner);
  EXPECT_EQ(copy.Parent(), nullptr);
  EXPECT_EQ(copy.Sibling(), nullptr);
  EXPECT_EQ(copy.Text().GetView(), u"x");
  EXPECT_NE(copy.FirstChild(), inner->FirstChild());

  // The source lies inside the target: it is copied before the target's children go.
  root = *inner;
  CVxStringW out;
  root.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<i>x</i>");

  CVxXMLTree tree;
  parse(tree, u"<a><b/></a>");
  tree.SetKeepAttribsOrder(true);
  CVxXMLTree treeCopy(tree);
  EXPECT_TRUE(treeCopy.GetKeepAttribsOrder());
  EXPECT_EQ(treeCopy.NodeType(), CVxXMLNodeDocument);
  EXPECT_EQ(textForm(treeCopy), u"<a><b/></a>");
  CVxXMLTree assigned;
  assigned = tree;
  EXPECT_EQ(textForm(assigned), u"<a><b/></a>");
}

// Trees built through the API can be far deeper than the parser allows:
// destruction, Text() and copies must not recurse, the text form stops.
TEST(XmlNodeDepth, DeepApiTreesNeitherRecurseNorCrash) {
  constexpr int kDepth = 200000;
  auto* root = new CVxXMLNode(CVxXMLNodeElement, u"d");
  CVxXMLNode* node = root;
  for (int i = 0; i < kDepth; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  node->AddChild(CVxXMLNodeText, u"bottom");
  EXPECT_EQ(root->Text().GetView(), u"bottom");

  CVxStringW out(u"before");
  EXPECT_EQ(root->GetValue(out, true, true), VX_E_NOTFOUND);
  EXPECT_EQ(out.GetView(), u"before");

  CVxXMLNode copy(*root);
  EXPECT_EQ(copy.Text().GetView(), u"bottom");
  CVxXMLNode merged(CVxXMLNodeElement, u"m");
  merged.Assign(root);
  EXPECT_EQ(merged.Text().GetView(), u"bottom");
  delete root;
}

TEST(XmlNodeDepth, TextFormAtTheLimit) {
  CVxXMLNode root(CVxXMLNodeElement, u"d");
  CVxXMLNode* node = &root;
  for (int i = 1; i < kMaxTreeDepth; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  node->AddChild(CVxXMLNodeText, u"x");  // level kMaxTreeDepth
  CVxStringW out;
  EXPECT_EQ(root.GetValue(out, false, false), VX_OK);
  node->FirstChild()->AddChild(CVxXMLNodeElement, u"over");  // under the text: never written
  node->AddChild(CVxXMLNodeElement, u"over")->AddChild(CVxXMLNodeText, u"y");
  out.Empty();
  EXPECT_EQ(root.GetValue(out, false, false), VX_E_NOTFOUND);
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
