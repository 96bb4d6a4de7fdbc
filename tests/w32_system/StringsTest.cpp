// Text helpers: conversions, number reading, comparison and lengths.
#include "w32_system/VxStrings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <string>

namespace {

// Runs the body with the thread's LC_CTYPE set to `name`; false when missing.
class ThreadLocale {
 public:
  // newlocale returns null for a name the host does not have; the thread then keeps its locale and
  // the destructor does nothing. uselocale changes the calling thread only.
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    if (locale_) {
      // The old locale must be back in place before this one is freed, because a locale still in
      // use by a thread must not be freed.
      uselocale(previous_);
      freelocale(locale_);
    }
  }
  bool ok() const { return locale_ != static_cast<locale_t>(nullptr); }

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Converts in two passes: a call without a buffer gives the size, and a second call fills a string
// of exactly that size. A '#' left in the result would mean a byte was counted but not written. A
// result of 0 gives an empty string.
std::string narrow(const std::u16string& text, int length, bool utf8, int* result) {
  *result = VX_WChar2Char(text.c_str(), length, nullptr, 0, utf8);
  std::string out(*result > 0 ? static_cast<std::size_t>(*result) : 0, '#');
  if (*result > 0) {
    EXPECT_EQ(VX_WChar2Char(text.c_str(), length, out.data(), *result, utf8), *result);
  }
  return out;
}

TEST(Strings, WChar2CharUtf8) {
  // The expected strings that include the terminator need an explicit count, as a string built
  // from a bare literal would stop before the NUL: "abc" gives 4. U+1F600 is two units in UTF-16
  // and four bytes in UTF-8. Half of such a pair turns into U+FFFD, the bytes EF BF BD.
  const struct {
    std::u16string text;
    int length;
    std::string expected;
  } cases[] = {
      {u"abc", -1, std::string("abc", 4)},  // the terminator is written and counted
      {u"abc", 2, "ab"},
      {u"abc", 0, ""},
      {u"\u00e9\u20ac", -1, std::string("\xC3\xA9\xE2\x82\xAC", 6)},
      {u"\U0001F600", 2, "\xF0\x9F\x98\x80"},
      {u"\U0001F600", 1, "\xEF\xBF\xBD"},                         // half a pair
      {std::u16string(1, u'\xDC00') + u"x", 2, "\xEF\xBF\xBDx"},  // a lone low surrogate
  };
  for (const auto& c : cases) {
    int result = 0;
    std::string out = narrow(c.text, c.length, true, &result);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(result, static_cast<int>(c.expected.size()));
  }
  char small[3];
  EXPECT_EQ(VX_WChar2Char(u"abc", -1, small, 3, true), 0);  // no room for the NUL
  // Of the negative lengths tried here, -1 means "up to the terminator" and -2 is refused.
  EXPECT_EQ(VX_WChar2Char(u"abc", -2, nullptr, 0, true), 0);
  EXPECT_EQ(VX_WChar2Char(nullptr, -1, nullptr, 0, true), 0);
}

TEST(Strings, NarrowConversionsFollowLcCtype) {
  {
    // The inner block ends this locale before the UTF-8 one is set.
    ThreadLocale c("C");
    ASSERT_TRUE(c.ok());
    int result = 0;
    EXPECT_EQ(narrow(u"a\u00ff", 2, false, &result), "a\xFF");
    // U+0100 is above the single-byte range, so the whole conversion fails. UTF-8 mode would put a
    // replacement character in place of a bad unit.
    EXPECT_EQ(VX_WChar2Char(u"a\u0100", 2, nullptr, 0, false), 0);
    vxwchar wide[3] = {};
    EXPECT_EQ(VX_Char2WChar("\xE9\xFF", 2, wide, 3, false), 2);
    EXPECT_EQ(wide[0], 0xE9);
    EXPECT_EQ(wide[1], 0xFF);
  }
  ThreadLocale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  int result = 0;
  EXPECT_EQ(narrow(u"\u00e9\U0001F600", 3, false, &result), "\xC3\xA9\xF0\x9F\x98\x80");
  vxwchar wide[4] = {};
  // One unit for the accented letter, two for the pair and one for the terminator make 4.
  EXPECT_EQ(VX_Char2WChar("\xC3\xA9\xF0\x9F\x98\x80", -1, wide, 4, false), 4);
  EXPECT_EQ(std::u16string(wide), u"\u00e9\U0001F600");
  EXPECT_EQ(VX_Char2WChar("\xC3", 1, nullptr, 0, false), 0);  // a cut sequence
  // Only the stray lead byte is replaced; the "x" after it is kept, which gives two units.
  EXPECT_EQ(VX_Char2WChar("\xC3x", 2, wide, 4, true), 2);     // UTF-8 mode replaces it
  EXPECT_EQ(wide[0], 0xFFFD);
}

TEST(Strings, StringToDoubleInTheCLocale) {
  // The host's numeric locale must not matter; C.UTF-8 is what the test host has.
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  // The whole text must be a number, with blanks allowed around it. So "1,5" is refused and not
  // read as 1, while a number too large counts as read and gives HUGE_VAL.
  const struct {
    std::u16string text;
    int status;
    double value;
  } cases[] = {
      {u"1.5", VX_OK, 1.5},        {u"  -2.25e3 ", VX_OK, -2250.0},  {u"1e400", VX_OK, HUGE_VAL},
      {u"", VX_E_NOTFOUND, 0},     {u"abc", VX_E_NOTFOUND, 0},       {u"1,5", VX_E_NOTFOUND, 0},
      {u"2.5x", VX_E_NOTFOUND, 0}, {u"2.5\u00e9", VX_E_NOTFOUND, 0},
  };
  for (const auto& c : cases) {
    // On failure the -99 must still be there.
    double value = -99;
    EXPECT_EQ(VX_StringToDouble(c.text.c_str(), &value), c.status);
    EXPECT_EQ(value, c.status == VX_OK ? c.value : -99);
  }
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(VX_StringToDouble(nullptr, nullptr), VX_E_BADARG);
}

TEST(Strings, Wtoi) {
  // Reading skips blanks, takes a sign and stops at the first character that is not a digit.
  // Values beyond int are clamped to its limits. The lowest int is written as a subtraction
  // because 2147483648 does not fit an int.
  const struct {
    std::u16string text;
    int value;
  } cases[] = {{u"42", 42},
               {u"  -17abc", -17},
               {u"+8", 8},
               {u"x1", 0},
               {u"", 0},
               {u"2147483647", 2147483647},
               {u"99999999999", 2147483647},
               {u"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(VX_wtoi(c.text.c_str()), c.value);
  EXPECT_EQ(VX_wtoi(nullptr), 0);
}

TEST(Strings, CaseInsensitiveComparison) {
  EXPECT_EQ(VX_wcsicmp(u"Descending", u"dESCENDING"), 0);
  EXPECT_LT(VX_wcsicmp(u"abc", u"ABD"), 0);
  EXPECT_GT(VX_wcsicmp(u"abcd", u"ABC"), 0);
  EXPECT_EQ(VX_wcsnicmp(u"ABCx", u"abcy", 3), 0);
  EXPECT_NE(VX_wcsnicmp(u"ABCx", u"abcy", 4), 0);
  // Both texts end before the count of 10, so the comparison has to stop at the terminators.
  EXPECT_EQ(VX_wcsnicmp(u"ab", u"AB", 10), 0);
  EXPECT_EQ(VX_stricmp("Qdr/Src", "qdr/src"), 0);
  // By character code "a" (97) comes after "B" (66); only with case ignored does it come first.
  EXPECT_LT(VX_stricmp("a", "B"), 0);
  EXPECT_EQ(VX_strnicmp("abX", "ABy", 2), 0);
  EXPECT_EQ(VX_stricmp(nullptr, nullptr), 0);
  // Null sorts before the empty text, while two nulls are equal.
  EXPECT_LT(VX_wcsicmp(nullptr, u""), 0);
}

TEST(Strings, Lengths32BothCallForms) {
  // The same kind of result goes into an int here and an unsigned below, both without a cast.
  int asInt = strlen32("abc");
  unsigned asUnsigned = wcslen32(u"abcd");
  EXPECT_EQ(asInt, 3);
  EXPECT_EQ(asUnsigned, 4u);
  // Unlike strlen, this accepts null and counts it as empty.
  EXPECT_EQ(strlen32(nullptr), 0u);
  EXPECT_EQ(wcslen32(u""), 0u);
}

}  // namespace
