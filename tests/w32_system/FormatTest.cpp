// The formatter against glibc snprintf for the numeric conversions, and the
// legacy text conversions against expected texts.
#include "w32_system/VxFormat.h"

#include "DiagCapture.h"
#include "CommaLocale.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

using qdr_test::toUtf8;

// Turns each byte into one UTF-16 unit, which is right for ASCII only. The format strings that
// expectLikeGlibc passes here are ASCII.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Collects the variable arguments and lets VX_FormatAppendV append to an empty string. The
// returned count is dropped, so a failed format shows up as empty text. Arguments must have the
// type their conversion reads, as with printf, because nothing checks them here.
std::string narrowFormat(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  VX_FormatAppendV(out, format, args);
  va_end(args);
  return out;
}

// The UTF-16 twin of narrowFormat; the types of out and format select the wide overload. In these
// formats %s expects char16_t text, so the same argument list is not always valid for both
// helpers.
std::u16string wideFormat(const char16_t* format, ...) {
  std::u16string out;
  va_list args;
  va_start(args, format);
  VX_FormatAppendV(out, format, args);
  va_end(args);
  return out;
}

// Formats `value` with our spelling in both widths and with glibc's spelling
// through snprintf; the three texts must agree.
template <class... A>
void expectLikeGlibc(const std::string& ours, const std::string& glibc, A... values) {
  // The longest reference built here is 703 characters, from "%300d|%.400f": 300, the bar, and 402
  // for "0." with its 400 digits. A longer one would be cut by snprintf and no longer match.
  char reference[1024];
  int n = std::snprintf(reference, sizeof reference, glibc.c_str(), values...);
  // A failure leaves this helper before reference is compared, but the calling test carries on
  // with its next line.
  ASSERT_GE(n, 0) << glibc;
  EXPECT_EQ(narrowFormat(ours.c_str(), values...), reference) << "narrow " << ours;
  // The wide result is converted to UTF-8 so that both widths are held against the one glibc text.
  EXPECT_EQ(toUtf8(wideFormat(widen(ours).c_str(), values...)), reference) << "wide " << ours;
}

// The pairs check how flags combine: with "+ " the plus wins over the space, and " 0" with width 8
// turns 42 into a space followed by 0000042.
const char* const kFlags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#", "+ "};
const char* const kWidths[] = {"", "1", "8", "25"};
// "." and ".0" both mean precision zero, with which an integer 0 prints no digits, while the empty
// entry leaves the conversion's default in force.
const char* const kPrecisions[] = {"", ".", ".0", ".3", ".12"};

// Every conversion with every flag set, width and precision of the tables, for each value.
template <class T, std::size_t N>
void expectEverySpecLikeGlibc(std::initializer_list<const char*> conversions, const T (&values)[N]) {
  // The tables give 12 * 4 * 5 = 240 specs for each conversion and value, so an entry added to one
  // of them multiplies the work. The seven integers under six conversions already make 10080 calls
  // to expectLikeGlibc.
  for (const char* conv : conversions)
    for (const char* flags : kFlags)
      for (const char* width : kWidths)
        for (const char* precision : kPrecisions)
          for (T v : values) {
            // The brackets make padding and empty results visible: flags "-+", width 8 and
            // precision .3 give "[%-+8.3d]", which turns 42 into "[+042    ]".
            std::string f = std::string("[%") + flags + width + precision + conv + "]";
            expectLikeGlibc(f, f, v);
          }
}

TEST(Format, IntegerConversionsMatchGlibc) {
  // The minimum has no positive counterpart in int, so its digits cannot come from a plain
  // negation. The unsigned conversions read the same bits, so -1 becomes 4294967295 or ffffffff.
  const int values[] = {0, 1, -1, 42, -987654, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  expectEverySpecLikeGlibc({"d", "i", "u", "x", "X", "o"}, values);
}

TEST(Format, FloatingConversionsMatchGlibc) {
  // The list holds signed zero, ties, extremes and non-finite values. 0.5 and 2.5 are exact ties,
  // which "%.0f" rounds to the even 0 and 2, and 999999.5 carries into a new digit, giving 1e+06
  // under %g.
  const double values[] = {0.0,
                           -0.0,
                           1.5,
                           0.1,
                           2.5,
                           123456.789,
                           1e-10,
                           1e300,
                           -2.5e-300,
                           0.5,
                           999999.5,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max()};
  expectEverySpecLikeGlibc({"e", "E", "f", "F", "g", "G", "a", "A"}, values);
}

TEST(Format, LengthModifiersMapToTheirSizes) {
  // Both constants need more than 32 bits, so a modifier that fetched or printed only half of the
  // value would change the digits.
  const long long big = -1234567890123456789LL;
  const unsigned long long ubig = 0xFEDCBA9876543210ULL;
  expectLikeGlibc("%I64d", "%lld", big);
  expectLikeGlibc("%I64u|%I64x|%I64X", "%llu|%llx|%llX", ubig, ubig, ubig);
  expectLikeGlibc("%-+24I64d|%020I64u", "%-+24lld|%020llu", big, ubig);
  expectLikeGlibc("%lld|%llu|%llx", "%lld|%llu|%llx", big, ubig, ubig);
  // The shifted values have only bit 40 or 41 set, so their low 32 bits are zero and a 32-bit
  // reading would print 0.
  expectLikeGlibc("%Id|%Iu|%Ix|%IX", "%zd|%zu|%zx|%zX", std::size_t{1} << 40, std::size_t{1} << 41,
                  std::size_t{0xABCDEF012345}, std::size_t{0xABCDEF012345});
  expectLikeGlibc("%I32d|%I32x", "%d|%x", -5, 0xBEEFu);
  // "%ld" and "%lu" are 32-bit.
  expectLikeGlibc("%ld|%lu|%lx", "%d|%u|%x", -7, 4000000000u, 0xDEADBEEFu);
  // The values travel as int and the modifier narrows them: 70000 becomes 4464 in 16 bits, and 300
  // becomes 44 in 8 bits.
  expectLikeGlibc("%hd|%hu|%hx|%hhd|%hhu", "%hd|%hu|%hx|%hhd|%hhu", 70000, 70000, 70000, 300, 300);
  expectLikeGlibc("%zu|%jd|%td", "%zu|%jd|%td", std::size_t{77}, std::intmax_t{-78}, std::ptrdiff_t{79});
  expectLikeGlibc("%lf|%Lf|%Le", "%f|%Lf|%Le", 0.25, 1.0L / 3, 2.0L / 3);
}

TEST(Format, StarWidthAndPrecision) {
  expectLikeGlibc("[%*d]", "[%*d]", 8, 42);
  expectLikeGlibc("[%*d]", "[%*d]", -8, 42);  // negative width left-justifies
  expectLikeGlibc("[%.*f]", "[%.*f]", 2, 3.14159);
  expectLikeGlibc("[%.*f]", "[%.*f]", -1, 3.14159);  // negative precision: none
  // Star arguments are taken in order before the value: width 14, then precision 3. The result is
  // "6.020e+23" followed by five blanks.
  expectLikeGlibc("[%-*.*e]", "[%-*.*e]", 14, 3, 6.02e23);
  // An integer precision switches the 0 flag off, so 123 gets nine digits, 000000123, and three
  // blanks fill the width of 12.
  expectLikeGlibc("[%0*.*I64d]", "[%0*.*lld]", 12, 9, 123LL);
}

TEST(Format, LongFieldsGoPastTheStackBuffer) {
  expectLikeGlibc("%300d|%.400f", "%300d|%.400f", 5, 1.0 / 3);
  std::u16string out = u"prefix:";
  // The result counts only what was appended, 999 blanks and the "x", while the string grows to
  // 1007 with its old seven units.
  EXPECT_EQ(VX_FormatAppend(out, u"%1000s", u"x"), 1000u);
  EXPECT_EQ(out.size(), 1007u);
  EXPECT_EQ(out.substr(0, 7), u"prefix:");
  EXPECT_EQ(out.back(), u'x');
}

// Both texts are complete when a row is built, so all the formatting is done before the comparing
// loop starts.
struct TextCase {
  std::u16string expected;
  std::u16string actual;
};

TEST(Format, LegacyTextConversionsInWideFormats) {
  // This is the target offered to %n. The format must take the pointer off the argument list, or
  // %d would not receive the 7, yet leave the value alone.
  int stored = 12345;
  // In a wide format %s and %c take wide text and %S and %C narrow text, while h forces narrow and
  // l or w forces wide. %p gives 16 uppercase digits without a prefix. The unknown %y is copied
  // and uses up no argument, so the 5 is still there for %d.
  const TextCase cases[] = {
      {u"[abc]", wideFormat(u"[%s]", u"abc")},
      {u"[abc]", wideFormat(u"[%hs]", "abc")},
      {u"[abc]", wideFormat(u"[%S]", "abc")},
      {u"[abc]", wideFormat(u"[%ls]", u"abc")},
      {u"[abc]", wideFormat(u"[%ws]", u"abc")},
      {u"[A|B|C|D]", wideFormat(u"[%c|%hc|%C|%lc]", u'A', 'B', 'C', u'D')},
      {u"[   ab]", wideFormat(u"[%5.2s]", u"abcdef")},
      {u"[ab   ]", wideFormat(u"[%-5.2s]", u"abcdef")},
      {u"[   ab]", wideFormat(u"[%5.2hs]", "abcdef")},
      {u"[   xy]", wideFormat(u"[%*.*s]", 5, 2, u"xyz")},
      {u"[    Q]", wideFormat(u"[%5c]", u'Q')},
      {u"[(null)|(null)]",
       wideFormat(u"[%s|%hs]", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr))},
      {u"[\u00e4\u20ac\U0001F600]", wideFormat(u"[%s]", u"\u00e4\u20ac\U0001F600")},
      {u"[000000001234ABCD]", wideFormat(u"[%p]", reinterpret_cast<void*>(0x1234abcdULL))},
      {u"[0000000000000000]", wideFormat(u"[%p]", nullptr)},
      {u"[  FFFFFFFFFFFFFFFF]", wideFormat(u"[%18p]", reinterpret_cast<void*>(~0ULL))},
      {u"[100%]", wideFormat(u"[%d%%]", 100)},
      {u"[ab7]", wideFormat(u"[a%nb%d]", &stored, 7)},
      {u"[%y|5]", wideFormat(u"[%y|%d]", 5)},
      {u"[trail%", wideFormat(u"[trail%")},
  };
  for (const TextCase& c : cases) EXPECT_EQ(toUtf8(c.actual), toUtf8(c.expected));
  EXPECT_EQ(stored, 12345) << "%n must never store";
}

TEST(Format, LegacyTextConversionsInNarrowFormats) {
  // In a narrow format plain %s is narrow and %S is wide, the reverse of the wide formats, whereas
  // %hs and %ls keep their meaning.
  EXPECT_EQ(narrowFormat("[%s|%hs|%S|%ls]", "a", "b", u"c", u"d"), "[a|b|c|d]");
  EXPECT_EQ(narrowFormat("[%c|%C|%lc]", 'x', u'y', u'z'), "[x|y|z]");
  EXPECT_EQ(narrowFormat("[%5.2S]", u"abcdef"), "[   ab]");
  EXPECT_EQ(narrowFormat("[%p]", reinterpret_cast<void*>(0xabcULL)), "[0000000000000ABC]");
}

TEST(Format, PrecisionBoundsTheReadOfUnterminatedText) {
  const char16_t wide[3] = {u'a', u'b', u'c'};  // no terminator
  const char narrow[3] = {'d', 'e', 'f'};
  // The precision must end the read before a terminator is looked for. A fourth unit of wide would
  // lie outside the array, and of narrow only "de" is taken.
  EXPECT_EQ(wideFormat(u"%.3s%.2hs", wide, narrow), u"abcde");
}

TEST(Format, NarrowTextInTheCLocaleKeepsByteValues) {
  // The expectations below hold only in the "C" locale, where bytes map to the same code values.
  // Tests that switch the locale must therefore put it back.
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  EXPECT_EQ(wideFormat(u"%hs", "\xE4\xFF"), u"\u00e4\u00ff");
  EXPECT_EQ(narrowFormat("%S", u"\u00e4\u00ff"), "\xE4\xFF");
  EXPECT_EQ(narrowFormat("%C", u'\u20ac'), "?");  // a single character is replaced, never fails
}

TEST(Format, NarrowTextInUtf8LocaleIsDecoded) {
  // The name is copied because a later setlocale call may overwrite the storage the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "C.UTF-8 not available";
  // A single character that cannot be converted is replaced, here by U+FFFD and in the narrow
  // format by "?". The whole texts around it are decoded normally, the four-byte sequence becoming
  // a surrogate pair.
  std::u16string wide = wideFormat(u"[%hs|%hc]", "\xC3\xA4\xF0\x9F\x98\x80", '\xFF');
  std::string narrow = narrowFormat("[%S|%C]", u"\u00e4\U0001F600", u'\xD800');
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(wide, u"[\u00e4\U0001F600|\uFFFD]");
  EXPECT_EQ(narrow, "[\xC3\xA4\xF0\x9F\x98\x80|?]");
}

// A text of the other width that cannot be converted fails the whole format:
// nothing is appended, the buffer forms give -1 and an empty text.
TEST(Format, UnconvertibleTextFailsTheFormat) {
  struct WideCase {
    const char* locale;
    const char16_t* format;
    const char* text;
  };
  const WideCase wideCases[] = {
      {"C.UTF-8", u"%hs", "ok\xFF"},        // a byte no sequence starts with
      {"C.UTF-8", u"%S", "\x80"},           // a lone continuation byte
      {"C.UTF-8", u"[%hs]", "a\xC3"},       // cut at the end
      {"C.UTF-8", u"%.2hs", "a\xC3\xA4"},   // cut by the precision
      {"C.UTF-8", u"%hs", "\xC0\x80"},      // overlong
      {"C.UTF-8", u"%hs", "\xED\xA0\x80"},  // an encoded surrogate
      {"C.UTF-8", u"%8hs", "\xFF"},         // right-justified: counted first
      {"C.UTF-8", u"%-8hs", "\xFF"},        // left-justified: counted while written
      {"C.UTF-8", u"%hs %d", "\xFF"},
  };
  struct NarrowCase {
    const char* locale;
    const char* format;
    const char16_t* text;
  };
  const NarrowCase narrowCases[] = {
      {"C", "%S", u"a\u0100"},  // above 0xFF in the byte locale
      {"C", "%ls", u"\u20ac"},
      {"C.UTF-8", "%S",
       u"a\xD800"
       u"b"},                          // lone high surrogate
      {"C.UTF-8", "%ws", u"\xDC00"},   // lone low surrogate
      {"C.UTF-8", "%-4S", u"\xD83D"},  // high surrogate at the end
  };
  for (const WideCase& c : wideCases) {
    SCOPED_TRACE(toUtf8(c.format) + " " + c.text);
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, c.locale)) GTEST_SKIP() << c.locale << " not available";
    // The same row goes through the append, bounded and unbounded forms. The old contents "kept"
    // and "zzz" tell an untouched string from a buffer that was emptied.
    std::u16string out = u"kept";
    // The 5 is there for the "%hs %d" row; the other formats ignore it, as surplus variable
    // arguments are allowed.
    const std::size_t appended = VX_FormatAppend(out, c.format, c.text, 5);
    char16_t buffer[16] = u"zzz";
    const int bounded = VX_snwprintf(buffer, 16, c.format, c.text, 5);
    char16_t big[64] = u"zzz";
    const int unbounded = VX_swprintf(big, c.format, c.text, 5);
    // The locale goes back before the checks, so a failing one cannot leave later tests in the
    // wrong locale.
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(appended, VX_FORMAT_FAILED);
    EXPECT_EQ(out, u"kept");
    EXPECT_EQ(bounded, -1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(unbounded, -1);
    EXPECT_EQ(big[0], 0);
  }
  for (const NarrowCase& c : narrowCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.format + " " + toUtf8(c.text));
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, c.locale)) GTEST_SKIP() << c.locale << " not available";
    std::string out = "kept";
    // Only the append form is tried for narrow output, since the buffer functions used above write
    // char16_t text.
    const std::size_t appended = VX_FormatAppend(out, c.format, c.text);
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(appended, VX_FORMAT_FAILED);
    EXPECT_EQ(out, "kept");
  }
  // A long text that fails only after the stack buffer is full fails as well.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "C.UTF-8 not available";
  // A thousand valid characters come before the bad byte, so much of the output exists when the
  // failure is found. Neither they nor the leading "y" may reach out.
  const std::string longText = std::string(1000, 'x') + "\xFF";
  std::u16string out = u"kept";
  const std::size_t appended = VX_FormatAppend(out, u"%s%hs", u"y", longText.c_str());
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(appended, VX_FORMAT_FAILED);
  EXPECT_EQ(out, u"kept");
}

TEST(Format, NumbersUseTheCLocaleWhateverTheHostSet) {
  qdr_test::CommaLocale comma;
  if (!comma.active()) QDR_SKIP_UNLESS_CI("no locale with a decimal comma could be made (localedef)");
  char glibc[32];
  // This confirms that the comma locale really governs snprintf; without it the expectations below
  // could pass with no comma to resist.
  std::snprintf(glibc, sizeof glibc, "%.2f", 1.5);
  EXPECT_STREQ(glibc, "1,50") << "the host's locale is in effect";
  EXPECT_EQ(wideFormat(u"%.2f|%g|%e", 1.5, 0.25, 2.0), u"1.50|0.25|2.000000e+00");
  EXPECT_EQ(narrowFormat("%.2f|%.1E", 1.5, 12.0), "1.50|1.2E+01");
}

TEST(Format, BoundedAndUnboundedBufferForms) {
  // Eight units hold at most seven characters and the terminator. "hello-42" needs nine, so it is
  // stored as "hello-4" while the call returns 8; a result equal to or above the size therefore
  // means the text was cut.
  char16_t buffer[8];
  EXPECT_EQ(VX_snwprintf(buffer, 8, u"%s-%d", u"hello", 42), 8);  // whole length, as snprintf
  EXPECT_EQ(std::u16string(buffer), u"hello-4");
  EXPECT_EQ(VX_snwprintf(buffer, 8, u"%d", 7), 1);
  EXPECT_EQ(std::u16string(buffer), u"7");
  buffer[0] = u'z';
  EXPECT_EQ(VX_snwprintf(buffer, 0, u"%d", 123), 3);  // measures only
  EXPECT_EQ(buffer[0], u'z');
  // A null buffer is accepted together with size 0, which lets a caller measure first and allocate
  // afterwards.
  EXPECT_EQ(VX_snwprintf(nullptr, 0, u"%d", 12345), 5);
  EXPECT_EQ(VX_snwprintf(buffer, 8, nullptr), -1);

  char16_t big[64];
  // This form is given no size, so the caller must provide enough room. 0.25 is an exact tie at
  // one decimal and rounds to the even 0.2, which makes eight units in all.
  EXPECT_EQ(VX_swprintf(big, u"%I64d/%hs/%.1f", -5LL, "x", 0.25), 8);
  EXPECT_EQ(std::u16string(big), u"-5/x/0.2");
}

TEST(Format, AppendKeepsExistingTextAndReturnsUnitsAppended) {
  std::string s = "n=";
  // The result is the 5 added units, not the new length of 7.
  EXPECT_EQ(VX_FormatAppend(s, "%05d", 42), 5u);
  EXPECT_EQ(s, "n=00042");
  std::u16string w;
  // An empty format is a success that adds 0 units, which callers must keep apart from
  // VX_FORMAT_FAILED.
  EXPECT_EQ(VX_FormatAppend(w, u""), 0u);
  EXPECT_TRUE(w.empty());
}

}  // namespace
