// The toolkit's small number helpers that several areas share: the "C"
// classes, the saturating cast, the leading-integer reader, the decimal
// reader's range rule and the round-trip rule with either fallback.
#include "w32_system/internal/VxText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

using namespace qdr_internal::w32;

TEST(TextNumbers, CClassesIgnoreTheHostLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the text that
  // the pointer refers to.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r'}) EXPECT_TRUE(isCSpace(c)) << int(c);
  // U+00A0 and U+2028 are spaces in Unicode but not in the "C" class. NUL must not count either,
  // or skipping blanks could run past the end of a text.
  for (char32_t c : {U'\0', U'\x1C', U'\xA0', U'\x2028', U'x'}) EXPECT_FALSE(isCSpace(c)) << int(c);
  EXPECT_TRUE(isCDigit(U'0') && isCDigit(U'9'));
  // "/" and ":" are the neighbours of "0" and "9" in ASCII, and U+0660 is a digit of another
  // script.
  EXPECT_FALSE(isCDigit(U'/') || isCDigit(U':') || isCDigit(U'\x0660'));
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(TextNumbers, SaturatingCastTruncatesAndClamps) {
  // A plain cast of NaN, or of a value whose whole part does not fit, is undefined in C++, so
  // these inputs need a defined answer.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturatingCast<int>(nan), 0);
  EXPECT_EQ(saturatingCast<int>(inf), INT32_MAX);
  EXPECT_EQ(saturatingCast<int>(-inf), INT32_MIN);
  // The fraction is cut towards zero, so this gives the largest int itself; the next line is the
  // first value that needs clamping.
  EXPECT_EQ(saturatingCast<int>(2147483647.9), INT32_MAX);
  EXPECT_EQ(saturatingCast<int>(2147483648.0), INT32_MAX);
  EXPECT_EQ(saturatingCast<int>(-2147483648.9), INT32_MIN);
  EXPECT_EQ(saturatingCast<int>(-7.9), -7);
  // Cutting -0.5 gives 0, while -1.0 is below the range and is clamped to 0.
  EXPECT_EQ(saturatingCast<unsigned>(-0.5), 0u);
  EXPECT_EQ(saturatingCast<unsigned>(-1.0), 0u);
  EXPECT_EQ(saturatingCast<unsigned>(4294967296.0), UINT32_MAX);
  EXPECT_EQ(saturatingCast<std::int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(saturatingCast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
  // This is 2^64 - 2048, the largest double below 2^64. It fits and must come through exactly, not
  // be clamped.
  EXPECT_EQ(saturatingCast<std::uint64_t>(18446744073709549568.0), 18446744073709549568ull);
}

TEST(TextNumbers, LeadingIntegerAsAtolReadsIt) {
  // A text without a digit after the optional sign is not read, and the 99 set before the call
  // stays.
  const struct {
    const char* text;
    bool read;
    long long value;
  } cases[] = {{" \t-42x", true, -42}, {"+7", true, 7}, {"x1", false, 99}, {"-", false, 99}};
  for (const auto& c : cases) {
    long long value = 99;
    EXPECT_EQ(readLeadingIntegerC(c.text, value), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  long long huge = 0;
  // Twenty digits are too many for a long long, but the text still counts as read. The value only
  // has to stay above the int range, so that clamping it gives the right limit.
  EXPECT_TRUE(readLeadingIntegerC("99999999999999999999", huge));
  EXPECT_GT(huge, static_cast<long long>(INT32_MAX));
  long long big = 0;
  // The same reader also takes UTF-16 text.
  readLeadingIntegerC(u"-99999999999999999999", big);
  EXPECT_EQ(clampToInt(big), INT32_MIN);
  EXPECT_EQ(clampToInt(3), 3);
}

TEST(TextNumbers, DecimalReaderGivesStrtodsAnswersOutOfRange) {
  // `used` is the number of characters taken. A number out of range is still taken whole: "1e400"
  // uses 5 and gives infinity, "-1e-400" uses 7 and gives a negative zero. "12x" stops after 2.
  const struct {
    std::string text;
    double value;
    std::size_t used;
  } cases[] = {{"1.5e3", 1500.0, 5}, {"1e400", HUGE_VAL, 5}, {"-1e400", -HUGE_VAL, 6}, {"1e-400", 0.0, 6},
               {"-1e-400", -0.0, 7}, {"12x", 12.0, 2},       {"4.9e-324", 4.9e-324, 8}};
  for (const auto& c : cases) {
    double value = 7.0;
    // The reader works between two pointers and returns the place where the number ends. If there
    // is no number it returns the start and leaves the value alone.
    const char* end = ReadDecimalC(c.text.data(), c.text.data() + c.text.size(), value);
    EXPECT_EQ(static_cast<std::size_t>(end - c.text.data()), c.used) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
  const std::string none = "x1";
  double value = 7.0;
  EXPECT_EQ(ReadDecimalC(none.data(), none.data() + none.size(), value), none.data());
  EXPECT_EQ(value, 7.0);
}

TEST(TextNumbers, RoundTripRuleWithEitherFallback) {
  // The format's text is kept only if it reads back to the same double. 1.5 passes as "1.500000".
  // 0.1 + 0.2 would give "0.300000", which is another number, so the fallback is used. For 1e-20
  // the 17-digit fallback gives "9.9999999999999995e-21", where the shortest form would be
  // "1e-20".
  const struct {
    double value;
    const char* format;
    RoundTripFallback fallback;
    std::string text;
  } cases[] = {{1.5, "%.6f", RoundTripFallback::Shortest, "1.500000"},
               {0.1 + 0.2, "%.6f", RoundTripFallback::Shortest, "0.30000000000000004"},
               {1e-7, "%.6f", RoundTripFallback::Shortest, "1e-07"},
               {0.1 + 0.2, "%.15g", RoundTripFallback::Exact17g, "0.30000000000000004"},
               {1e-20, "%.15f", RoundTripFallback::Exact17g, "9.9999999999999995e-21"}};
  for (const auto& c : cases) {
    // The "<" proves that the text is appended and does not replace what is there.
    std::string out = "<";
    AppendRoundTripDouble(out, c.value, c.format, c.fallback);
    EXPECT_EQ(out, "<" + c.text) << c.format;
    std::u16string wide;
    // The wide form takes a UTF-16 format. The formats are ASCII, so each character can be copied
    // as it is.
    const std::u16string format(c.format, c.format + std::char_traits<char>::length(c.format));
    AppendRoundTripDouble(wide, c.value, format.c_str(), c.fallback);
    EXPECT_EQ(wide, std::u16string(c.text.begin(), c.text.end())) << c.format;
  }
}

// The rule as printf and strtod state it: `format` when its text reads back
// to the same bits (any NaN for NaN), else "%.17g".
std::string printfRoundTrip(double value, const char* format) {
  // The longest text made here is the lowest double under "%.60f": a sign, 309 digits, a point and
  // 60 decimals, 371 characters in all.
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  const double back = std::strtod(text, nullptr);
  // Comparing bits tells -0.0 from 0.0, which == would not. NaN can come back with other bits, so
  // any NaN is accepted for NaN.
  if (!(std::memcmp(&back, &value, sizeof value) == 0 || (std::isnan(back) && std::isnan(value))))
    std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Against the toolkit's form (which writes plain formats with to_chars), over
// doubles of every size.
TEST(TextNumbers, RoundTripRuleAgreesWithPrintfAndStrtod) {
  // A fixed seed gives the same values on each run, so a failure can be repeated. It must not be
  // 0, since the shifts and xors below would then stay at 0.
  std::uint64_t seed = 88172645463325252ull;
  const char* formats[] = {"%.15f", "%.15g", "%.6f", "%.17g", "%.3e"};
  for (int n = 0; n < 20000; ++n) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    double value = 0;
    const std::uint64_t bits = seed;
    // Copying the bits reaches every kind of double, including subnormals, infinities and NaN; a
    // cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof value);
    // Random bits rarely give numbers with few digits, so every fourth value has at most three
    // decimals. As 4 and 5 share no factor, each of the five formats meets both sorts.
    if (n % 4 == 0) value = static_cast<double>(static_cast<std::int64_t>(seed >> 20)) / 1000.0;  // short decimals
    const char* format = formats[n % 5];
    std::string out;
    // No fallback is named here, so the default has to agree with the "%.17g" of printfRoundTrip.
    AppendRoundTripDouble(out, value, format);
    // The first mismatch ends the test; the format and n are enough to find the value again.
    ASSERT_EQ(out, printfRoundTrip(value, format)) << format << " " << n;
  }
  // The values at the edges of the double range and of the integer types,
  // in the longest and the shortest forms too.
  const double edges[] = {0.0,
                          -0.0,
                          4.9406564584124654e-324,
                          -2.5e-310,
                          2.2250738585072014e-308,
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          9223372036854775808.0,
                          9.2e18,
                          1e22,
                          1e23,
                          5e-7,
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::infinity()};
  for (const double value : edges) {
    // "%.0f" and "%.0g" lose digits of many of these values and so lead to the fallback, while the
    // 60-digit formats produce very long texts.
    for (const char* format : {"%.15f", "%.15g", "%.6f", "%.60f", "%.0f", "%.0g", "%.60e"}) {
      std::string out;
      AppendRoundTripDouble(out, value, format);
      EXPECT_EQ(out, printfRoundTrip(value, format)) << format << " " << value;
    }
  }
}

}  // namespace
