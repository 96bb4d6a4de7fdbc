/*
 * Runs the conversion, checking, joining and number-reading helpers of CVxStringUtils on fixed
 * inputs and compares text and return value with literals. The targets of the conversions between
 * encodings start with old text, so a helper that appends, or returns without clearing, shows up
 * as a wrong result. Several rows fix lenient results, such as overlong UTF-8 being decoded, and a
 * stricter helper would fail them. The two directions of UTF-8 conversion are also swept over 40
 * offsets to reach the seams of their block-wise ASCII paths.
 */
#include "qdr_system/strings/CVxStringUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Returns the text even when the call reports false, because the rows also fix what is kept on
// failure. With the default n of UINT_MAX the terminating NUL ends the input.
std::u16string decode(const char* utf8, bool* ok = nullptr, unsigned n = UINT_MAX) {
  CVxStringW target(u"stale");
  const bool result = CVxStringUtils::UTF8toWn(utf8, target, n);
  if (ok) *ok = result;
  return target.GetStdString();
}

}  // namespace

TEST(CVxStringUtils, LenientUtf8Decoding) {
  struct Row {
    const char* input;
    std::u16string expected;
    bool ok;
  };
  // Worked row: F0 9F 98 80 is U+1F600; less 0x10000 that is 0xF600, whose upper ten bits 0x3D
  // give D83D and whose lower ten bits 0x200 give DE00. In these rows the result is false just for
  // stray continuation bytes at the start; a sequence cut at the end is dropped and still returns
  // true.
  const Row rows[] = {
      {"a\xC3\xA9\xE2\x82\xAC", u"a\u00e9\u20ac", true},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
      {"\x80"
       "a",
       u"a", false},  // stray continuation byte
      {"\x80\x80"
       "a\xC3\xA9",
       u"a\u00e9", false},  // further strays dropped too
      {"\xC3"
       "a\xA9",
       u"a\u00e9", true},                     // the sequence survives an ASCII byte
      {"\xC3\xE2\x82\xAC", u"\u20ac", true},  // an unfinished sequence is dropped
      {"\xEF\xBB\xBF"
       "a",
       u"\ufeff"
       "a",
       true},  // a byte-order mark is a character
      {"\xC0\x80"
       "b",
       std::u16string(u"\0b", 2), true},  // overlong forms decode as they are
      {"\xED\xA0\x80", u"\xD800", true},  // surrogate values up to U+FFFF kept
      {"a\xF8\xFF"
       "b",
       u"ab", true},                                // F8-FF ignored
      {"\xF7\xBF\xBF\xBF", u"\ufffd", true},        // above U+10FFFF
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},  // U+10FFFF
      {"abc\xC3", u"abc", true},                    // cut at the end
      {"", u"", true},
  };
  for (const Row& r : rows) {
    bool ok = false;
    EXPECT_EQ(decode(r.input, &ok), r.expected) << r.input;
    EXPECT_EQ(ok, r.ok) << r.input;
  }
  // The last argument bounds the bytes read, but a NUL inside that bound still ends the text: with
  // 4 bytes of "a\0bc" just "a" comes out.
  EXPECT_EQ(decode("abc", nullptr, 2), u"ab");
  EXPECT_EQ(decode("a\0bc", nullptr, 4), u"a");
  EXPECT_EQ(decode(nullptr), u"");
  // The ASCII fast path meets a multibyte character at every offset of a block.
  for (int at = 0; at < 40; ++at) {
    // Forty units leave room for whole blocks on both sides of the character. With blocks of 16
    // bytes, for instance, offset 15 puts the lead byte in one block and its two continuation
    // bytes in the next.
    std::string text(40, 'x');
    text.insert(static_cast<std::size_t>(at), "\xE2\x82\xAC");
    std::u16string expected(40, u'x');
    expected.insert(static_cast<std::size_t>(at), u"\u20ac");
    EXPECT_EQ(decode(text.c_str()), expected) << at;
  }
}

TEST(CVxStringUtils, Utf8Encoding) {
  struct Row {
    std::u16string input;
    std::string expected;
  };
  const Row rows[] = {
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xD800", "\xED\xA0\x80"},                    // a lone surrogate by itself
      {u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},  // reversed pair: two lone units
      {u"", ""},
  };
  for (const Row& r : rows) {
    CVxStringA target("stale");
    EXPECT_TRUE(CVxStringUtils::WtoUTF8(r.input.c_str(), target));
    EXPECT_EQ(target.GetStdString(), r.expected);
  }
  CVxStringA target("stale");
  // A null source succeeds and counts as empty text, so the old content has to be cleared.
  EXPECT_TRUE(CVxStringUtils::WtoUTF8(nullptr, target));
  EXPECT_TRUE(target.IsEmpty());
  // The ASCII fast path meets a wider unit at every offset of a block (units
  // from 0x8000 up look negative to signed SIMD packing).
  const std::pair<std::u16string, std::string> wider[] = {{u"\u00e9", "\xC3\xA9"}, {u"\uac00", "\xEA\xB0\x80"}};
  for (const auto& [unit, utf8] : wider) {
    for (int at = 0; at < 40; ++at) {
      std::u16string text(40, u'x');
      text.insert(static_cast<std::size_t>(at), unit);
      // The target is shared by the iterations, so each call must replace the previous result
      // rather than add to it.
      CVxStringUtils::WtoUTF8(text.c_str(), target);
      std::string expected(40, 'x');
      expected.insert(static_cast<std::size_t>(at), utf8);
      EXPECT_EQ(target.GetStdString(), expected) << at;
    }
  }
}

TEST(CVxStringUtils, Utf16ToWide) {
  struct Row {
    std::vector<unsigned short> units;
    int count;
    std::u16string expected;
    bool ok;
  };
  // A count of -1 reads up to the terminator, while 0 and -5 read nothing and succeed. With a
  // positive count a NUL is ordinary data, so {0x41, 0, 0x42} keeps three units. An unpaired
  // surrogate returns false and leaves the text before it: {0x41, 0xDC00} gives "A".
  const Row rows[] = {
      {{0x41, 0xDC00}, 2, u"A", false},
      {{0xD83D, 0xDE00}, 2, u"\xD83D\xDE00", true},
      {{0xD83D}, 1, u"", false},
      {{0xD83D, 0x41}, 2, u"", false},
      {{0x41, 0x42}, 0, u"", true},
      {{0x41, 0x42}, -5, u"", true},
      {{0x41, 0x42, 0}, -1, u"AB", true},
      {{0x41, 0xD83D, 0}, -1, u"A", false},  // high surrogate before the terminator
      {{0x41, 0, 0x42}, 3, std::u16string(u"A\0B", 3), true},
  };
  for (const Row& r : rows) {
    CVxStringW target(u"stale");
    EXPECT_EQ(CVxStringUtils::UTF16toW(r.units.data(), r.count, target), r.ok);
    EXPECT_EQ(target.GetStdString(), r.expected);
  }
  CVxStringW target(u"stale");
  // A null source wins over its count of 4: nothing is read, the target is emptied and the call
  // succeeds.
  EXPECT_TRUE(CVxStringUtils::UTF16toW(nullptr, 4, target));
  EXPECT_TRUE(target.IsEmpty());
}

TEST(CVxStringUtils, WideToUtf16Buffer) {
  int size = 0;
  // Without a buffer the call is a size query: three units plus the terminator make 4.
  EXPECT_TRUE(CVxStringUtils::WtoUTF16(u"abc", nullptr, size));
  EXPECT_EQ(size, 4);
  unsigned short buffer[6] = {9, 9, 9, 9, 9, 9};
  // Three units would hold the text but not its terminator, so the call fails and leaves the
  // buffer as it was.
  size = 3;
  EXPECT_FALSE(CVxStringUtils::WtoUTF16(u"abc", buffer, size));
  EXPECT_EQ(buffer[0], 9);
  // In a larger buffer the rest is filled with zeros, not just one terminator, and size keeps the
  // capacity of 6 instead of the length used.
  size = 6;
  EXPECT_TRUE(CVxStringUtils::WtoUTF16(u"abc", buffer, size));
  EXPECT_EQ(size, 6);
  const unsigned short expected[6] = {'a', 'b', 'c', 0, 0, 0};
  EXPECT_TRUE(std::equal(buffer, buffer + 6, expected));
  EXPECT_TRUE(CVxStringUtils::WtoUTF16(nullptr, nullptr, size));
  EXPECT_EQ(size, 1);
}

TEST(CVxStringUtils, Utf8Check) {
  // The check looks at the form of sequences and rejects surrogates, but sets no upper limit at
  // U+10FFFF: F4 90 80 80 is 0x110000 and passes. ED 9F BF is U+D7FF, the last value before the
  // surrogates.
  for (const char* valid : {"abc", "\xC3\xA9", "\xED\x9F\xBF", "", "\xC0\x80", "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF"})
    EXPECT_TRUE(CVxStringUtils::utf8_check_is_valid(valid)) << valid;
  // Stricter than UTF8toWn, which returns true for a surrogate's encoding and for a sequence cut
  // at the end.
  for (const char* invalid : {"\xED\xA0\x80", "\xC3", "\xE2\x82", "\xF8", "\x80", "a\xC3z", "\xF0\x9F\x98"})
    EXPECT_FALSE(CVxStringUtils::utf8_check_is_valid(invalid)) << invalid;
  EXPECT_TRUE(CVxStringUtils::utf8_check_is_valid(nullptr));
}

TEST(CVxStringUtils, Join) {
  const CVxStringW sep(u", ");
  EXPECT_EQ(CVxStringUtils::Join({CVxStringW(u"a"), CVxStringW(u"b"), CVxStringW(u"c")}, sep).GetStdString(),
            u"a, b, c");
  EXPECT_EQ(CVxStringUtils::Join({CVxStringW(u"a")}, sep).GetStdString(), u"a");
  EXPECT_TRUE(CVxStringUtils::Join({}, sep).IsEmpty());
  // Empty items still count, so two of them give one separator.
  EXPECT_EQ(CVxStringUtils::Join({CVxStringW(), CVxStringW()}, sep).GetStdString(), u", ");
}

TEST(CVxStringUtils, ToNumber) {
  struct Row {
    const char* text;
    int narrowInt;
    unsigned narrowUnsigned;
    bool wideReads;
    int wideInt;
    unsigned wideUnsigned;
  };
  // Narrow and wide text follow different rules. Narrow unsigned values match the signed result
  // reinterpreted, so 99999999999 stops at 0x7FFFFFFF; wide ones have the full unsigned range. For
  // "-99999999999" the wide result 1 equals the clamped magnitude 4294967295 negated modulo 2^32.
  const Row rows[] = {
      {"42", 42, 42u, true, 42, 42u},
      {"  -17xyz", -17, 0xFFFFFFEFu, true, -17, 0xFFFFFFEFu},
      {"+8", 8, 8u, true, 8, 8u},
      {"x", 0, 0u, false, 0, 0u},
      {"", 0, 0u, false, 0, 0u},
      {"-", 0, 0u, false, 0, 0u},
      {"99999999999", INT_MAX, 0x7FFFFFFFu, true, INT_MAX, UINT_MAX},
      {"-99999999999", INT_MIN, 0x80000000u, true, INT_MIN, 1u},
      {"4294967295", INT_MAX, 0x7FFFFFFFu, true, INT_MAX, 4294967295u},
      {"\t7", 7, 7u, true, 7, 7u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // 555 appears in no row, so a value left untouched can be told from a stored 0. Both calls
    // return true even for "x", so the return value does not tell whether a number was read.
    int i = 555;
    unsigned u = 555;
    EXPECT_TRUE(CVxStringUtils::ToNumber(CVxStringA(r.text), i));
    EXPECT_TRUE(CVxStringUtils::ToNumber(CVxStringA(r.text), u));
    EXPECT_EQ(i, r.narrowInt);
    EXPECT_EQ(u, r.narrowUnsigned);
    // Set again because the narrow calls have stored their results, which would hide a wide call
    // that writes nothing.
    i = 555;
    u = 555;
    const CVxStringW wide(r.text);
    EXPECT_TRUE(CVxStringUtils::ToNumber(wide, i));
    EXPECT_TRUE(CVxStringUtils::ToNumber(wide, u));
    EXPECT_EQ(i, r.wideReads ? r.wideInt : 555);  // unchanged when nothing is read
    EXPECT_EQ(u, r.wideReads ? r.wideUnsigned : 555u);
  }
  int v = 1;
  EXPECT_TRUE(CVxStringUtils::ToNumber("12", v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(CVxStringUtils::ToNumber(u"13", v));
  EXPECT_EQ(v, 13);
}

TEST(CVxStringUtils, Placeholders) {
  EXPECT_STREQ(CVxStringUtils::GuessEncoding("abc", 3), "");
  EXPECT_STREQ(CVxStringUtils::GuessEncoding(CVxStringW(u"abc")), "");
  // Both conversions return false and must leave the target alone, unlike the decoders above,
  // which replace it even on failure.
  CVxStringW w(u"keep");
  CVxStringA a("keep");
  EXPECT_FALSE(CVxStringUtils::Binary2Wide("abc", 3, w, "utf-8"));
  EXPECT_FALSE(CVxStringUtils::Wide2Binary(u"abc", a, "utf-8"));
  EXPECT_EQ(w.GetStdString(), u"keep");
  EXPECT_EQ(a.GetStdString(), "keep");
}
