// OutsideCheckTest.cpp - documents written by the library are read by other
// XML parsers: xmllint accepts them and Python's xml.dom.minidom reads the same
// values back (after the private-use mapping of control units).
#include "OutsideTool.h"
#include "TempDir.h"
#include "XmlTestSupport.h"

#include "qdr_system/variantxml/CVxXMLAPI.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

using namespace xml_test;

namespace {

// Saves one generated tree as a UTF-16 and a UTF-8 document, writes both to files and has two
// outside programs read them. The script prints one line per value, with the run type, the text in
// hex and the bits of a double separated by tabs. The hex helpers turn these fields back into
// values, which are compared in document order with the vectors that corpus() filled along with
// the tree. Strings and doubles are counted separately, so each vector has its own index.
std::u16string fromHex16(const std::string& hex) {
  std::u16string units;
  // Four digits make one unit, low byte first: "4100" gives 0x0041. An incomplete group at the end
  // is ignored.
  for (std::size_t i = 0; i + 3 < hex.size(); i += 4) {
    const unsigned low = std::stoul(hex.substr(i, 2), nullptr, 16);
    const unsigned high = std::stoul(hex.substr(i + 2, 2), nullptr, 16);
    units.push_back(static_cast<char16_t>(low | (high << 8)));
  }
  return units;
}

// Expects sixteen digits, low byte first, and so starts at the last pair: "000000000000F03F"
// becomes 0x3FF0000000000000, which is 1.0. An empty field makes substr throw.
double fromHexDouble(const std::string& hex) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | std::stoul(hex.substr(i * 2, 2), nullptr, 16);
  return std::bit_cast<double>(bits);
}

// The hard strings and doubles, each a member of one plain list.
CVxVariant corpus(std::vector<std::u16string>& strings, std::vector<double>& doubles) {
  std::u16string controls;
  for (char16_t unit = 0; unit < 32; ++unit) controls.push_back(unit);
  strings = {controls.substr(1),  // NUL ends a string value
             u"<",
             u">",
             u"&",
             u"&#",
             u"&#x41;",
             u"\"'",
             u"\r",
             u"\n",
             u"\t",
             u"a\r\nb\tc",
             u"\U0001F600 \U00010000 \U0010FFFD",
             u"end&",
             u"\u00E9\u4E2D",
             std::u16string(5000, u'x') + u"<&>"};
  // Includes the smallest subnormal, the smallest normal number and negative zero, where lost
  // digits or a lost sign would show.
  doubles = {0.1, 1e-20, 5e-324, 2.2250738585072014e-308, -0.0, 1e300, 123.456};
  // A fixed seed gives the same values on every run. It must not be zero, since the shift and xor
  // steps would then yield zero forever.
  std::uint64_t state = 0x243F6A8885A308D3u;
  for (int i = 0; i < 40; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const double value = std::bit_cast<double>(state);
    // Random bits can also form an infinity or a NaN; those are dropped, so fewer than 40 values
    // may be added.
    if (std::isfinite(value)) doubles.push_back(value);
  }
  CVxVariant tree(CVxListVariant(), u"corpus");
  for (const std::u16string& s : strings) tree.Append(CVxVariant(CVxStringW(s), u"s"));
  for (double d : doubles) tree.Append(CVxVariant(d, u"d"));
  return tree;
}

// What a reader that resolves character references sees of a string value.
std::u16string expectedText(const std::u16string& original) { return original == u"&#x41;" ? u"A" : original; }

}  // namespace

TEST(OutsideCheck, XmllintAndMinidomReadTheDocuments) {
  QDR_REQUIRE_TOOL("xmllint");
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  std::vector<std::u16string> strings;
  std::vector<double> doubles;
  const CVxVariant tree = corpus(strings, doubles);
  CVxSerializerXMLString serializer;
  CVxStringW text16;
  CVxStringA text8;
  ASSERT_EQ(VX_OK, serializer.Save(CVxVariant(&text16, u"string"), tree));
  ASSERT_EQ(VX_OK, serializer.Save(CVxVariant(&text8, u"stringUTF8"), tree));

  qdr_test::TempDir dir;
  const std::string file16 = dir.file("doc16.xml"), file8 = dir.file("doc8.xml");
  // The size is in bytes and leaves out the terminating NUL. The units go out in the machine's
  // byte order.
  qdr_test::writeBytes(file16, text16.GetString(), text16.GetLength() * sizeof(char16_t));
  qdr_test::writeBytes(file8, text8.GetString(), text8.GetLength());
  const std::string script = std::string(QDR_TEST_SOURCE_DIR) + "/tests/serializerxml/tools/read_values.py";

  for (const std::string& file : {file16, file8}) {
    SCOPED_TRACE(file);
    const qdr_test::CommandResult lint = qdr_test::runCommand("xmllint --noout '" + file + "' 2>&1");
    EXPECT_EQ(0, lint.status) << lint.output;

    const qdr_test::CommandResult values =
        qdr_test::runCommand(std::string(qdr_test::kPython) + " '" + script + "' '" + file + "' 2>&1");
    ASSERT_EQ(0, values.status) << values.output;
    std::istringstream lines(values.output);
    std::string line;
    std::size_t stringIndex = 0, doubleIndex = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string runtype, hex, bits;
      // Hex keeps tabs and line ends inside a value from breaking this line format.
      std::getline(fields, runtype, '\t');
      std::getline(fields, hex, '\t');
      std::getline(fields, bits, '\t');
      if (runtype == "CVxStringW") {
        ASSERT_LT(stringIndex, strings.size());
        CVxStringW seen(fromHex16(hex));
        CVxXMLAPI::RevalidateXML_AttValue(seen);
        EXPECT_EQ(utf8(expectedText(strings[stringIndex])), utf8(seen)) << "string " << stringIndex;
        ++stringIndex;
      } else if (runtype == "double") {
        ASSERT_LT(doubleIndex, doubles.size());
        // Compares bits because 0.0 == -0.0 would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(doubles[doubleIndex]), std::bit_cast<std::uint64_t>(fromHexDouble(bits)))
            << "double " << doubles[doubleIndex];
        ++doubleIndex;
      }
    }
    // The loop passes over lines with other run types, so values that are missing from the output
    // are noticed only by these counts.
    EXPECT_EQ(strings.size(), stringIndex);
    EXPECT_EQ(doubles.size(), doubleIndex);
  }
}
