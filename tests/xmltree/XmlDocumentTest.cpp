// XmlDocumentTest.cpp - parsing (trim, comments, appending, refused texts,
// depth and entity limits), the load table (byte-order marks, declared
// encodings, bad files) and saving (both encodings, refusals, the old file kept).
#include "TempDir.h"
#include "XmlTreeTestSupport.h"

#include "w32_system/VxFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <filesystem>

using namespace xmltree_test;

namespace {

// Runs CVxXMLTree from text to tree and back: strings are parsed, files are written byte by byte
// into a temporary folder and loaded, and trees are saved and the resulting bytes compared. The
// table tests give each row a fresh tree, so no row depends on the one before it, and check the
// returned code together with what is left in the tree or on disk. The UTF-16 helpers split units
// by hand, so the expected bytes do not depend on the machine's byte order. LoadSteps and
// ThrowingDocument are subclasses that open or replace single steps of the same class.
std::string utf16le(const std::u16string& text) {
  std::string bytes;
  // The comma joins both appends into the loop's one statement. The low byte goes first, so U+010D
  // becomes 0D 01. Surrogates are copied unit by unit without any check, which lets the load table
  // build broken texts.
  for (char16_t unit : text) bytes += static_cast<char>(unit & 0xFF), bytes += static_cast<char>(unit >> 8);
  return bytes;
}

std::string utf16be(const std::u16string& text) {
  std::string bytes;
  // The same split with the high byte first: U+010D becomes 01 0D.
  for (char16_t unit : text) bytes += static_cast<char>(unit >> 8), bytes += static_cast<char>(unit & 0xFF);
  return bytes;
}

TEST(XmlDocumentParse, TrimAndCharacterData) {
  // The expected names show a text node as # followed by its text and an element as its bare name.
  // A lone # is a node that is no element and has no text, such as a comment.
  struct Case {
    const char16_t* text;
    bool trim;
    std::vector<std::u16string> children;  // of the root element
  };
  // With trimming, blanks around a text go and a text of blanks only makes no node; without it, "
  // x  " keeps its blanks. A line feed splits a text in both modes, but stays as a node of its own
  // only without trimming. A character reference and a CDATA section each start a new text node
  // instead of joining their neighbour. In the last row only the comment leaves a node, the
  // instruction none.
  const Case cases[] = {
      {u"<a>  x  <b/> y </a>", true, {u"#x", u"b", u"#y"}},
      {u"<a>  x  <b/> y </a>", false, {u"#  x  ", u"b", u"# y "}},
      {u"<a><b/> \r\n\t <c/></a>", true, {u"b", u"c"}},
      {u"<a><b/> \n\t <c/></a>", false, {u"b", u"# ", u"#\n", u"#\t ", u"c"}},  // each piece a node
      {u"<a>a\nb</a>", true, {u"#a", u"#b"}},
      {u"<a>a\nb</a>", false, {u"#a", u"#\n", u"#b"}},
      {u"<a>&lt;&#x10000;<![CDATA[<x>]]></a>", true, {u"#<", u"#\U00010000", u"#<x>"}},
      {u"<?pi x?><a><?inner?><!--c--></a>", true, {u"#"}},
  };
  for (const Case& c : cases) {
    CVxXMLTree tree;
    ASSERT_EQ(parse(tree, c.text, c.trim), VX_OK) << utf8(CVxStringW(c.text));
    ASSERT_NE(tree.FirstChild(), nullptr);
    // The tree itself is the document node, so its first child must already be the root element.
    // In the last row this also proves that the instruction before <a> made no node.
    EXPECT_EQ(childNames(*tree.FirstChild()), c.children) << utf8(CVxStringW(c.text));
  }
}

TEST(XmlDocumentParse, TopLevelNodesAppendAndCommentsStay) {
  CVxXMLTree tree;
  ASSERT_EQ(parse(tree, u"<!--before--><?pi?><a/><!--after-->"), VX_OK);
  // A second parse into the same tree adds its nodes behind those already there, so the result has
  // two top-level elements, although one text with two of them is refused.
  ASSERT_EQ(parse(tree, u"<b/>"), VX_OK);
  EXPECT_EQ(textForm(tree), u"<!--before--><a/><!--after--><b/>");
  EXPECT_EQ(textForm(tree, true, true), u"<!--before-->\r\n<a />\r\n<!--after-->\r\n<b />\r\n");
  tree.SetUseXMLHeader(true);
  // This content must be gone afterwards: the document's GetValue replaces its output, while a
  // plain node's GetValue appends to it.
  CVxStringW out(u"replaced");
  // Both flags are false, yet the expected text has a declaration and line breaks once the header
  // is switched on.
  tree.GetValue(out, false, false);
  EXPECT_EQ(out.GetView(),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!--before-->\r\n<a />\r\n<!--after-->\r\n<b />\r\n");
}

TEST(XmlDocumentParse, WideTextMayStartWithBlanksOrAMark) {
  CVxXMLTree tree;
  EXPECT_EQ(parse(tree, u"  \r\n<a/>"), VX_OK);
  // The text is already UTF-16 here, so the declared UTF-8 must not cause a second decoding.
  // Following the declaration would misread the units.
  EXPECT_EQ(parse(tree, u"\uFEFF<?xml version='1.0' encoding='UTF-8'?><b/>"), VX_OK);
  EXPECT_EQ(textForm(tree), u"<a/><b/>");
}

TEST(XmlDocumentParse, KeepAttribsOrderWritesDocumentOrderUntilAChange) {
  CVxXMLTree tree;
  tree.SetKeepAttribsOrder(true);
  // The value holds each character that needs escaping in an attribute, so writing it back also
  // shows that the kept text is still in escaped form.
  ASSERT_EQ(parse(tree, u"<a z='1' m='&quot;&amp;&#9;&#10;&#13;&lt;' b='x'/>"), VX_OK);
  EXPECT_EQ(textForm(tree), u"<a z=\"1\" m=\"&quot;&amp;&#9;&#10;&#13;&lt;\" b=\"x\"/>");
  // One change ends the document order: the attributes are then written from the map in key order,
  // b, c, m, z, with the new one sorted in.
  tree.FirstChild()->SetAttr(u"c", u"2");
  EXPECT_EQ(textForm(tree), u"<a b=\"x\" c=\"2\" m=\"&quot;&amp;&#9;&#10;&#13;&lt;\" z=\"1\"/>");
  CVxXMLTree plain;
  ASSERT_EQ(parse(plain, u"<a z='1' b='x'/>"), VX_OK);
  EXPECT_EQ(textForm(plain), u"<a b=\"x\" z=\"1\"/>");
}

TEST(XmlDocumentParse, RefusedTextsLeaveTheDocumentAsItWas) {
  // The rows are a wrong end tag, an open element, no text at all, two root elements, a character
  // XML forbids, and a failure after a complete comment. The last one matters because its comment
  // node may already exist when the error comes and must not stay in the tree.
  const std::u16string refused[] = {u"<b><c></b>", u"<b>", u"", u"<b/><c/>", u"<b>\uFFFE</b>", u"<!--x--><b><c>"};
  for (const std::u16string& text : refused) {
    CVxXMLTree tree;
    ASSERT_EQ(parse(tree, u"<a/>"), VX_OK);
    EXPECT_EQ(parse(tree, text), VX_E_NOTFOUND) << utf8(CVxStringW(text));
    EXPECT_EQ(textForm(tree), u"<a/>") << utf8(CVxStringW(text));
    EXPECT_EQ(parse(tree, u"<z/>"), VX_OK) << "the next parse starts afresh";
  }
  CVxXMLTree tree;
  // A null text with a length of 3 must be refused before anything is read through the pointer.
  EXPECT_EQ(tree.SetValue(nullptr, 3, true), VX_E_NOTFOUND);
  EXPECT_EQ(tree.FirstChild(), nullptr);
}

std::u16string nested(int depth) {
  std::u16string text;
  // Opening and closing tags come in separate loops, so nested(2) is <d><d></d></d>. The result
  // has exactly depth elements, one inside the other.
  for (int i = 0; i < depth; ++i) text += u"<d>";
  for (int i = 0; i < depth; ++i) text += u"</d>";
  return text;
}

TEST(XmlDocumentParse, DepthLimit) {
  CVxXMLTree tree;
  // The limit itself is still allowed, and GetValue must accept the same depth, or a document
  // could be parsed but not written.
  EXPECT_EQ(parse(tree, nested(kMaxTreeDepth)), VX_OK);
  CVxStringW out;
  EXPECT_EQ(tree.GetValue(out, true, true), VX_OK);
  CVxXMLTree deeper;
  EXPECT_EQ(parse(deeper, nested(kMaxTreeDepth + 1)), VX_E_NOTFOUND);
  // Far beyond the limit the parse must still end with the ordinary error and without a partial
  // tree.
  EXPECT_EQ(parse(deeper, nested(200000)), VX_E_NOTFOUND);
  EXPECT_EQ(deeper.FirstChild(), nullptr);
}

TEST(XmlDocumentParse, EntityAmplificationIsRefusedQuickly) {
  std::string text = "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY l0 'lol'>";
  // Each level refers ten times to the one below, so l9 stands for 10 to the 9th copies of "lol",
  // about three billion characters from a text of a few hundred bytes.
  for (int i = 1; i <= 9; ++i) {
    text += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) text += "&l" + std::to_string(i - 1) + ";";
    text += "'>";
  }
  text += "]><l>&l9;</l>";
  CVxXMLTree tree;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(parseBytes(tree, text), VX_E_NOTFOUND);
  // The bound is generous on purpose: full expansion would take far longer, while a slow machine
  // still passes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(tree.FirstChild(), nullptr);
  // No external entity is loaded: a reference to one adds nothing.
  const std::string external = "<!DOCTYPE a [<!ENTITY e SYSTEM '/etc/passwd'>]><a>&e;</a>";
  CVxXMLTree other;
  const int result = parseBytes(other, external);
  // Both outcomes are accepted, a refusal or a parse that skips the reference. Only when the parse
  // succeeds must the element's text be empty.
  if (result == VX_OK) {
    EXPECT_EQ(other.FirstChild()->Text().GetView(), u"");
  }
}

TEST(XmlDocumentParse, SmallEntityAmplificationIsRefusedEarly) {
  // 4 levels of 30 references in a few hundred bytes: 810,000 text pieces
  // (some 150 MB of nodes) unless refused within the first 64 KiB of text.
  auto document = [](int levels, int references) {
    std::string text = "<!DOCTYPE l [<!ENTITY l0 'lol'>";
    for (int i = 1; i <= levels; ++i) {
      text += "<!ENTITY l" + std::to_string(i) + " '";
      for (int k = 0; k < references; ++k) text += "&l" + std::to_string(i - 1) + ";";
      text += "'>";
    }
    return text + "]><l>&l" + std::to_string(levels) + ";</l>";
  };
  CVxXMLTree tree;
  int result = VX_OK;
  // The limit is 32 MiB at the peak, so a parser that builds the nodes first and refuses
  // afterwards fails here even though its result code is right.
  EXPECT_PEAK_BELOW(32 << 20, result = parseBytes(tree, document(4, 30)));
  EXPECT_EQ(result, VX_E_NOTFOUND);
  EXPECT_EQ(tree.FirstChild(), nullptr);
  // Entities that amplify little, and large documents without any, still parse.
  CVxXMLTree modest;
  EXPECT_EQ(parseBytes(modest, document(2, 30)), VX_OK);
  // Two levels of 30 references give 900 copies of the three letters of "lol", which makes 2700.
  EXPECT_EQ(modest.FirstChild()->Text().GetLength(), 2700u);
  std::string large = "<r>";
  // Each element takes 28 bytes, so the document has about 560,000 bytes and 20,000 uses of &amp;.
  // Its size and its many predefined references must not be mistaken for amplification.
  for (int i = 0; i < 20000; ++i) large += "<e k='v'>text &amp; more</e>";
  CVxXMLTree plain;
  EXPECT_EQ(parseBytes(plain, large + "</r>"), VX_OK);
}

// --- loading ------------------------------------------------------------------------------------

TEST(XmlDocumentLoad, MarksDeclarationsAndBadFiles) {
  const std::string body = "<a>\xC4\x8D</a>";  // U+010D in UTF-8
  const std::u16string wide = u"<a>\u010D</a>";
  // The name is in mixed case to show that encodings are compared without regard to case. Byte E8
  // is U+010D in Windows-1250.
  std::string declared1250 = "<?xml version=\"1.0\" encoding=\"wINDOWS-1250\"?>\r\n<a>\xE8</a>";
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::u16string text;  // Text() of the document on success
    // Rows that leave this out get an empty string, and the loop then skips the message check.
    const char16_t* message = u"";
  };
  // Strings with NUL bytes are given with their length, or they would end at the first NUL. FF FE
  // also begins the UTF-32LE mark, so the two zero bytes behind it decide. Bytes a declared
  // encoding cannot decode become U+FFFD, one for each byte: FF, E2 and 82 give three. Lone
  // surrogates in UTF-16 are refused instead. A declared Windows-1250 counts only when the
  // declaration stands whole on the first line and a line end follows. Cutting <a/> to seven of
  // its eight bytes leaves half a unit.
  const Case cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + body, VX_OK, u"\u010D"},
      {"UTF-16LE mark", "\xFF\xFE" + utf16le(wide), VX_OK, u"\u010D"},
      {"UTF-16BE mark", "\xFE\xFF" + utf16be(wide), VX_OK, u"\u010D"},
      {"UTF-16LE without mark", utf16le(u"<?xml version=\"1.0\"?>\n" + wide), VX_OK, u"\u010D"},
      {"UTF-32BE mark", std::string("\x00\x00\xFE\xFF", 4) + "<a/>", VX_E_NOTFOUND, u""},
      {"UTF-32LE mark", std::string("\xFF\xFE\x00\x00<\x00\x00\x00", 8), VX_E_NOTFOUND, u""},
      {"UTF-7 mark", "\x2B\x2F\x76\x38<a/>", VX_E_NOTFOUND, u""},
      {"no declaration: UTF-8", body, VX_OK, u"\u010D"},
      {"Windows-1250 in any case", declared1250, VX_OK, u"\u010D"},
      {"Windows-1250 undefined byte", "<?xml version='1.0' encoding='Windows-1250'?>\n<a>\x81\x8A</a>", VX_OK,
       u"\uFFFD\u0160"},
      {"CP852", "<?xml version='1.0' encoding=\"cp852\"?>\n<a>\x9F\xA5</a>", VX_OK, u"\u010D\u0105"},
      {"US-ASCII", "<?xml version='1.0' encoding='US-ASCII'?>\n<a>x\x80</a>", VX_OK, u"x\uFFFD"},
      {"UTF-8 declared, bad bytes", "<?xml version='1.0' encoding='utf-8'?>\n<a>\xC4\x8D\xFF\xE2\x82</a>", VX_OK,
       u"\u010D\uFFFD\uFFFD\uFFFD"},
      {"declaration with blanks around =", "<?xml version='1.0' encoding = 'UTF-8'?>\n" + body, VX_OK, u"\u010D"},
      {"declaration not on the first line", "<?xml version='1.0'\n encoding='Windows-1250'?>\n<a>\xE8</a>",
       VX_E_NOTFOUND, u""},
      {"Windows-1250 without line end", "<?xml version='1.0' encoding='Windows-1250'?><a>\xE8</a>", VX_E_NOTFOUND, u""},
      {"unknown encoding", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a/>", VX_E_NOTSUPPORTED, u"",
       u"ERROR: CVxXMLTree::ConvertBuffer2UTF16 - file encoding ISO-8859-1 is not implemented"},
      {"UTF-16LE with a lone surrogate", "\xFF\xFE" + utf16le(u"<a>\xD800x</a>"), VX_E_NOTFOUND, u""},
      {"UTF-16LE with a lone surrogate in a value", "\xFF\xFE" + utf16le(u"<a k='\xD800'/>"), VX_E_NOTFOUND, u""},
      {"UTF-16LE with a lone surrogate in a comment", "\xFF\xFE" + utf16le(u"<a><!--\xDBFF--></a>"), VX_E_NOTFOUND,
       u""},
      {"UTF-16LE with a lone low surrogate", "\xFF\xFE" + utf16le(u"<a>\xDC00</a>"), VX_E_NOTFOUND, u""},
      {"UTF-16LE cut in a unit", "\xFF\xFE" + utf16le(u"<a/>").substr(0, 7), VX_E_NOTFOUND, u""},
      {"truncated", "<a><b>x", VX_E_NOTFOUND, u""},
      {"empty", "", VX_E_NOTFOUND, u""},
      {"NUL only", std::string(16, '\0'), VX_E_NOTFOUND, u""},
      {"mark only", "\xFF\xFE", VX_E_NOTFOUND, u""},
  };
  qdr_test::TempDir dir;
  for (const Case& c : cases) {
    // Every row overwrites the same file, so the load must not depend on anything kept from an
    // earlier one.
    writeText(dir.file("f.xml"), c.bytes);
    qdr_test::DiagCapture capture;
    CVxXMLTree tree;
    EXPECT_EQ(tree.LoadFromFile(CVxStringW(dir.fileW(u"f.xml")), true), c.result) << c.what;
    if (c.result == VX_OK) {
      EXPECT_EQ(tree.Text().GetView(), c.text) << c.what;
    } else {
      EXPECT_EQ(tree.FirstChild(), nullptr) << c.what;
    }
    if (c.message[0] != 0) {
      EXPECT_TRUE(capture.containsMessage(c.message)) << c.what;
    }
  }
  CVxXMLTree tree;
  EXPECT_EQ(tree.LoadFromFile(CVxStringW(dir.fileW(u"missing.xml")), true), VX_E_NOTFOUND);
}

// The protected steps of the load, reached through a subclass.
struct LoadSteps : CVxXMLTree {
  using CVxXMLTree::ConvertBuffer2UTF16;
  using CVxXMLTree::GetEncondingOutOfHeader;
  using CVxXMLTree::IsUTFCheckByBOM;
  using CVxXMLTree::RemoveEncodingFromBuf;
};

TEST(XmlDocumentLoad, FileOfFourGibibytesIsRefusedBeforeReading) {
  qdr_test::TempDir dir;
  const std::string path = dir.file("huge.xml");
  // The second size is 4,294,967,296, which is 0 when cut to 32 bits. The first is the largest
  // value 32 bits hold, where adding even one more would wrap.
  for (const std::uint64_t size : {std::uint64_t{UINT32_MAX}, std::uint64_t{UINT32_MAX} + 1}) {
    // The comma makes the file before its path is handed on, because resize_file needs an existing
    // file. Writing it anew also brings it back to four bytes for the second size.
    std::filesystem::resize_file((writeText(path, "<a/>"), path), size);  // sparse: no blocks taken
    CVxXMLTree tree;
    EXPECT_EQ(tree.LoadFromFile(CVxStringW(dir.fileW(u"huge.xml")), true), VX_E_OUTOFMEMORY) << size;
    EXPECT_EQ(tree.FirstChild(), nullptr);
  }
}

TEST(XmlDocumentLoad, DeclarationSteps) {
  LoadSteps steps;
  struct Case {
    std::string data;
    int result;
    const char* name;
  };
  // The name ends at the first quote of either kind, so "a'b" gives a. A missing closing quote, an
  // unquoted name, a first line without an end, a carriage return before the word and a
  // declaration on the second line all count as no encoding. The last row has 22 bytes with a NUL
  // in the middle, and the search must stop there.
  const Case cases[] = {
      {"<?xml version='1.0' encoding='X-1'?>\r\n", VX_OK, "X-1"},
      {"<?xml encoding=\"a'b\"?>\n", VX_OK, "a"},
      {"<?xml encoding='abc?>\n", VX_E_XMLMISSING, ""},
      {"<?xml encoding=abc?>\n", VX_E_XMLMISSING, ""},
      {"<?xml version='1.0'?>\n", VX_E_XMLMISSING, ""},
      {"<?xml encoding='x'?>", VX_E_XMLMISSING, ""},
      {"<?xml\r encoding='x'?>\n", VX_E_XMLMISSING, ""},
      {"<a/>\n<?xml encoding='x'?>", VX_E_XMLMISSING, ""},
      {std::string("<?xml \0encoding='x'?>\n", 22), VX_E_XMLMISSING, ""},
  };
  for (const Case& c : cases) {
    std::string data = c.data;
    CVxStringA name;
    EXPECT_EQ(steps.GetEncondingOutOfHeader(name, data.data(), static_cast<unsigned>(data.size())), c.result) << c.data;
    // On a failure the name must stay empty, so a caller never gets half of one.
    EXPECT_STREQ(name.GetString(), c.name) << c.data;
  }
  std::u16string declared = u"<?xml version='1.0' encoding='CP852'?>\n<a/>";
  // The step gets only a pointer and cannot shorten the text, so it overwrites the 16 characters
  // of encoding='CP852' with blanks and the length stays the same. A second call then finds
  // nothing to remove.
  EXPECT_EQ(steps.RemoveEncodingFromBuf(declared.data()), VX_OK);
  EXPECT_EQ(declared, u"<?xml version='1.0'                 ?>\n<a/>");
  EXPECT_EQ(steps.RemoveEncodingFromBuf(declared.data()), VX_E_XMLMISSING);
  EXPECT_EQ(steps.RemoveEncodingFromBuf(nullptr), VX_E_BADARG);
  // These are two of the three bytes of the UTF-8 mark. Reading the third would go past the length
  // given.
  char marks[] = "\xEF\xBB";
  EXPECT_FALSE(steps.IsUTFCheckByBOM(marks, 2)) << "a mark counts only when the data holds it whole";
  EXPECT_TRUE(steps.IsUTFCheckByBOM(marks, 1) == false);
}

// --- saving -------------------------------------------------------------------------------------

TEST(XmlDocumentSave, BothEncodingsWithMarksAndDeclarations) {
  qdr_test::TempDir dir;
  CVxXMLTree tree;
  ASSERT_EQ(parse(tree, u"<a k='\u010D'>\U0001F600</a>"), VX_OK);
  ASSERT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"u8.xml")), false, true), VX_OK);
  // Saving must leave the header setting as the caller had it.
  EXPECT_TRUE(tree.GetUseXMLHeader());
  EXPECT_EQ(readText(dir.file("u8.xml")),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a k=\"\xC4\x8D\">\xF0\x9F\x98\x80</a>\r\n");
  // The declaration names the encoding really written, so the same tree now says UTF-16. U+1F600
  // is one sequence of four bytes in UTF-8 and a surrogate pair here.
  ASSERT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"u16.xml")), false, false), VX_OK);
  EXPECT_EQ(readText(dir.file("u16.xml")),
            "\xFF\xFE" + utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a k=\"\u010D\">\U0001F600</a>\r\n"));
  // With both settings off, the mark is the only thing left in front of the markup, and no line
  // end follows it.
  tree.SetUseXMLHeader(false);
  tree.SetPrettyXML(false);
  ASSERT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"bare.xml")), false, true), VX_OK);
  EXPECT_EQ(readText(dir.file("bare.xml")), "\xEF\xBB\xBF<a k=\"\xC4\x8D\">\xF0\x9F\x98\x80</a>");
  for (const char16_t* name : {u"u8.xml", u"u16.xml"}) {
    CVxXMLTree back;
    EXPECT_EQ(back.LoadFromFile(CVxStringW(dir.fileW(name)), true), VX_OK);
    EXPECT_EQ(textForm(back), u"<a k=\"\u010D\">\U0001F600</a>");
  }
}

TEST(XmlDocumentSave, UnwritableTextsWriteNothing) {
  qdr_test::TempDir dir;
  const std::string path = dir.file("keep.xml");
  writeText(path, "old");
  // A control character, the two noncharacters U+FFFE and U+FFFF, and surrogates without a
  // partner: alone, after a letter and before one.
  const std::u16string bad[] = {u"\x01", u"\xFFFE", u"\xFFFF", u"\xD800", u"x\xDC00", u"\xD800x"};
  for (const std::u16string& text : bad) {
    // UTF-16 could store these units as they are, so the refusal must come from what XML allows
    // and not from the conversion to UTF-8.
    for (const bool asUtf8 : {true, false}) {
      CVxXMLTree tree;
      tree.AddChild(CVxXMLNodeElement, u"a")->AddChild(CVxXMLNodeText, text.c_str());
      // The capture starts after the tree is built, so the one trace counted below comes from the
      // save.
      qdr_test::DiagCapture capture;
      EXPECT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"keep.xml")), false, asUtf8), VX_E_NOTFOUND);
      EXPECT_EQ(capture.traceCount(), 1u);
      EXPECT_EQ(readText(path), "old");
    }
  }
  // So is markup that would read back as something else (CVxXMLNode's text form).
  for (const bool asUtf8 : {true, false}) {
    CVxXMLTree tree;
    // Written as it is, this comment would end at its own --> and the admin element would become
    // real markup.
    tree.AddChild(CVxXMLNodeElement, u"a")->AddChild(CVxXMLNodeComment, u"x --><admin/><!-- y");
    qdr_test::DiagCapture capture;
    EXPECT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"keep.xml")), false, asUtf8), VX_E_NOTFOUND);
    EXPECT_EQ(capture.traceCount(), 1u);
    EXPECT_EQ(readText(path), "old");
  }
  // A tree deeper than the text form goes (built through the API) is refused the same way.
  CVxXMLTree deep;
  CVxXMLNode* node = &deep;
  // The loop runs from 0 to kMaxTreeDepth + 1 inclusive and so adds kMaxTreeDepth + 2 elements,
  // which is past the limit.
  for (int i = 0; i <= kMaxTreeDepth + 1; ++i) node = node->AddChild(CVxXMLNodeElement, u"d");
  EXPECT_EQ(deep.SaveToFile(CVxStringW(dir.fileW(u"keep.xml")), true, true), VX_E_NOTFOUND);
  EXPECT_EQ(readText(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
}

TEST(XmlDocumentSave, NothingItDidNotMakeIsRemoved) {
  qdr_test::TempDir dir;
  namespace fs = std::filesystem;
  CVxXMLTree tree;
  ASSERT_EQ(parse(tree, u"<a/>"), VX_OK);
  tree.SetUseXMLHeader(false);
  // A loop of links cannot be resolved: reported, and both links stay.
  fs::create_symlink("b.xml", dir.file("a.xml"));
  // The link targets are relative, so each resolves inside the temporary folder and leads back to
  // the other.
  fs::create_symlink("a.xml", dir.file("b.xml"));
  {
    qdr_test::DiagCapture capture;
    // Only a failure is required, not a certain code, because the error comes from the platform.
    EXPECT_NE(tree.SaveToFile(CVxStringW(dir.fileW(u"a.xml")), false, true), VX_OK);
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("a.xml"))));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("b.xml"))));
  // A link to a missing file: the file is made, the link stays.
  fs::create_symlink("made.xml", dir.file("c.xml"));
  EXPECT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"c.xml")), false, true), VX_OK);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("c.xml"))));
  EXPECT_EQ(readText(dir.file("made.xml")), "\xEF\xBB\xBF<a />\r\n");
  // A path below a file is no missing file: nothing is made or removed.
  writeText(dir.file("plain"), "old");
  {
    qdr_test::DiagCapture capture;
    // The folder part of this path is a regular file. It must neither be replaced by a folder nor
    // lose its content.
    EXPECT_NE(tree.SaveToFile(CVxStringW(dir.fileW(u"plain/x.xml")), false, true), VX_OK);
  }
  EXPECT_EQ(readText(dir.file("plain")), "old");
}

// Runs the save as a user who may write the file but not its folder: as root
// (who may write every folder) in a child process that becomes "nobody".
int saveAsUnprivileged(CVxXMLTree& tree, const std::u16string& path) {
  if (::geteuid() != 0) return tree.SaveToFile(CVxStringW(path), false, true);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group must change first: once the user id is given up, the process may no longer change
    // its group. Exit code 100 reports that the switch failed. _exit ends the child without
    // running exit handlers or flushing output buffers inherited from the test process.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(static_cast<unsigned char>(tree.SaveToFile(CVxStringW(path), false, true)));
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1000;
  // An exit status holds only eight bits, so a result of -1 arrives as 255, and the signed char
  // turns it back into -1. The value 1000 lies outside that range and means that the save never
  // ran as the other user.
  return WEXITSTATUS(status) == 100 ? 1000 : static_cast<signed char>(WEXITSTATUS(status));
}

TEST(XmlDocumentSave, FileInAFolderItsUserCannotWriteIsWrittenInPlace) {
  qdr_test::TempDir dir;
  const std::string folder = dir.file("locked");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/doc.xml";
  writeText(path, std::string(5000, 'o'));  // longer than the new text: cut to it
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // The other user must be able to pass through the temporary folder to reach the file.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // This comes after the file is made, because from here on an ordinary user can create nothing in
  // the folder.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  CVxXMLTree tree;
  ASSERT_EQ(parse(tree, u"<a/>"), VX_OK);
  tree.SetUseXMLHeader(false);
  // The result is kept and the mode put back before any check, so the folder can be cleaned up
  // whatever the outcome.
  const int result = saveAsUnprivileged(tree, std::u16string(folder.begin(), folder.end()) + u"/doc.xml");
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(result, VX_OK);
  EXPECT_EQ(readText(path), "\xEF\xBB\xBF<a />\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // A name with no room for the temporary file's suffix still saves.
  const std::string longName(250, 'n');
  writeText(dir.file(longName), "old content");
  EXPECT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(std::u16string(longName.begin(), longName.end()))), false, true),
            VX_OK);
  EXPECT_EQ(readText(dir.file(longName)), "\xEF\xBB\xBF<a />\r\n");
}

// A document whose text form fails by an exception.
struct ThrowingDocument : CVxXMLTree {
  int GetValue(CVxStringW&, bool, bool) override { throw std::bad_alloc(); }
};

TEST(XmlDocumentSave, TheHeaderChoiceIsNoStateOfTheDocument) {
  // The save passes its choice to the text writer: whatever the document's
  // text form does, UseXMLHeader keeps the caller's value.
  qdr_test::TempDir dir;
  ThrowingDocument tree;
  tree.AddChild(CVxXMLNodeElement, u"a");
  // The save may pass the exception on or not; the check after it holds in both cases.
  try {
    tree.SaveToFile(CVxStringW(dir.fileW(u"h.xml")), false, true);
  } catch (const std::bad_alloc&) {}
  EXPECT_TRUE(tree.GetUseXMLHeader());
}

TEST(XmlDocumentSave, ReplacesInPlaceKeepingModeAndLinks) {
  qdr_test::TempDir dir;
  const std::string real = dir.file("real.xml");
  writeText(real, "old");
  ::chmod(real.c_str(), 0640);
  std::filesystem::create_symlink("real.xml", dir.file("link.xml"));
  CVxXMLTree tree;
  ASSERT_EQ(parse(tree, u"<a/>"), VX_OK);
  tree.SetUseXMLHeader(false);
  // The save goes through the link: the file it points to gets the new text, and the link must not
  // be replaced by a regular file.
  ASSERT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"link.xml")), false, true), VX_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.xml")));
  EXPECT_EQ(readText(real), "\xEF\xBB\xBF<a />\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  // A new file put in place of the old one would have a default mode, so the old 0640 must be
  // carried over.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // Backslashes mean slashes; a missing folder is the platform's error and leaves nothing.
  std::u16string backslashed = dir.fileW(u"new.xml");
  // Only the last separator changes, the one before new.xml. Taken literally, it would become part
  // of a file name and the file would land in the parent folder.
  backslashed[backslashed.rfind(u'/')] = u'\\';
  EXPECT_EQ(tree.SaveToFile(CVxStringW(backslashed), false, false), VX_OK);
  EXPECT_EQ(readText(dir.file("new.xml")), "\xFF\xFE" + utf16le(u"<a />\r\n"));
  EXPECT_EQ(tree.SaveToFile(CVxStringW(dir.fileW(u"no/such.xml")), false, true), VX_E_NOTFOUND);
}

}  // namespace
