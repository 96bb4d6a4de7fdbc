// XmlNodeTest.cpp - the node tree: links, ownership, attributes, Text(), the
// text form layouts, Assign and the copies, and trees deeper than any stack.
#include "XmlTreeTestSupport.h"

#include <gtest/gtest.h>

using namespace xmltree_test;

namespace {

// a (one attribute) holding b (one text) and an empty c.
struct SmallTree {
  // The node lives inside the struct and owns the children added below, so they go when the struct
  // does.
  CVxXMLNode a{CVxXMLNodeElement, u"a"};
  SmallTree() {
    a.SetAttr(u"k", u"v");
    a.AddChild(CVxXMLNodeElement, u"b")->AddChild(CVxXMLNodeText, u"t");
    a.AddChild(CVxXMLNodeElement, u"c");
  }
  std::u16string form(bool indent, bool lineBreaks) {
    // The check below is an EXPECT because ASSERT returns without a value and cannot stand in a
    // function that returns a string.
    CVxStringW out;
    EXPECT_EQ(a.GetValue(out, indent, lineBreaks), VX_OK);
    return std::u16string(out.GetView());
  }
};

// Indentation shows only together with line breaks, so the last two forms are equal. Line breaks
// also put a blank before the /> of an empty element, and an element whose only child is text
// stays on one line.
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
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*build)(CVxXMLNode&);
    std::u16string pretty;  // indent and line breaks
    std::u16string flat;
  };
  // Each level indents by three blanks. A text writes its indentation but no line end, so an
  // element behind it goes on in the same line after its own blanks, as in "x   <e />". An empty
  // text or empty comment writes nothing at all. In attributes tab, line feed and carriage return
  // become references, because a reader would turn them into blanks; in text only the carriage
  // return does, since a reader would make it a line feed. The apostrophe stays as it is, because
  // values are written in double quotes.
  const Case cases[] = {
      {"empty text child is not inline", [](CVxXMLNode& r) { r.AddChild(CVxXMLNodeText, u""); }, u"<r />\r\n", u"<r/>"},
      {"text then element",
       [](CVxXMLNode& r) {
         r.AddChild(CVxXMLNodeText, u"x");
         r.AddChild(CVxXMLNodeElement, u"e");
       },
       u"<r>\r\n   x   <e />\r\n</r>\r\n", u"<r>x<e/></r>"},
      {"comment and instruction",
       [](CVxXMLNode& r) {
         r.AddChild(CVxXMLNodeComment, u" c ");
         r.AddChild(CVxXMLNodeProcessingInstruction, u"pi x");
         r.AddChild(CVxXMLNodeComment, u"");
       },
       u"<r>\r\n   <!-- c -->\r\n   <?pi x?>\r\n</r>\r\n", u"<r><!-- c --><?pi x?></r>"},
      {"escaping in text and attributes",
       [](CVxXMLNode& r) {
         r.SetAttr(u"q", u"\"&'<>\t\n\r");
         r.AddChild(CVxXMLNodeText, u"\"&'<>\t\n\r");
       },
       u"<r q=\"&quot;&amp;'&lt;&gt;&#9;&#10;&#13;\">&quot;&amp;'&lt;&gt;\t\n&#13;</r>\r\n",
       u"<r q=\"&quot;&amp;'&lt;&gt;&#9;&#10;&#13;\">&quot;&amp;'&lt;&gt;\t\n&#13;</r>"},
      {"attributes in key order",
       [](CVxXMLNode& r) {
         r.SetAttr(u"z", u"1");
         r.SetAttr(u"a", u"2");
       },
       u"<r a=\"2\" z=\"1\" />\r\n", u"<r a=\"2\" z=\"1\"/>"},
      {"levels 2 and 3: inline, empty and text-then-element children",
       [](CVxXMLNode& r) {
         CVxXMLNode* b = r.AddChild(CVxXMLNodeElement, u"b");
         CVxXMLNode* c = b->AddChild(CVxXMLNodeElement, u"c");
         c->AddChild(CVxXMLNodeText, u"t");
         CVxXMLNode* d = b->AddChild(CVxXMLNodeElement, u"d");
         d->AddChild(CVxXMLNodeText, u"x");
         d->AddChild(CVxXMLNodeElement, u"e")->SetAttr(u"k", u"v");
         b->AddChild(CVxXMLNodeComment, u"n");
       },
       u"<r>\r\n   <b>\r\n      <c>t</c>\r\n      <d>\r\n         x         <e k=\"v\" />\r\n      </d>\r\n"
       u"      <!--n-->\r\n   </b>\r\n</r>\r\n",
       u"<r><b><c>t</c><d>x<e k=\"v\"/></d><!--n--></b></r>"},
      {"element then text at level 2",
       [](CVxXMLNode& r) {
         CVxXMLNode* b = r.AddChild(CVxXMLNodeElement, u"b");
         b->AddChild(CVxXMLNodeElement, u"e");
         b->AddChild(CVxXMLNodeText, u"y");
         b->AddChild(CVxXMLNodeElement, u"f")->AddChild(CVxXMLNodeText, u"z");
       },
       u"<r>\r\n   <b>\r\n      <e />\r\n      y      <f>z</f>\r\n   </b>\r\n</r>\r\n", u"<r><b><e/>y<f>z</f></b></r>"},
      {"attribute text wins over the map",
       [](CVxXMLNode& r) {
         r.SetAttr(u"a", u"2");
         r.SetAttribsText(CVxStringW(u" z=\"9\""));
       },
       u"<r z=\"9\" />\r\n", u"<r z=\"9\"/>"},
  };
  for (const Case& c : cases) {
    // Each row builds on a fresh element, and both layouts are written from that same tree, so the
    // first writing must not change it.
    CVxXMLNode root(CVxXMLNodeElement, u"r");
    c.build(root);
    CVxStringW pretty, flat;
    root.GetValue(pretty, true, true);
    root.GetValue(flat, false, false);
    EXPECT_EQ(pretty.GetView(), c.pretty) << c.what;
    EXPECT_EQ(flat.GetView(), c.flat) << c.what;
  }
}

TEST(XmlNodeLayout, IndentationStopsGrowingAtItsLevel) {
  // Lines down to kMaxIndentLevel get 3 blanks a level; deeper ones keep that level's.
  constexpr unsigned kDepth = CVxXMLNode::kMaxIndentLevel + 6;
  CVxXMLNode root(CVxXMLNodeElement, u"d");
  CVxXMLNode* node = &root;
  // The root is level 0, so the loop makes the last element level kDepth, six levels past the cap.
  for (unsigned i = 1; i <= kDepth; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  node->AddChild(CVxXMLNodeText, u"leaf");
  CVxStringW out;
  ASSERT_EQ(root.GetValue(out, true, true), VX_OK);
  std::u16string expected;
  // This mirrors the rule under test: three blanks for each level up to the cap, and from there on
  // the same width.
  auto blanks = [](unsigned level) { return std::u16string(3 * std::min(level, CVxXMLNode::kMaxIndentLevel), u' '); };
  for (unsigned level = 0; level < kDepth; ++level) expected += blanks(level) + u"<d>\r\n";
  expected += blanks(kDepth) + u"<d>leaf</d>\r\n";
  // The test comes before the decrement, so the body sees kDepth - 1 down to 0. A usual descending
  // loop on an unsigned counter would never end.
  for (unsigned level = kDepth; level-- > 0;) expected += blanks(level) + u"</d>\r\n";
  EXPECT_EQ(out.GetView(), expected);

  // Many lines deep down: the text and the memory it takes grow with the
  // document only (without the cap: 20,000 x 1,800 blanks, about 72 MB).
  CVxXMLNode big(CVxXMLNodeElement, u"d");
  node = &big;
  // Starting at 1 makes 600 nested elements including big itself, so the children added next would
  // get 1,800 blanks each without the cap.
  for (int i = 1; i < 600; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  for (int i = 0; i < 20000; ++i) node->AddChild(CVxXMLNodeElement, u"e");
  CVxStringW text;
  EXPECT_PEAK_BELOW(40 << 20, ASSERT_EQ(big.GetValue(text, true, true), VX_OK));
  // This allows 250 units for each of the 20,000 lines, far below the 1,800 blanks of an uncapped
  // line.
  EXPECT_LT(text.GetLength(), 5'000'000u);
}

TEST(XmlNodeLayout, MarkupThatWouldReadBackOtherwiseIsRefused) {
  struct Case {
    CVxXMLNodeType type;
    const char16_t* name;
    const char16_t* attribute;  // an attribute name, or null
    bool writable;
  };
  // A comment may hold single hyphens, even at its start, but no pair, and it may not end in one,
  // because that would run into the closing -->. An instruction must start with a name and may not
  // hold ?>, while a ? or > apart from each other is harmless. Element and attribute names are
  // checked as names: a digit or hyphen may follow but not lead, and blanks, markup, an empty name
  // or a lone surrogate are refused. U+00B7 is valid only behind the first character.
  const Case cases[] = {
      {CVxXMLNodeComment, u"note --><admin/><!-- end", nullptr, false},
      {CVxXMLNodeComment, u"--", nullptr, false},
      {CVxXMLNodeComment, u"ends in -", nullptr, false},
      {CVxXMLNodeComment, u"-", nullptr, false},
      {CVxXMLNodeComment, u"-starts - and - ends", nullptr, true},
      {CVxXMLNodeProcessingInstruction, u"pi ?><admin/><?pi", nullptr, false},
      {CVxXMLNodeProcessingInstruction, u"xml-stylesheet href='a?b>c'", nullptr, true},
      {CVxXMLNodeProcessingInstruction, u" pi", nullptr, false},
      {CVxXMLNodeProcessingInstruction, u"!DOCTYPE a", nullptr, false},
      {CVxXMLNodeProcessingInstruction, u"pi\tdata", nullptr, true},
      {CVxXMLNodeProcessingInstruction, u"pi", nullptr, true},
      {CVxXMLNodeElement, u"a admin=\"1\"", nullptr, false},
      {CVxXMLNodeElement, u"a><admin/", nullptr, false},
      {CVxXMLNodeElement, u"", nullptr, false},
      {CVxXMLNodeElement, u"1a", nullptr, false},
      {CVxXMLNodeElement, u"-a", nullptr, false},
      {CVxXMLNodeElement, u"a\xD800", nullptr, false},
      {CVxXMLNodeElement, u"p:a_b-c.1\u00B7\u010D", nullptr, true},
      {CVxXMLNodeElement, u"a\u00AA", nullptr, true},  // a letter of the reader's older name tables
      {CVxXMLNodeElement, u"a", u"k=\"1\" admin", false},
      {CVxXMLNodeElement, u"a", u"k>", false},
      {CVxXMLNodeElement, u"a", u"", false},
      {CVxXMLNodeElement, u"a", u"xml:lang", true},
  };
  for (const Case& c : cases) {
    const std::string what = qdr_test::toUtf8(c.name) + (c.attribute ? " @" + qdr_test::toUtf8(c.attribute) : "");
    CVxXMLNode root(CVxXMLNodeElement, u"r");
    // The node sits two levels below the one written, so by the time it is refused the tags of its
    // ancestors may already have been produced.
    CVxXMLNode* node = root.AddChild(CVxXMLNodeElement, u"x")->AddChild(c.type, c.name);
    if (c.attribute) node->SetAttr(c.attribute, u"v");
    for (const bool pretty : {false, true}) {
      qdr_test::DiagCapture capture;
      // On failure the output must be exactly this again, without the start of a half-written
      // text.
      CVxStringW out(u"kept");
      EXPECT_EQ(root.GetValue(out, pretty, pretty), c.writable ? VX_OK : VX_E_NOTFOUND) << what;
      if (c.writable) {
        EXPECT_TRUE(capture.empty()) << what;
        CVxXMLTree back;  // and it reads back as the one node it was
        // The four units cut off are the word kept, which the text was appended to.
        EXPECT_EQ(back.SetValue(CVxStringW(std::u16string(out.GetView().substr(4))), false), VX_OK) << what;
      } else {
        EXPECT_EQ(out.GetView(), u"kept") << what;
        EXPECT_EQ(capture.traceCount(), 1u) << what;
      }
    }
  }
  // An attribute text is the caller's verbatim text and is not looked at.
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  // This name alone would make the text form fail. The attribute text set next replaces the whole
  // map in the output, so the name is never written.
  root.SetAttr(u"k>", u"v");
  root.SetAttribsText(CVxStringW(u" k=\"v\""));
  CVxStringW out;
  EXPECT_EQ(root.GetValue(out, false, false), VX_OK);
  EXPECT_EQ(out.GetView(), u"<r k=\"v\"/>");
}

// A writer of escaped text, opened for the test.
struct EscapeWriter : CVxXMLNode {
  // WriteEscapeSequences belongs to the base class and is reached from a derived one; the wrapper
  // makes it callable from the tests.
  static void append(CVxStringW& out, CVxStringW& text) { WriteEscapeSequences(out, text); }
};

TEST(XmlNodeLayout, AppendingPiecesCostsWhatTheyAdd) {
  // Appending node after node to one output against writing them at once:
  // a copy of the output per call would make this quadratic (seconds against
  // milliseconds here).
  constexpr int kCount = 10000;
  CVxXMLNode parent(CVxXMLNodeElement, u"r");
  for (int i = 0; i < kCount; ++i) {
    CVxXMLNode* item = parent.AddChild(CVxXMLNodeElement, u"item");
    item->SetAttr(u"k", u"value & more");
    item->AddChild(CVxXMLNodeText, u"some text of the item");
  }
  std::u16string whole;
  // The output is created inside the lambda and whole is assigned, not appended, so the result
  // stays the same however often the lambda runs.
  const double atOnce = bestSeconds([&] {
    CVxStringW out;
    ASSERT_EQ(parent.GetValue(out, false, false), VX_OK);
    whole = out.GetView();
  });
  std::u16string pieces;
  const double oneByOne = bestSeconds([&] {
    // The tags of the parent are written by hand here, because only its children are asked for
    // their text. That makes the two results comparable unit by unit.
    CVxStringW out(u"<r>");
    for (CVxXMLNode* child = parent.FirstChild(); child; child = child->Sibling())
      ASSERT_EQ(child->GetValue(out, false, false), VX_OK);
    out += u"</r>";
    pieces = out.GetView();
  });
  EXPECT_EQ(pieces, whole);
  // The factor of ten allows for the cost of many calls, and the added 0.01 seconds keeps timer
  // noise from deciding when both times are tiny. Quadratic work would exceed both by far.
  EXPECT_LT(oneByOne, 10 * atOnce + 0.01) << oneByOne << " s against " << atOnce << " s";

  CVxStringW piece(u"a \"quoted\" <text> & more of it");
  std::u16string joined;
  // The joined text holds the piece 10,000 times, so both measurements escape the same amount of
  // input.
  for (int i = 0; i < kCount; ++i) joined += piece.GetView();
  CVxStringW all(joined);
  const double escapedAtOnce = bestSeconds([&] {
    CVxStringW out;
    EscapeWriter::append(out, all);
  });
  const double escapedOneByOne = bestSeconds([&] {
    CVxStringW out;
    for (int i = 0; i < kCount; ++i) EscapeWriter::append(out, piece);
  });
  EXPECT_LT(escapedOneByOne, 10 * escapedAtOnce + 0.01) << escapedOneByOne << " s against " << escapedAtOnce << " s";

  // The text may be the output itself (the output grows while it is read).
  CVxStringW self(u"<a>&");
  EscapeWriter::append(self, self);
  EXPECT_EQ(self.GetView(), u"<a>&&lt;a&gt;&amp;");
}

TEST(XmlNodeAttributes, ChangesEmptyTheAttributeText) {
  CVxXMLNode node(CVxXMLNodeElement, u"e");
  CVxStringW value(u"kept");
  // A name that is not there gives an error code and leaves the caller's value untouched.
  EXPECT_EQ(node.GetAttr(u"x", value), VX_E_XMLMISSING);
  EXPECT_EQ(value.GetView(), u"kept");
  node.SetAttr(u"x", u"1");
  EXPECT_TRUE(node.AttrExist(u"x"));
  EXPECT_EQ(node.GetAttr(u"x", value), VX_OK);
  EXPECT_EQ(value.GetView(), u"1");

  // The attribute text is a second form of the same attributes and wins when writing, so it must
  // be emptied as soon as the map really changes, or the output would show old values.
  node.SetAttribsText(CVxStringW(u" x=\"1\""));
  node.DeleteAttr(u"missing");
  EXPECT_FALSE(node.GetAttribsText().IsEmpty()) << "a missing name changes nothing";
  node.DeleteAttr(u"x");
  EXPECT_TRUE(node.GetAttribsText().IsEmpty());
  EXPECT_FALSE(node.AttrExist(u"x"));

  node.SetAttr(u"y", u"2");
  node.SetAttribsText(CVxStringW(u" y=\"2\""));
  // Changing the value of an existing name counts as a change just like adding one.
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
  // The new sibling goes directly behind its node and not to the end of the list, so b lands
  // between a and c.
  CVxXMLNode* middle = first->AddSibling(CVxXMLNodeElement, u"b");
  root.AddFirstChild(CVxXMLNodeElement, u"front");
  EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"front", u"a", u"b", u"c"}));
  for (CVxXMLNode* n : {first, middle, second}) EXPECT_EQ(n->Parent(), &root);

  // The pointer is not used again after this; only the neighbours are looked at, which must now be
  // linked to each other.
  middle->Remove();
  EXPECT_EQ(first->Sibling(), second);
  // second is the last child at this point, so the parent's last-child link has to move to the new
  // node. Otherwise the next AddChild would append behind the wrong one.
  second->AddSibling(CVxXMLNodeElement, u"last");
  root.AddChild(CVxXMLNodeElement, u"end");  // the last-child link followed AddSibling
  EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"front", u"a", u"c", u"last", u"end"}));
  // Removing the first child must move the parent's first-child link.
  root.FirstChild()->Remove();
  root.AddChild(CVxXMLNodeText, u"t");
  EXPECT_EQ(childNames(root), (std::vector<std::u16string>{u"a", u"c", u"last", u"end", u"#t"}));

  EXPECT_EQ(root.Child(u"c"), second);
  // The search by name runs forward over the siblings behind the node, past c and last.
  EXPECT_EQ(first->Sibling(u"end")->TagName().GetView(), u"end");
  EXPECT_EQ(root.Child(u"zz"), nullptr);
  EXPECT_EQ(root.Child(u"")->NodeType(), CVxXMLNodeText) << "an empty name matches the first non-element";
  // A null name is treated like an empty one.
  EXPECT_EQ(root.Child(nullptr)->NodeType(), CVxXMLNodeText);
}

TEST(XmlNodeStructure, RemovalCostsNothingForItsPlace) {
  // Removing every second of many children against adding them: a walk of
  // the sibling list per removal would make this quadratic.
  constexpr int kCount = 60000;
  CVxXMLNode parent(CVxXMLNodeElement, u"r");
  std::vector<CVxXMLNode*> children;
  children.reserve(kCount);
  // The trailing 1 asks for a single run. A second one would add another 60,000 children and spoil
  // the positions used below.
  const double adding = bestSeconds(
      [&] {
        for (int i = 0; i < kCount; ++i) children.push_back(parent.AddChild(CVxXMLNodeElement, u"c"));
      },
      1);
  const double removing = bestSeconds(
      [&] {
        // The even positions go, starting with the very first child, so removals happen at the
        // front as well as in the middle of the list.
        for (int i = 0; i < kCount; i += 2) children[static_cast<std::size_t>(i)]->Remove();
      },
      1);
  EXPECT_LT(removing, 10 * adding + 0.01) << removing << " s against " << adding << " s";
  std::size_t left = 0;
  for (CVxXMLNode* child = parent.FirstChild(); child; child = child->Sibling(), ++left)
    ASSERT_EQ(child, children[2 * left + 1]);
  EXPECT_EQ(left, static_cast<std::size_t>(kCount / 2));

  // Every link operation keeps the way back: remove the last, then the first,
  // then one added by each adder, and the list and appends stay right.
  CVxXMLNode r(CVxXMLNodeElement, u"r");
  // The calls are not in list order: the list reads a, b, c, d once all four are in.
  CVxXMLNode* b = r.AddChild(CVxXMLNodeElement, u"b");
  CVxXMLNode* a = r.AddFirstChild(CVxXMLNodeElement, u"a");
  CVxXMLNode* c = b->AddSibling(CVxXMLNodeElement, u"c");
  CVxXMLNode* d = r.AddChild(CVxXMLNodeElement, u"d");
  d->Remove();
  a->Remove();
  EXPECT_EQ(childNames(r), (std::vector<std::u16string>{u"b", u"c"}));
  // c is the last child now, so the last-child link must step back to b for e to be appended
  // behind it.
  c->Remove();
  r.AddChild(CVxXMLNodeElement, u"e");
  // f stands between b and e for a moment, and removing it must join these two again.
  b->AddSibling(CVxXMLNodeElement, u"f")->Remove();
  EXPECT_EQ(childNames(r), (std::vector<std::u16string>{u"b", u"e"}));
  // Assigning a node to itself appends copies of its own children once, which turns b, e into b,
  // e, b, e.
  r.Assign(&r);
  EXPECT_EQ(childNames(r), (std::vector<std::u16string>{u"b", u"e", u"b", u"e"}));
  // Both lines remove the third child. After the first removal the former fourth has moved into
  // that place.
  r.FirstChild()->Sibling()->Sibling()->Remove();
  r.FirstChild()->Sibling()->Sibling()->Remove();
  EXPECT_EQ(childNames(r), (std::vector<std::u16string>{u"b", u"e"}));
  // The nodes behind a new first child and behind a new sibling.
  CVxXMLNode s(CVxXMLNodeElement, u"s");
  CVxXMLNode* two = s.AddChild(CVxXMLNodeElement, u"2");
  CVxXMLNode* four = s.AddChild(CVxXMLNodeElement, u"4");
  s.AddFirstChild(CVxXMLNodeElement, u"1");
  two->AddSibling(CVxXMLNodeElement, u"3");
  // two has neighbours on both sides, which came from different adders, and four is the last
  // child. Each removal works only if the links back to the node before were set by those adders.
  two->Remove();
  four->Remove();
  EXPECT_EQ(childNames(s), (std::vector<std::u16string>{u"1", u"3"}));
}

TEST(XmlNodeStructure, AddSiblingWithoutParentIsRefused) {
  // The capture must exist before the refused call, so that the assertion is counted.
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
  // Init cuts the links in both directions: the parent loses the node, and the node lets go of its
  // children without destroying them.
  a->Init();
  EXPECT_EQ(childNames(root), std::vector<std::u16string>{u"b"}) << "Init unlinks the node, its siblings stay";
  EXPECT_EQ(a->FirstChild(), nullptr);
  EXPECT_EQ(kid->Parent(), nullptr);
  delete kid;  // the former child now belongs to the caller
  // The parent gave up the node as well, so the test has to free it.
  delete a;

  // The handed-over children stay a chain: destroying one keeps the rest linked.
  CVxXMLNode holder(CVxXMLNodeElement, u"h");
  CVxXMLNode* first = holder.AddChild(CVxXMLNodeElement, u"1");
  CVxXMLNode* middle = holder.AddChild(CVxXMLNodeElement, u"2");
  CVxXMLNode* last = holder.AddChild(CVxXMLNodeElement, u"3");
  holder.Init();
  // The children lost their parent but still know each other, so destroying the middle one must
  // join first to last and leave no pointer to freed memory.
  delete middle;
  EXPECT_EQ(first->Sibling(), last);
  delete first;
  delete last;
}

TEST(XmlNodeText, TextOfSubtrees) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  root.AddChild(CVxXMLNodeText, u"a");
  CVxXMLNode* comment = root.AddChild(CVxXMLNodeComment, u"no");
  CVxXMLNode* inner = root.AddChild(CVxXMLNodeElement, u"e");
  // A child below a text node is not part of Text(), which is why hidden is missing from the
  // result. Comments and instructions add nothing either.
  inner->AddChild(CVxXMLNodeText, u"b")->AddChild(CVxXMLNodeText, u"hidden");
  inner->AddChild(CVxXMLNodeElement, u"deeper")->AddChild(CVxXMLNodeText, u"c");
  root.AddChild(CVxXMLNodeProcessingInstruction, u"pi");
  EXPECT_EQ(root.Text().GetView(), u"abc");
  EXPECT_EQ(comment->Text().GetView(), u"");
  EXPECT_EQ(comment->TagName().GetView(), u"");
  // TagName() reports an empty name for a comment, yet SetTagName still changes the content that
  // is written.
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
  // Type and name come from the source. The attributes are merged: a takes the new value, b is
  // added and keep stays. The children are copied behind the one already there.
  target.Assign(&source);
  // A null source changes nothing.
  target.Assign(nullptr);
  EXPECT_EQ(target.NodeType(), CVxXMLNodeElement);
  CVxStringW out;
  target.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<s a=\"new\" b=\"2\" keep=\"1\"><mine/>t<deep><er/></deep></s>");
  EXPECT_EQ(target.Child(u"deep")->Parent(), &target);
  // The copied child must be a node of its own, or source and target would both destroy it.
  EXPECT_NE(target.Child(u"deep"), source.Child(u"deep"));
}

TEST(XmlNodeCopies, AssignFromItselfOrAnAncestorEnds) {
  CVxXMLNode root(CVxXMLNodeElement, u"r");
  CVxXMLNode* inner = root.AddChild(CVxXMLNodeElement, u"i");
  inner->AddChild(CVxXMLNodeText, u"x");
  // The source holds the target, so the children to copy must be settled before any are appended.
  // Otherwise the copy would find its own new nodes and never end. Here i becomes r, keeps x and
  // gets one copy of the old i.
  inner->Assign(&root);
  CVxStringW out;
  root.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(), u"<r><r>x<i>x</i></r></r>");
  root.Assign(&root);
  // GetValue on a plain node appends, so the earlier text must be cleared first.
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
  // inner has a sibling j, but a copy takes only the node and what lies below it.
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
  // Besides the nodes, a copied document carries its settings and stays a document node.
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
  // The root is on the heap so that the delete at the end runs the destructor on the whole chain
  // at a chosen point.
  auto* root = new CVxXMLNode(CVxXMLNodeElement, u"d");
  CVxXMLNode* node = root;
  for (int i = 0; i < kDepth; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  node->AddChild(CVxXMLNodeText, u"bottom");
  EXPECT_EQ(root->Text().GetView(), u"bottom");

  CVxStringW out(u"before");
  // The text form has a depth limit and reports an error here, and the output keeps what it held
  // before.
  EXPECT_EQ(root->GetValue(out, true, true), VX_E_NOTFOUND);
  EXPECT_EQ(out.GetView(), u"before");

  CVxXMLNode copy(*root);
  // The text sits at the very bottom, so finding it proves that the copy reached all 200,000
  // levels.
  EXPECT_EQ(copy.Text().GetView(), u"bottom");
  CVxXMLNode merged(CVxXMLNodeElement, u"m");
  merged.Assign(root);
  EXPECT_EQ(merged.Text().GetView(), u"bottom");
  delete root;
}

TEST(XmlNodeDepth, TextFormAtTheLimit) {
  CVxXMLNode root(CVxXMLNodeElement, u"d");
  CVxXMLNode* node = &root;
  // Starting at 1 gives kMaxTreeDepth elements including the root, which leaves exactly one more
  // level for the text.
  for (int i = 1; i < kMaxTreeDepth; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  node->AddChild(CVxXMLNodeText, u"x");  // level kMaxTreeDepth
  CVxStringW out;
  EXPECT_EQ(root.GetValue(out, false, false), VX_OK);
  node->FirstChild()->AddChild(CVxXMLNodeElement, u"over");  // under the text: never written
  // This puts y one level below the text that still fitted, and so past the limit.
  node->AddChild(CVxXMLNodeElement, u"over")->AddChild(CVxXMLNodeText, u"y");
  out.Empty();
  EXPECT_EQ(root.GetValue(out, false, false), VX_E_NOTFOUND);
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
