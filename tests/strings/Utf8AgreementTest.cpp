// The codecs against Python's UTF-8 codec: every BMP scalar value and a
// sample of supplementary ones, plus the lone surrogates, where the lenient
// codec follows Python's "surrogatepass" on purpose.
#include "qdr_system/strings/CVxStringUtils.h"

#include "OutsideTool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The code points of the comparison; the Python side below lists the same.
std::u16string scalarValues() {
  std::u16string out;
  for (char32_t c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) out.push_back(static_cast<char16_t>(c));
  for (char32_t c = 0x10000;; c = (c + 257 > 0x10FFFF) ? 0x10FFFF : c + 257) {
    const char32_t v = c - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    if (c == 0x10FFFF) break;
  }
  return out;
}

const char kScalarScript[] =
    "import sys\n"
    "cps = [c for c in range(1, 0x10000) if not 0xD800 <= c <= 0xDFFF]\n"
    "c = 0x10000\n"
    "while c <= 0x10FFFF:\n"
    "    cps.append(c)\n"
    "    if c == 0x10FFFF: break\n"
    "    c = 0x10FFFF if c + 257 > 0x10FFFF else c + 257\n"
    "sys.stdout.buffer.write(''.join(map(chr, cps)).encode('utf-8'))\n";

const char kSurrogateScript[] =
    "import sys\n"
    "s = 'x'.join(chr(c) for c in range(0xD800, 0xE000))\n"
    "sys.stdout.buffer.write(s.encode('utf-8', 'surrogatepass'))\n";

std::u16string loneSurrogates() {
  std::u16string out;
  for (char32_t c = 0xD800; c < 0xE000; ++c) {
    if (c != 0xD800) out.push_back(u'x');
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

// Runs a Python script and returns its standard output (the script goes as
// hex, so that no quoting of the shell touches it).
std::string runPython(const char* script) {
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (const char* p = script; *p; ++p) {
    hex.push_back(digits[static_cast<unsigned char>(*p) >> 4]);
    hex.push_back(digits[static_cast<unsigned char>(*p) & 15]);
  }
  const qdr_test::CommandResult result =
      qdr_test::runCommand(std::string(qdr_test::kPython) + " -c \"exec(bytes.fromhex('" + hex + "').decode())\"");
  EXPECT_TRUE(result.ok()) << "status " << result.status;
  return result.output;
}

}  // namespace

TEST(Utf8Agreement, ScalarValuesMatchPython) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  const std::string python = runPython(kScalarScript);
  ASSERT_FALSE(python.empty());
  const std::u16string units = scalarValues();

  CVxStringA encoded;
  EXPECT_TRUE(CVxStringUtils::WtoUTF8(units.c_str(), encoded));
  EXPECT_TRUE(encoded.GetStdString() == python);
  EXPECT_TRUE(CVxStringA::Utf8FromUtf16(units.c_str()).GetStdString() == python);
  EXPECT_TRUE(CVxStringW(units).ToStdStringUtf8() == python);

  CVxStringW decoded;
  EXPECT_TRUE(CVxStringUtils::UTF8toW(python.c_str(), decoded));
  EXPECT_TRUE(decoded.GetStdString() == units);
  EXPECT_TRUE(CVxStringW::FromStdStringUtf8(python).GetStdString() == units);
  EXPECT_TRUE(CVxStringUtils::utf8_check_is_valid(python.c_str()));
}

TEST(Utf8Agreement, LoneSurrogatesMatchSurrogatePass) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  const std::string python = runPython(kSurrogateScript);
  ASSERT_FALSE(python.empty());
  const std::u16string units = loneSurrogates();

  CVxStringA encoded;
  CVxStringUtils::WtoUTF8(units.c_str(), encoded);
  EXPECT_TRUE(encoded.GetStdString() == python);
  CVxStringW decoded;
  EXPECT_TRUE(CVxStringUtils::UTF8toW(python.c_str(), decoded));
  EXPECT_TRUE(decoded.GetStdString() == units);
  // The strict members and the check refuse them, as Python's strict codec does.
  EXPECT_FALSE(CVxStringUtils::utf8_check_is_valid(python.c_str()));
  EXPECT_THROW(CVxStringW::FromStdStringUtf8(python), std::range_error);
  EXPECT_THROW(CVxStringW(units).ToStdStringUtf8(), std::range_error);
}
