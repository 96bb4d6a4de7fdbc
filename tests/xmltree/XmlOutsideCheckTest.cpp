// XmlOutsideCheckTest.cpp - other tools agree with the documents: xmllint
// accepts saved files and answers the shared XPath subset alike, Python's
// ElementTree reads the same names, attributes and texts, glibc's iconv
// converts the code pages alike.
#include "OutsideTool.h"
#include "TempDir.h"
#include "XmlTreeTestSupport.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/xmltree/CVxXMLNodeSet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using namespace xmltree_test;
using qdr_test::CommandResult;
using qdr_test::kPython;
using qdr_test::runCommand;

namespace {

// Elements in document order.
void elementsOf(CVxXMLNode* node, std::vector<CVxXMLNode*>& out) {
  // Walks depth first and pushes a node before its children, so the order is that of the start
  // tags. The node passed in isn't listed itself; called on the tree, the list begins with the
  // root element, just as ElementTree's iter() does.
  for (CVxXMLNode* child = node->FirstChild(); child; child = child->Sibling()) {
    if (child->NodeType() != CVxXMLNodeElement) continue;
    out.push_back(child);
    elementsOf(child, out);
  }
}

// Texts that are hard to carry: markup characters, line ends and tabs,
// supplementary characters, entity-like texts.
const std::u16string kHardTexts[] = {u"plain",
                                     u"\"quoted\" 'single'",
                                     u"a<b>c&d;",
                                     u"&amp; &#65; &",
                                     u"line\r\nbreak\rcr\nlf",
                                     u"\ttab\t",
                                     u"  blanks  ",
                                     u"\U0001F600 \U00010000 \u010D\u00DF",
                                     u"]]> --> ?>",
                                     u"\u00A0\u2028\uFFFD"};

// Builds 21 elements: the root, ten "e" and one "p:inner" in each. Every hard text stands once as
// an attribute value and twice as text, so both kinds of escaping are exercised.
CVxXMLTree hardDocument() {
  CVxXMLTree tree;
  CVxXMLNode* root = tree.AddChild(CVxXMLNodeElement, u"root");
  int n = 0;
  for (const std::u16string& text : kHardTexts) {
    CVxXMLNode* e = root->AddChild(CVxXMLNodeElement, u"e");
    e->SetAttr(u"value", text.c_str());
    // Numbers the elements "a" to "j", so two neighbours swapped on the way would show up as an
    // attribute difference.
    e->SetAttr(u"n", std::u16string(1, static_cast<char16_t>(u'a' + n++)).c_str());
    e->AddChild(CVxXMLNodeText, text.c_str());
    CVxXMLNode* inner = e->AddChild(CVxXMLNodeElement, u"p:inner");
    // The prefix is declared on the very element that uses it; a parser that knows namespaces
    // would refuse p:inner without it.
    inner->SetAttr(u"xmlns:p", u"urn:x");
    inner->AddChild(CVxXMLNodeText, text.c_str());
    // The comment separates the inner element from the tail. ElementTree drops comments, so the
    // first "e" reads there as "plainplaintail", and Text() has to give the same.
    e->AddChild(CVxXMLNodeComment, u" a comment ");
    e->AddChild(CVxXMLNodeText, u"tail");
  }
  return tree;
}

// Prints one [tag, attributes, joined text] triple per element, root first. json.dumps escapes
// everything outside ASCII, so the output doesn't depend on the locale's encoding.
constexpr char kEtreeScript[] =
    "import json,sys,xml.etree.ElementTree as T\n"
    "r=T.parse(sys.argv[1]).getroot()\n"
    "print(json.dumps([[e.tag,e.attrib,''.join(e.itertext())] for e in r.iter()]))\n";

TEST(XmlOutsideCheck, SavedFilesPassXmllintAndReadAlikeInPython) {
  QDR_REQUIRE_TOOL("/usr/bin/xmllint");
  QDR_REQUIRE_TOOL(kPython);
  qdr_test::TempDir dir;
  writeText(dir.file("etree.py"), kEtreeScript);
  for (const bool keepOrder : {false, true}) {
    // With the order kept, the document comes back through the parser and
    // every element carries its attribute text.
    CVxXMLTree tree = hardDocument();
    if (keepOrder) {
      // Without layout and without trimming, the second tree gets the texts exactly as built;
      // indentation would come back as extra text, and trimming would cost "  blanks  " its outer
      // blanks.
      tree.SetUseXMLHeader(false);
      tree.SetPrettyXML(false);
      CVxStringW text;
      ASSERT_EQ(tree.GetValue(text, false, false), VX_OK);
      tree = CVxXMLTree();
      // Set on the empty tree before SetValue, so that it is in force while the attributes are
      // parsed.
      tree.SetKeepAttribsOrder(true);
      ASSERT_EQ(tree.SetValue(text, false), VX_OK);
      // Makes sure this pass really has kept attribute text; otherwise it would only repeat the
      // first one.
      ASSERT_FALSE(tree.FirstChild()->FirstChild()->GetAttribsText().IsEmpty());
    }
    // The list points into the tree, so it is gathered only after the tree may have been replaced
    // above.
    std::vector<CVxXMLNode*> elements;
    elementsOf(&tree, elements);
    for (const bool asUtf8 : {true, false}) {
      for (const bool pretty : {true, false}) {
        tree.SetPrettyXML(pretty);
        tree.SetUseXMLHeader(true);
        const std::string path = dir.file("hard.xml");
        // All combinations write the same file name, so each save has to replace the previous
        // content completely. u16() widens byte by byte, which suits only an ASCII path.
        ASSERT_EQ(tree.SaveToFile(CVxStringW(u16(path)), pretty, asUtf8), VX_OK);
        EXPECT_EQ(runCommand("/usr/bin/xmllint --noout " + path + " 2>&1").status, 0)
            << "xmllint refused the file; utf8=" << asUtf8 << " pretty=" << pretty;
        if (pretty) continue;  // the layout adds text that ElementTree reads
        const CommandResult etree = runCommand(std::string(kPython) + " " + dir.file("etree.py") + " " + path);
        ASSERT_EQ(etree.status, 0) << etree.output;
        const nlohmann::json python = nlohmann::json::parse(etree.output);
        // A different count stops the test here, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(python.size(), elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
          const CVxXMLNode& e = *elements[i];
          const std::string where = "element " + std::to_string(i) + " utf8=" + std::to_string(asUtf8);
          std::string tag = utf8(e.TagName());
          // ElementTree replaces a prefix with its namespace in braces, so "p:inner" under urn:x
          // becomes "{urn:x}inner".
          if (tag == "p:inner") tag = "{urn:x}inner";
          EXPECT_EQ(python[i][0].get<std::string>(), tag) << where;
          std::map<std::string, std::string> attributes;
          // The library lists xmlns:p among the attributes, while ElementTree consumes namespace
          // declarations, so it is left out of the comparison.
          for (const auto& [name, value] : e.Attributes())
            if (name != u"xmlns:p") attributes[utf8(name)] = utf8(value);
          // A parser turns a raw tab or line end in an attribute value into a blank. The values
          // can match only if the writer saves those characters as references.
          EXPECT_EQ((python[i][1].get<std::map<std::string, std::string>>()), attributes) << where;
          // The same goes for text: a raw carriage return would be read as a line feed, so
          // "line\r\nbreak\rcr\nlf" survives only with its returns written as references.
          EXPECT_EQ(python[i][2].get<std::string>(), utf8(e.Text())) << where;
        }
        // Read back without trim, the library sees the same texts.
        CVxXMLTree back;
        ASSERT_EQ(back.LoadFromFile(CVxStringW(u16(path)), false), VX_OK);
        std::vector<CVxXMLNode*> again;
        elementsOf(&back, again);
        ASSERT_EQ(again.size(), elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
          EXPECT_EQ(again[i]->Text().GetView(), elements[i]->Text().GetView()) << i;
          // Both sides are the library's own view here, so xmlns:p takes part in this comparison.
          EXPECT_EQ(again[i]->Attributes(), elements[i]->Attributes()) << i;
        }
      }
    }
  }
}

// Every byte 0x80-0xFF as iconv converts it alone; refused bytes become U+FFFD.
std::u16string iconvHighBytes(const qdr_test::TempDir& dir, const std::string& codePage) {
  // Each byte gets its own iconv run, so a refused byte can't stop those after it. The byte is
  // passed as an octal escape: 138 becomes \212, which CP1250 converts to U+0160, printed low byte
  // first as "6001". Naming UTF-16LE keeps a byte order mark out of the output.
  writeText(dir.file("bytes.sh"),
            "for i in $(seq 128 255); do b=$(printf '%03o' $i); "
            "out=$(printf \"\\\\$b\" | /usr/bin/iconv -f $1 -t UTF-16LE 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
            "echo \"${out:-ERR}\"; done\n");
  std::u16string units;
  for (const std::string& line : runCommand("/bin/bash " + dir.file("bytes.sh") + " " + codePage).lines()) {
    // Anything but exactly one UTF-16 unit, four hex digits, counts as refused. It still adds one
    // unit, so index i keeps standing for byte 0x80 + i.
    if (line == "ERR" || line.size() != 4) {
      units.push_back(0xFFFD);
    } else {
      // Puts the low byte first: "6001" gives 0x60 | 0x01 << 8 = 0x0160.
      units.push_back(static_cast<char16_t>(std::stoul(line.substr(0, 2), nullptr, 16) |
                                            (std::stoul(line.substr(2, 2), nullptr, 16) << 8)));
    }
  }
  return units;
}

// The using declaration makes the conversion step public here, so the test can run it on a bare
// buffer without parsing a document.
struct ConvertStep : CVxXMLTree {
  using CVxXMLTree::ConvertBuffer2UTF16;
};

TEST(XmlOutsideCheck, CodePagesConvertAsIconv) {
  QDR_REQUIRE_TOOL("/usr/bin/iconv");
  qdr_test::TempDir dir;
  // The first name is the one handed to the library, the second the one iconv is called with.
  for (const auto& [declared, iconvName] : {std::pair{"Windows-1250", "CP1250"}, std::pair{"CP852", "CP852"}}) {
    const std::u16string expected = iconvHighBytes(dir, iconvName);
    // The comparison below reads 128 entries, so a script that failed or stopped early must end
    // the test here.
    ASSERT_EQ(expected.size(), 128u) << iconvName;
    // The call takes 128 bytes and yields 258, so it has to hand back a larger buffer through the
    // same pointer. That one is released with CVxAlloc::Free as well.
    char* buffer = static_cast<char*>(CVxAlloc::Alloc(0, 128, 16));
    for (int i = 0; i < 128; ++i) buffer[i] = static_cast<char>(0x80 + i);
    unsigned int size = 128;
    ConvertStep step;
    ASSERT_EQ(step.ConvertBuffer2UTF16(declared, buffer, size), VX_OK);
    // The size is in bytes and covers 129 units: one ahead of the text, skipped below by the + 1,
    // and one for each of the 128 input bytes.
    ASSERT_EQ(size, 2u * 129u);
    // Copies the units out, because the buffer is freed before they are compared.
    const std::u16string got(reinterpret_cast<const char16_t*>(buffer) + 1, 128);
    CVxAlloc::Free(buffer);
    for (int i = 0; i < 128; ++i)
      EXPECT_EQ(static_cast<unsigned>(got[i]), static_cast<unsigned>(expected[i]))
          << iconvName << " byte " << std::hex << 0x80 + i;
  }
}

TEST(XmlOutsideCheck, CentralEuropeanTextsLoadToTheirSource) {
  QDR_REQUIRE_TOOL("/usr/bin/iconv");
  qdr_test::TempDir dir;
  const std::string texts[] = {"Příliš žluťoučký kůň úpěl ďábelské ódy", "Zażółć gęślą jaźń, ŁÓDŹ",
                               "Árvíztűrő tükörfúrógép, ÁRVÍZTŰRŐ"};
  for (const char* codePage : {"Windows-1250", "CP852"}) {
    for (const std::string& text : texts) {
      // The source is written as UTF-8 although it declares the code page; the declaration becomes
      // true once iconv has converted the file. The same text stands in the attribute and in the
      // content, so both ways are checked.
      writeText(dir.file("src.xml"), "<?xml version=\"1.0\" encoding=\"" + std::string(codePage) + "\"?>\r\n<t a=\"" +
                                         text + "\">" + text + "</t>");
      const std::string iconvName = std::string(codePage) == "CP852" ? "CP852" : "CP1250";
      const std::string convert =
          "/usr/bin/iconv -f UTF-8 -t " + iconvName + " " + dir.file("src.xml") + " > " + dir.file("cp.xml");
      // iconv exits with an error for a letter the code page lacks, so a zero status shows that
      // the text can be carried at all.
      ASSERT_EQ(runCommand(convert).status, 0) << text;
      CVxXMLTree tree;
      // Only the declaration tells the loader which code page the bytes are in. Trimming is
      // harmless, as no text begins or ends with a blank.
      ASSERT_EQ(tree.LoadFromFile(CVxStringW(dir.fileW(u"cp.xml")), true), VX_OK) << codePage << " " << text;
      EXPECT_EQ(utf8(tree.Text()), text) << codePage;
      CVxStringW value;
      EXPECT_EQ(tree.FirstChild()->GetAttr(u"a", value), VX_OK);
      EXPECT_EQ(utf8(value), text) << codePage;
    }
  }
}

// --- XPath against xmllint ---------------------------------------------------------------------

// A document whose every element has a unique id: r, a (kind, opt
// sometimes), b (v), and an empty c under some a.
std::string generatedDocument(unsigned seed) {
  // The standard fixes the output of mt19937, and plain remainders are used instead of library
  // distributions, so a seed gives the same document everywhere. Adding or reordering a draw
  // changes all that follows.
  std::mt19937 random(seed);
  std::string text = "<r id=\"r\">";
  // Gives 3 to 8 "a" elements, so a[3] always exists.
  const int as = 3 + static_cast<int>(random() % 6);
  for (int i = 0; i < as; ++i) {
    text += "<a id=\"a" + std::to_string(i) + "\" kind=\"k" + std::to_string(random() % 4) + "\"";
    if (random() % 2) text += " opt=\"o\"";
    text += ">";
    // Gives 0 to 4 "b" elements, so b[2] and b[3] are missing under some parents and positions
    // have to be counted per parent.
    const int bs = static_cast<int>(random() % 5);
    for (int k = 0; k < bs; ++k)
      text += "<b id=\"b" + std::to_string(i) + "_" + std::to_string(k) + "\" v=\"v" + std::to_string(random() % 3) +
              "\">t" + std::to_string(k) + "</b>";
    if (random() % 2) text += "<c id=\"c" + std::to_string(i) + "\"/>";
    text += "</a>";
  }
  return text + "</r>";
}

// The ids (or the attribute values, for a final attribute step) that xmllint selects.
std::vector<std::string> xmllintSelection(const std::string& file, const std::string& path) {
  // Looks for "/@" and not just "@", so that a filter such as r/a[@opt] isn't taken for a final
  // attribute step.
  const bool attribute = path.rfind("/@") != std::string::npos;
  const std::string query = attribute ? path : path + "/@id";
  // The query is put in double quotes for the shell because the paths quote their values with
  // single ones. The exit status isn't looked at; an empty selection just leaves the list empty.
  const CommandResult xmllint = runCommand("/usr/bin/xmllint --xpath \"" + query + "\" " + file + " 2>/dev/null");
  std::vector<std::string> values;
  for (const std::string& line : xmllint.lines()) {
    const std::size_t open = line.find('"');
    if (open == std::string::npos) continue;
    // A line such as id="a0" yields a0, the part between its first and last quote.
    values.push_back(line.substr(open + 1, line.rfind('"') - open - 1));
  }
  return values;
}

TEST(XmlOutsideCheck, SharedXPathSubsetAnswersAsXmllint) {
  QDR_REQUIRE_TOOL("/usr/bin/xmllint");
  // These paths mean the same in both tools. The filter with != tests kind, which every "a" has:
  // the library also selects elements without the attribute, where xmllint would not.
  const char* paths[] = {"r/a",
                         "r/a/b",
                         "r/a/b[2]",
                         "r/a[2]/b",
                         "r/a[1]/b[1]",
                         "r/a[@kind='k3']/b",
                         "r/a[@kind!='k1']",
                         "r/a[@opt]",
                         "r/a[@opt='o']/c",
                         "r/a/b/..",
                         "r/a/b[1]/..",
                         "r/a/b[@v='v2']",
                         "r/a/b[3]/@v",
                         "r/a[@kind='k0']/@kind",
                         "r/a/b/../c",
                         "r/a[3]"};
  qdr_test::TempDir dir;
  const std::string file = dir.file("gen.xml");
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::string document = generatedDocument(seed);
    writeText(file, document);
    CVxXMLTree tree;
    ASSERT_EQ(parseBytes(tree, document), VX_OK);
    for (const char* path : paths) {
      const std::vector<std::string> expected = xmllintSelection(file, path);
      const std::string text(path);
      std::vector<std::string> got;
      // XPathGetNodeSet refuses a path that ends in an attribute, so that step is cut off and read
      // by hand: r/a/b[3]/@v becomes the path r/a/b[3] and the name v.
      const std::size_t at = text.rfind("/@");
      CVxXMLNodeSet set;
      ASSERT_EQ(tree.XPathGetNodeSet(u16(at == std::string::npos ? text : text.substr(0, at)).c_str(), set), VX_OK)
          << path;
      const std::u16string name = at == std::string::npos ? u"id" : u16(text.substr(at + 2));
      for (unsigned i = 0; i < set.size(); ++i) {
        CVxStringW value;
        // A node without the attribute adds nothing, just as xmllint's attribute step selects
        // nothing for it.
        if (set[static_cast<int>(i)]->GetAttr(name.c_str(), value) == VX_OK) got.push_back(utf8(value));
      }
      // Compares the order too, so a parent reached from several children must appear once and in
      // document order.
      EXPECT_EQ(got, expected) << path << " seed " << seed;
      // With no match there is no first value to compare with, so such paths are checked by their
      // selection alone.
      if (at != std::string::npos && !expected.empty()) {
        CVxStringW value;
        EXPECT_EQ(tree.XPathGetNodeValue(u16(text).c_str(), value, true), VX_OK);
        EXPECT_EQ(utf8(value), expected.front()) << path;
      }
    }
  }
}

}  // namespace
