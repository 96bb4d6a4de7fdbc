// The lite XML text: the string and file forms, the tolerant scanner, the
// file header checks, Trace, and outside readers of the written files.
#include "LiteEditSupport.h"
#include "../support/DiagCapture.h"
#include "../support/OutsideTool.h"
#include "../support/TempDir.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "w32_system/VxFile.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

using namespace lite_test;

namespace {

// The XML form of the bytes in kWorkedExample: a level L that holds the one int x = 5. The two are
// compared in both directions, so they can only be changed together.
const char16_t* const kWorkedText = u"<L runtype=\"CVxListVariant\"><x runtype=\"vx_int32\" value=\"5\"/></L>";

// LiteVariantToXML appends, so the text starts out empty and holds this one writing alone. The
// status is checked with EXPECT because ASSERT cannot be used in a function that returns a value;
// after a failure the caller still gets whatever text was written.
std::u16string toXml(CVxLiteVariantR& r) {
  CVxStringW text;
  EXPECT_EQ(r.LiteVariantToXML(text), VX_OK);
  return text.GetStdString();
}

// A reader built from text alone. The status must be VX_OK here even for text the scanner can make
// nothing of, so callers judge the result by its content.
CVxLiteVariantR fromXml(const std::u16string& text) {
  CVxLiteVariantR r;
  EXPECT_EQ(r.LiteVariantFromXML(CVxStringW(text)), VX_OK);
  return r;
}

// The file's UTF-16 units after the byte-order mark.
std::u16string fileUnits(const std::string& path) {
  const std::string bytes = qdr_test::readText(path);
  // Halving the byte count drops an odd last byte. The mark is kept as the first unit, which is
  // why the expected texts begin with U+FEFF.
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

// Writes the units in the host's byte order and adds no mark of its own; a case that needs U+FEFF
// puts it in its text.
void writeUnits(const std::string& path, const std::u16string& units) {
  qdr_test::writeBytes(path, units.data(), units.size() * sizeof(char16_t));
}

}  // namespace

TEST(LiteXml, WorkedExampleBothWays) {
  CVxLiteVariantR r;
  load(r, hex(kWorkedExample));
  EXPECT_EQ(toXml(r), kWorkedText);
  // Writing the text must not move the reader: the cursor is back at offset 0 after the whole tree
  // was walked.
  EXPECT_EQ(r.GetCurrentOffset(), 0u);
  CVxLiteVariantR back = fromXml(kWorkedText);
  EXPECT_EQ(bytesOf(back), hex(kWorkedExample));

  // Appends; a level left open starts the walk at the cursor and ends on the
  // first item.
  r.CurrentLevelBegin();
  CVxStringW text(u"pre:");
  r.LiteVariantToXML(text);
  EXPECT_EQ(text, CVxStringW(u"pre:<x runtype=\"vx_int32\" value=\"5\"/>"));
}

// A text element named __m_runType that comes first in its level is not written as an element. Its
// value replaces CVxListVariant as the level's runtype attribute, and reading turns the attribute
// back into that first element, so the bytes agree again.
TEST(LiteXml, StructRunTypeIsTheLevelsRunType) {
  CVxLiteVariantR r = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"p");
    w.Set(u"RVxIPoint", u"__m_runType");
    w.Set(3, u"x");
    w.Set(4, u"y");
    w.LevelEnd();
  });
  const std::u16string text = toXml(r);
  EXPECT_EQ(text,
            u"<p runtype=\"RVxIPoint\"><x runtype=\"vx_int32\" value=\"3\"/>"
            u"<y runtype=\"vx_int32\" value=\"4\"/></p>");
  CVxLiteVariantR back = fromXml(text);
  EXPECT_EQ(bytesOf(back), bytesOf(r));

  // Anywhere but first it is an ordinary text element.
  CVxLiteVariantR later = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"q");
    w.Set(1, u"a");
    w.Set(u"T", u"__m_runType");
    w.LevelEnd();
  });
  EXPECT_EQ(toXml(later),
            u"<q runtype=\"CVxListVariant\"><a runtype=\"vx_int32\" value=\"1\"/>"
            u"<__m_runType runtype=\"CVxStringW\" value=\"T\"/></q>");
}

// Puts the value kinds side by side in one level, looks for each element's text, then reads the
// values back by name. Searching for parts instead of comparing the whole text lets a failure name
// the kind that went wrong.
TEST(LiteXml, ValueTextsOfEveryKind) {
  unsigned char raw[] = {0, 1, 2, 250};
  CVxLiteVariantR r = build([&](CVxLiteVariantW& w) {
    w.LevelBegin(u"all");
    w.Set(true, u"b");
    w.Set(-7, u"i");
    w.Set(4000000000u, u"u");
    // The ends of the 64-bit ranges. The unsigned maximum would change if it went through a double
    // or a signed type on its way to text or back.
    w.Set(static_cast<__int64>(std::numeric_limits<__int64>::min()), u"l");
    w.Set(static_cast<unsigned __int64>(18446744073709551615ull), u"ul");
    w.Set(0.5, u"d");
    // In the string form a pointer is padded to sixteen upper-case hex digits. The file form
    // differs: it writes plain lower-case digits, as FileFormIndentsAndReadsBack shows.
    w.Set(reinterpret_cast<void*>(0xABCDEF), u"p");
    // The value stands between double quotes in a tag, so the quote, < and & have to be written as
    // character references; left bare they would end the value or break the markup.
    w.Set(u"a<b\"c&d", u"s");
    // Byte arrays are written as Base64: 0, 1, 2 give "AAEC", and the single byte 250 left over
    // gives "+g==" with its padding.
    w.Set(raw, sizeof raw, u"ba");
    // An empty byte array is still an element with an empty value. When read back it is found,
    // with a non-null pointer and size 0, and so differs from a missing one.
    w.Set(nullptr, std::size_t(0), u"none");
    // A null name is written as no_name, and after reading back the element can be found under
    // that name.
    w.Set(1, nullptr);
    w.LevelEnd();
  });
  const std::u16string text = toXml(r);
  for (const char16_t* part :
       {u"<b runtype=\"bool\" value=\"true\"/>", u"<i runtype=\"vx_int32\" value=\"-7\"/>",
        u"<u runtype=\"vx_uint32\" value=\"4000000000\"/>", u"<l runtype=\"vx_int64\" value=\"-9223372036854775808\"/>",
        u"<ul runtype=\"vx_uint64\" value=\"18446744073709551615\"/>",
        u"<d runtype=\"double\" value=\"0.500000000000000\"/>", u"<p runtype=\"voidPtr\" value=\"0000000000ABCDEF\"/>",
        u"<s runtype=\"CVxStringW\" value=\"a&#x003C;b&#x0022;c&#x0026;d\"/>",
        u"<ba runtype=\"CVxByteArray\" value=\"AAEC+g==\"/>", u"<none runtype=\"CVxByteArray\" value=\"\"/>",
        u"<no_name runtype=\"vx_int32\" value=\"1\"/>"})
    EXPECT_NE(text.find(part), std::u16string::npos) << qdr_test::toUtf8(part);

  CVxLiteVariantR back = fromXml(text);
  // The values lie inside the level "all", so it has to be opened before they can be found by
  // name.
  back.CurrentLevelBegin();
  // The defaults passed below differ from the stored values, so an element that was lost or
  // misread cannot pass by way of its default.
  EXPECT_TRUE(back.Get(u"b", false));
  EXPECT_EQ(back.Get(u"i", 0), -7);
  EXPECT_EQ(back.Get(u"u", 0u), 4000000000u);
  EXPECT_EQ(back.Get(u"l", static_cast<__int64>(0)), std::numeric_limits<__int64>::min());
  EXPECT_EQ(back.Get(u"ul", static_cast<unsigned __int64>(0)), 18446744073709551615ull);
  EXPECT_EQ(back.Get(u"d", 0.0), 0.5);
  EXPECT_EQ(back.Get(u"p", static_cast<void*>(nullptr)), reinterpret_cast<void*>(0xABCDEF));
  CVxStringW s;
  EXPECT_EQ(back.GetCVxStringW(s, u"s", u""), CVxStringW(u"a<b\"c&d"));
  CVxByteArray bytes;
  ASSERT_EQ(back.Get(u"ba", bytes), VX_OK);
  EXPECT_EQ(Bytes(static_cast<const unsigned char*>(bytes.GetData()),
                  static_cast<const unsigned char*>(bytes.GetData()) + bytes.GetSize()),
            Bytes(raw, raw + sizeof raw));
  // Starts at 9 so that the 0 expected below must have been set by the call.
  std::size_t count = 9;
  EXPECT_NE(back.Get(u"none", &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(back.Get(u"no_name", 0), 1);
}

TEST(LiteXml, DoublesReadBackExactlyInTheCLocale) {
  // With a null locale setlocale only asks for the current name. The name is copied because a
  // later setlocale call may overwrite the returned string.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // Where this locale is not installed the call changes nothing, and the loop still checks the
  // round trip, only without the decimal comma.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma, where installed
  // These values need care with digits, exponent or sign: 0.1 has no exact binary form, denorm_min
  // is the smallest double above zero, and -0.0 differs from 0.0 only in its sign bit.
  for (double value : {1e-20, 0.1, -123456.789, 1e300, std::numeric_limits<double>::denorm_min(), -0.0}) {
    CVxLiteVariantR r = build([&](CVxLiteVariantW& w) { w.Set(value, u"d"); });
    const std::u16string text = toXml(r);
    // Nothing else in the text holds a comma, so one found here could only come from the locale's
    // number format.
    EXPECT_EQ(text.find(u','), std::u16string::npos);
    CVxLiteVariantR back = fromXml(text);
    const double read = back.GetCurrentValue(1.0);
    // Compares the bits, since == would take 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(&read, &value, sizeof read), 0) << qdr_test::toUtf8(text);
  }
  // Restored before the last check, so the locale does not leak into tests that run later in the
  // process.
  std::setlocale(LC_NUMERIC, saved.c_str());
  CVxLiteVariantR half = build([](CVxLiteVariantW& w) { w.Set(0.25, u"d"); });
  // A plain value gets fifteen digits after the point. That form alone would turn 1e-20 into 0, so
  // the exact reading above depends on the writer using another form for such values.
  EXPECT_EQ(toXml(half), u"<d runtype=\"double\" value=\"0.250000000000000\"/>");
}

TEST(LiteXml, ScannerPassesOverWhatItCannotUse) {
  // One text and what must be left of it. The bytes are the reader's expected content in hex, and
  // an empty string means that nothing was kept.
  struct Case {
    const char* what;
    std::u16string text;
    const char* bytes;
  };
  // The rows show where the scanner goes on and where it gives up. After an unknown run type or an
  // element with no run type it continues and still keeps x = 5; after a tag that is cut off or
  // has no slash it keeps neither that element nor what follows.
  const Case cases[] = {
      {"unknown run type", u"<a runtype=\"unknown\" value=\"1\"/><x runtype=\"vx_int32\" value=\"5\"/>",
       "02 02 78 00 00 00 05 00 00 00"},
      {"text after the root's end",
       u"<x runtype=\"vx_int32\" value=\"5\"/></variant><y runtype=\"vx_int32\" value=\"6\"/>",
       "02 02 78 00 00 00 05 00 00 00"},
      {"element without run type", u"<v version=\"1\"><x runtype=\"vx_int32\" value=\"5\"/>",
       "02 02 78 00 00 00 05 00 00 00"},
      {"unreadable number gives 0", u"<x runtype=\"vx_int32\" value=\"abc\"/>", "02 02 78 00 00 00 00 00 00 00"},
      {"tag past the end", u"<x runtype=\"vx_int32\" value=\"5", ""},
      {"no slash ends the scan", u"<x runtype=\"vx_int32\" value=\"5\" ><y runtype=\"bool\" value=\"true\"/>", ""},
      {"bool only for exactly true", u"<b runtype=\"bool\" value=\"TRUE\"/>", "01 02 62 00 00 00 00"},
      {"nothing", u"just text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bytesOf(fromXml(c.text)), hex(c.bytes));
  }
  // A level refused at the top of a non-empty buffer: its items land at the top.
  CVxLiteVariantR flat = fromXml(
      u"<a runtype=\"vx_int32\" value=\"1\"/><L runtype=\"CVxListVariant\">"
      u"<b runtype=\"vx_int32\" value=\"2\"/></L><c runtype=\"vx_int32\" value=\"3\"/>");
  // b is found without opening L, and c is kept too, so the closing tag of the refused level does
  // not end the scan.
  EXPECT_EQ(flat.Get(u"a", 0), 1);
  EXPECT_EQ(flat.Get(u"b", 0), 2);
  EXPECT_EQ(flat.Get(u"c", 0), 3);

  // Replaces what the reader held.
  CVxLiteVariantR r;
  load(r, hex(kWorkedExample));
  // A level is left open on purpose: loading must drop the old position along with the old bytes.
  // Empty text is a valid input and leaves an empty reader.
  r.CurrentLevelBegin();
  ASSERT_EQ(r.LiteVariantFromXML(CVxStringW(u"")), VX_OK);
  EXPECT_EQ(r.GetSize(), 0u);
  EXPECT_FALSE(r.IsNextValue());
}

TEST(LiteXml, DeepTextStopsAtTheDepthLimit) {
  std::u16string text;
  // Fifty levels more than the limit, with as many closing tags, so the text itself is balanced
  // and only its depth is out of bounds.
  for (int i = 0; i < kMaxTreeDepth + 50; ++i) text += u"<L runtype=\"CVxListVariant\">";
  text += u"<x runtype=\"vx_int32\" value=\"5\"/>";
  for (int i = 0; i < kMaxTreeDepth + 50; ++i) text += u"</L>";
  CVxLiteVariantR r = fromXml(text);
  // Opens one level after another until the reader refuses. Reaching exactly the limit shows that
  // the surplus levels were dropped while the permitted ones stayed, and fromXml has already
  // checked that the load gave VX_OK.
  int depth = 0;
  while (r.CurrentLevelBegin() == VX_OK) ++depth;
  EXPECT_EQ(depth, kMaxTreeDepth);
}

TEST(LiteXml, FileFormIndentsAndReadsBack) {
  qdr_test::TempDir dir;
  CVxLiteVariantR r = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"a");
    w.LevelBegin(u"b");
    w.Set(reinterpret_cast<void*>(0xABC), u"p");
    w.LevelEnd();
    w.Set(-5, u"i");
    w.LevelEnd();
  });
  const std::string path = dir.file("lines.xml");
  // Building the wide path from the single chars is right only for ASCII paths, which the
  // temporary folder is expected to have.
  ASSERT_EQ(r.SaveToXMLFile(std::u16string(path.begin(), path.end()).c_str(), false, false, 1, 0), VX_OK);
  // Depth does not map directly to blanks: a stands at one blank, b and i inside it also at one,
  // and p inside b at two. Closing tags line up with their opening tags.
  EXPECT_EQ(fileUnits(path), std::u16string(1, u'\xFEFF') +
                                 u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<variant version=\"1.0\">\n"
                                 u" <a runtype=\"CVxListVariant\">\n"
                                 u" <b runtype=\"CVxListVariant\">\n"
                                 u"  <p runtype=\"voidPtr\" value=\"abc\"/>\n"
                                 u" </b>\n"
                                 u" <i runtype=\"vx_int32\" value=\"-5\"/>\n"
                                 u" </a>\n"
                                 u"</variant>\n");
  CVxLiteVariantR back;
  ASSERT_EQ(back.LoadFromXMLFile(std::u16string(path.begin(), path.end()).c_str(), false, false), VX_OK);
  // The line breaks, the indentation and the shorter pointer text must leave no trace in the
  // content.
  EXPECT_EQ(bytesOf(back), bytesOf(r));

  // One line, a single blank before each element; a shorter file replaces a longer one.
  ASSERT_EQ(r.SaveToXMLFile(std::u16string(path.begin(), path.end()).c_str(), false, false, 0, 5), VX_OK);
  // The whole file is compared, so a tail left over from the longer first version would show up
  // after the closing variant tag.
  EXPECT_EQ(fileUnits(path), std::u16string(1, u'\xFEFF') +
                                 u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\">"
                                 u" <a runtype=\"CVxListVariant\"> <b runtype=\"CVxListVariant\">"
                                 u" <p runtype=\"voidPtr\" value=\"abc\"/> </b>"
                                 u" <i runtype=\"vx_int32\" value=\"-5\"/> </a></variant>");
  ASSERT_EQ(back.LoadFromXMLFile(std::u16string(path.begin(), path.end()).c_str(), false, false), VX_OK);
  EXPECT_EQ(bytesOf(back), bytesOf(r));

  // Saving does not create missing folders; that and an absent file on loading both give
  // VX_E_NOTFOUND, while a null path is a bad argument.
  EXPECT_EQ(r.SaveToXMLFile(dir.fileW(u"missing/dir/x.xml").c_str(), false, false, 1, 0), VX_E_NOTFOUND);
  EXPECT_EQ(back.LoadFromXMLFile(dir.fileW(u"absent.xml").c_str(), false, false), VX_E_NOTFOUND);
  EXPECT_EQ(r.SaveToXMLFile(nullptr, false, false, 1, 0), VX_E_BADARG);
}

TEST(LiteXml, FileHeaderMustStandExactly) {
  qdr_test::TempDir dir;
  const std::u16string body = u"<x runtype=\"vx_int32\" value=\"5\"/></variant>";
  // Line breaks are allowed before the declaration and between it and the root, so "exactly"
  // concerns the mark and the two tags, not the white space around them.
  const std::u16string good = std::u16string(1, u'\xFEFF') +
                              u"\n<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                              u"<variant version=\"1.0\">" +
                              body;
  struct Case {
    const char* what;
    std::u16string text;
    bool read;
  };
  const Case cases[] = {
      {"good", good, true},
      {"odd trailing byte ignored", good, true},
      {"no byte-order mark", good.substr(1), false},
      {"other declaration", std::u16string(1, u'\xFEFF') + u"<?xml version=\"1.0\"?><variant version=\"1.0\">" + body,
       false},
      {"other root", std::u16string(1, u'\xFEFF') + u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant>" + body,
       false},
      {"empty", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("h.xml");
    writeUnits(path, c.text);
    // The row is recognised by the word "odd" in its label, so a reworded label would silently
    // turn it into a second "good" case.
    if (std::string(c.what).find("odd") != std::string::npos)
      std::ofstream(path, std::ios::binary | std::ios::app) << 'Z';
    CVxLiteVariantR r;
    // The reader is filled first because a refused header also returns VX_OK: only the content
    // tells the outcomes apart. An accepted file replaces the example, a refused one leaves it
    // untouched.
    load(r, hex(kWorkedExample));
    ASSERT_EQ(r.LoadFromXMLFile(std::u16string(path.begin(), path.end()).c_str(), false, false), VX_OK);
    EXPECT_EQ(bytesOf(r), c.read ? hex("02 02 78 00 00 00 05 00 00 00") : hex(kWorkedExample));
  }
}

TEST(LiteXml, TraceWritesOneLinePerTag) {
  CVxLiteVariantR r = build([](CVxLiteVariantW& w) {
    w.LevelBegin(u"L");
    // The percent sign checks that the tag goes out as data. Used as a format, "%s" would ask for
    // an argument that was never passed.
    w.Set(u"100%s", u"x");
    w.LevelEnd();
  });
  qdr_test::DiagCapture capture;
  ASSERT_EQ(r.Trace(), VX_OK);
  const auto lines = capture.traces();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, u"<L runtype=\"CVxListVariant\">");
  EXPECT_EQ(lines[1].message, u"<x runtype=\"CVxStringW\" value=\"100%s\"/>");
  EXPECT_EQ(lines[2].message, u"</L>");
}

TEST(LiteXml, OutsideReadersAcceptTheFile) {
  QDR_REQUIRE_TOOL("xmllint");
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  qdr_test::TempDir dir;
  // Includes the codes of <, the double quote and &, which Base64 keeps out of the markup.
  unsigned char raw[] = {0, 255, 60, 34, 38};
  CVxLiteVariantR r = build([&](CVxLiteVariantW& w) {
    w.LevelBegin(u"root");
    // Tab, CR and LF have to be written as references, because an XML parser turns bare ones in an
    // attribute into blanks. XML 1.0 cannot hold U+0007 in any form, so it is moved to U+F0007,
    // which the script checks as 0xF0000 + 7.
    w.Set(u"tab\tcr\rlf\nbell\x07<&\"\u00e9", u"text");
    w.Set(raw, sizeof raw, u"bytes");
    w.LevelBegin(u"inner");
    w.Set(-42, u"n");
    w.Set(2.5, u"d");
    w.LevelEnd();
    w.LevelEnd();
  });
  const std::string path = dir.file("out.xml");
  ASSERT_EQ(r.SaveToXMLFile(std::u16string(path.begin(), path.end()).c_str(), false, false, 1, 0), VX_OK);
  // Error output is joined to normal output so that a failure message shows what the tool
  // complained about.
  const qdr_test::CommandResult lint = qdr_test::runCommand("xmllint --noout '" + path + "' 2>&1");
  EXPECT_EQ(lint.status, 0) << lint.output;
  const std::string script = dir.file("check.py");
  // A failed assert ends Python with a non-zero status, which is what the test looks at. The
  // dictionary keeps one element per tag name, so the names in the tree above must stay distinct.
  // Double backslashes leave the escapes for Python to read.
  qdr_test::writeText(script,
                      "import base64, sys, xml.dom.minidom\n"
                      "d = xml.dom.minidom.parse(sys.argv[1])\n"
                      "e = {n.tagName: n for n in d.getElementsByTagName('*')}\n"
                      "t = e['text'].getAttribute('value')\n"
                      "assert t == 'tab\\tcr\\rlf\\nbell' + chr(0xF0000 + 7) + '<&\"\\u00e9', repr(t)\n"
                      "b = base64.b64decode(e['bytes'].getAttribute('value'))\n"
                      "assert b == bytes([0, 255, 60, 34, 38]), repr(b)\n"
                      "assert e['n'].getAttribute('value') == '-42'\n"
                      "assert float(e['d'].getAttribute('value')) == 2.5\n"
                      "assert e['inner'].getAttribute('runtype') == 'CVxListVariant'\n");
  const qdr_test::CommandResult check =
      qdr_test::runCommand(std::string(qdr_test::kPython) + " '" + script + "' '" + path + "' 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
}
