// One conversion of narrow text in the host's LC_CTYPE serves the strings,
// the platform layer's VX_Char2WChar / VX_WChar2Char and the formatter, each
// with its own rule for what does not convert: the strings keep the text
// before it, VX_Char2WChar fails, a formatted text fails the format and a
// formatted character is replaced. The same inputs through all of them.
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringW.h"

#include "LocaleGuard.h"

#include "w32_system/VxFormat.h"
#include "w32_system/VxStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string viaChar2WChar(const std::string& bytes, bool utf8, bool* ok) {
  char16_t buffer[64] = {};
  const int n = VX_Char2WChar(bytes.data(), static_cast<int>(bytes.size()), buffer, 64, utf8);
  *ok = n != 0 || bytes.empty();
  return std::u16string(buffer, static_cast<std::size_t>(n));
}

std::string viaWChar2Char(const std::u16string& units, bool* ok) {
  char buffer[64] = {};
  const int n = VX_WChar2Char(units.data(), static_cast<int>(units.size()), buffer, 64, false);
  *ok = n != 0 || units.empty();
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

TEST(NarrowTextRules, EachCallerKeepsItsRuleInAUtf8Locale) {
  qdr_test::LocaleGuard utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "C.UTF-8 not available";
  const struct {
    std::string bytes;
    std::u16string strings;    // CVxStringW: stops before the byte
    bool char2WCharOk;         // VX_Char2WChar fails on it
    std::u16string formatted;  // "%hs": the whole format fails ("-" then)
    std::u16string utf8Mode;   // VX_Char2WChar in UTF-8 mode: one U+FFFD a bad sequence
  } cases[] = {
      {"a\xC3\xA9\xF0\x9F\x98\x80", u"a\u00e9\U0001F600", true, u"a\u00e9\U0001F600", u"a\u00e9\U0001F600"},
      {"ab\xFF"
       "cd",
       u"ab", false, u"-",
       u"ab\uFFFD"
       u"cd"},
      {"ab\xE2\x82"
       "c",
       u"ab", false, u"-",
       u"ab\uFFFD"
       u"c"},
      {"ab\xE2\x82", u"ab", false, u"-", u"ab\uFFFD"},
      {"\xED\xA0\x80x", u"", false, u"-", u"\uFFFDx"},  // a surrogate's encoding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CVxStringW(c.bytes.c_str()).GetStdString(), c.strings) << c.bytes;
    bool ok = false;
    const std::u16string converted = viaChar2WChar(c.bytes, false, &ok);
    EXPECT_EQ(ok, c.char2WCharOk) << c.bytes;
    if (ok) {
      EXPECT_EQ(converted, c.strings) << c.bytes;
    }
    std::u16string formatted;
    if (VX_FormatAppend(formatted, u"%hs", c.bytes.c_str()) == VX_FORMAT_FAILED) formatted = u"-";
    EXPECT_EQ(formatted, c.formatted) << c.bytes;
    EXPECT_EQ(viaChar2WChar(c.bytes, true, &ok), c.utf8Mode) << c.bytes;
  }
  // A single formatted character is replaced, in both directions.
  std::u16string wide;
  VX_FormatAppend(wide, u"[%hc]", '\xFF');
  EXPECT_EQ(wide, u"[\uFFFD]");
  std::string narrow;
  VX_FormatAppend(narrow, "[%C|%S]", u'\xD800', u"\u00e9");
  EXPECT_EQ(narrow, "[?|\xC3\xA9]");
  // UTF-16 to narrow: a lone surrogate stops the strings, fails VX_WChar2Char
  // and the format.
  const std::u16string lone = u"a\u00e9\xD800z";
  EXPECT_EQ(CVxStringA(lone.c_str()).GetStdString(), "a\xC3\xA9");
  bool ok = true;
  viaWChar2Char(lone, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(VX_FormatAppend(narrow, "%S", lone.c_str()), VX_FORMAT_FAILED);
}

TEST(NarrowTextRules, EachCallerKeepsItsRuleInTheCLocale) {
  qdr_test::LocaleGuard c("C");
  ASSERT_TRUE(c.ok());
  const std::u16string wide = u"a\u00ff\u0100b";
  EXPECT_EQ(CVxStringA(wide.c_str()).GetStdString(), "a\xFF");  // stops before U+0100
  bool ok = true;
  viaWChar2Char(wide, &ok);
  EXPECT_FALSE(ok);
  std::string narrow;
  EXPECT_EQ(VX_FormatAppend(narrow, "%S", wide.c_str()), VX_FORMAT_FAILED);
  VX_FormatAppend(narrow, "%C%C", u'\u00ff', u'\u0100');
  EXPECT_EQ(narrow, "\xFF?");
  EXPECT_EQ(CVxStringW("\x80\xFF").GetStdString(), u"\u0080\u00ff");  // every byte converts
}
