/*
 * Checks a byte string class: construction, conversion to and from 16-bit text, comparison,
 * searching, editing and formatting. Plain 16-bit text is converted by the locale in force at the
 * time of the call, so the tests that depend on it hold a LocaleGuard before they build a string.
 * Qt strings and Utf8FromUtf16 give UTF-8 instead. Most checks compare the stored bytes through a
 * small helper.
 */
#include "qdr_system/strings/CVxStringA.h"

#include "LocaleGuard.h"

#include <QString>
#include <gtest/gtest.h>

using qdr_test::LocaleGuard;

namespace {

// A typed null, so that calls pick the const char* overload and not the 16-bit one.
const char* const kNull = nullptr;

std::string bytes(const CVxStringA& s) { return s.GetStdString(); }

}  // namespace

TEST(CVxStringA, ConstructionAndBytes) {
  CVxStringA s("abc", 50);
  EXPECT_EQ(s.GetLength(), 3u);
  // 50 is a requested capacity, not a length, and the buffer may be larger.
  EXPECT_GE(s.GetBufferLength(), 50u);
  EXPECT_STREQ(CVxStringA(kNull).GetString(), "");
  CVxStringA ab("ab");
  ab.AddChar('\0');  // a NUL byte is added and counts
  EXPECT_EQ(ab.GetLength(), 3u);
  EXPECT_STREQ(ab.GetString(), "ab");
  // The length counts the NUL, but comparing stops at it, so a string of length 3 equals "ab".
  EXPECT_TRUE(ab == "ab");
  EXPECT_EQ(bytes(CVxStringA(ab)), "ab");  // the copy stops at the NUL
  CVxStringA c;
  c = 'q';
  EXPECT_EQ(bytes(c), "q");
  EXPECT_EQ(bytes(c + 'r'), "qr");
  EXPECT_EQ(bytes('p' + c), "pq");
  EXPECT_EQ(bytes(c + "s" + CVxStringA("t")), "qst");
  EXPECT_EQ(bytes("o" + c), "oq");
}

TEST(CVxStringA, WideTextInTheCLocale) {
  LocaleGuard guard("C");
  CVxStringA s(u"a\u00e9");
  // In this locale a unit up to 0xFF becomes the byte of the same value.
  EXPECT_EQ(bytes(s), "a\xE9");
  s = u"a\u0100b";  // U+0100 cannot be converted: the text ends there
  EXPECT_EQ(bytes(s), "a");
  s = u'\u0100';
  EXPECT_TRUE(s.IsEmpty());
  s = u'\u00ff';
  EXPECT_EQ(bytes(s), "\xFF");
  // A character that cannot be converted adds nothing, whereas assigning one empties the string.
  s.AddChar(u'\u0101');
  EXPECT_EQ(bytes(s), "\xFF");
  EXPECT_TRUE(CVxStringA("\xE9").Equals(u"\u00e9"));

  char16_t wide[8];
  EXPECT_EQ(CVxStringA("a\xE9").CopyToBufferW(wide, 8), 2u);
  EXPECT_EQ(std::u16string(wide), u"a\u00e9");
}

TEST(CVxStringA, WideTextInAUtf8Locale) {
  LocaleGuard guard("C.UTF-8");
  ASSERT_TRUE(guard.ok());
  // The whole text converts, however many bytes it needs.
  EXPECT_EQ(bytes(CVxStringA(u"\u00e9\u20ac\xD83D\xDE00")), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // The literal is in two pieces because the hex escape would otherwise take the following c and d
  // as further digits.
  EXPECT_EQ(bytes(CVxStringA(u"ab\xD800"
                             u"cd")),
            "ab");  // a lone surrogate ends it
  CVxStringA s;
  s = u'\u20ac';
  EXPECT_EQ(bytes(s), "\xE2\x82\xAC");
  // A single unit is converted by itself, so half of a surrogate pair yields an empty string.
  s = u'\xD800';
  EXPECT_TRUE(s.IsEmpty());
  s += u"\u00e9";
  s.AddChar(u'!');
  EXPECT_EQ(bytes(s), "\xC3\xA9!");

  // Exactly enough room: two units for the pair, one for z and one for the terminator.
  char16_t wide[4];
  EXPECT_EQ(CVxStringA("\xF0\x9F\x98\x80z").CopyToBufferW(wide, 4), 3u);
  EXPECT_EQ(std::u16string(wide), u"\xD83D\xDE00z");
  // A pair that does not fit is not split.
  EXPECT_EQ(CVxStringA("a\xF0\x9F\x98\x80").CopyToBufferW(wide, 2), 1u);
  EXPECT_EQ(wide[0], u'a');
  // Invalid input gives the largest unsigned long, so a caller must test for it before using the
  // result as a count.
  EXPECT_EQ(CVxStringA("a\xFF").CopyToBufferW(wide, 4), static_cast<unsigned long>(-1));
  EXPECT_EQ(CVxStringA("a").CopyToBufferW(nullptr, 4), 0u);
}

TEST(CVxStringA, QtStringsAreUtf8) {
  CVxStringA s(QString::fromUtf16(u"\u00e9"));
  EXPECT_EQ(bytes(s), "\xC3\xA9");
  EXPECT_EQ(CVxStringA("\xC3\xA9").GetQString(), QString::fromUtf16(u"\u00e9"));
  s.AddString(QString::fromUtf16(u"\u20ac"));
  EXPECT_EQ(bytes(s), "\xC3\xA9\xE2\x82\xAC");
}

TEST(CVxStringA, NullTextAndComparison) {
  // A null pointer equals an empty string but sorts after a non-empty one: "x" < null holds and
  // Compare gives -1.
  for (const CVxStringA& s : {CVxStringA(), CVxStringA("x")}) {
    const bool empty = s.IsEmpty();
    EXPECT_EQ(s == kNull, empty);
    EXPECT_EQ(s < kNull, !empty);
    EXPECT_FALSE(kNull < s);
    EXPECT_TRUE(kNull >= s);
    EXPECT_EQ(s.Compare(kNull), empty ? 0 : -1);
    EXPECT_EQ(s.Equals(static_cast<const char16_t*>(nullptr)), empty);
  }
  EXPECT_TRUE(CVxStringA("ab") < CVxStringA("abc"));
  // 0xE9 is 233 as an unsigned byte; as a signed one it would be -23 and sort before a.
  EXPECT_TRUE(CVxStringA("a") < CVxStringA("\xE9"));  // unsigned bytes
  EXPECT_EQ(CVxStringA("abc").CompareNoCase("ABC"), 0);
  EXPECT_EQ(CVxStringA("abc").Compare("abd"), -1);
}

TEST(CVxStringA, SearchAndEditRules) {
  const CVxStringA abc("abc");
  EXPECT_EQ(abc.Find('c', 3), -1);
  EXPECT_EQ(abc.Find("bc", 0), 1);
  EXPECT_EQ(abc.Find(kNull, 0), -1);
  // An empty pattern is found at the start position as long as that is not beyond the length, 3
  // here.
  EXPECT_EQ(abc.Find("", 3), 3);
  EXPECT_EQ(abc.Find("", 4), -1);
  EXPECT_EQ(abc.FindNoCase("BC", 0), 1);
  // Unlike Find, which gives -1 for null, this returns the start position.
  EXPECT_EQ(abc.FindNoCase(kNull, 2), 2);
  EXPECT_EQ(abc.FindNoCase('C', 0), 2);
  EXPECT_EQ(abc.FindNoCase('C', 3), -1);
  EXPECT_EQ(abc.ReverseFindNoCase('A', 0), 0);
  // The search runs backwards from the start index, so from 1 it never reaches the c at 2. A start
  // equal to the length finds nothing.
  EXPECT_EQ(abc.ReverseFindNoCase('C', 1), -1);
  EXPECT_EQ(abc.ReverseFindNoCase('A', 3), -1);
  EXPECT_EQ(abc.FindOneOf("cb", 0), 1);

  EXPECT_TRUE(CVxStringA("abc").DeleteLeft(3).IsEmpty());
  EXPECT_TRUE(CVxStringA("abc").DeleteRight(4).IsEmpty());
  EXPECT_EQ(bytes(CVxStringA("abc").DeleteRight(1)), "ab");
  EXPECT_EQ(bytes(CVxStringA("abc").ReplaceAt(1, 1, "XY")), "aXYc");
  // A range that passes the end changes nothing; it is not shortened to fit.
  EXPECT_EQ(bytes(CVxStringA("abc").ReplaceAt(2, 2, "X")), "abc");
  EXPECT_EQ(bytes(CVxStringA("abc").ReplaceAt(3, 0, "X")), "abc");
  // 1 + ~0ul wraps around to 0, so a range check that simply adds the two would let this through.
  EXPECT_EQ(bytes(CVxStringA("abc").ReplaceAt(1, ~0ul, "X")), "abc");
  CVxStringA r("aXa");
  // Inserted text is not searched again, otherwise replacing a by aa would never end.
  EXPECT_EQ(r.Replace("a", "aa"), 2);
  EXPECT_EQ(bytes(r), "aaXaa");
  CVxStringA n("AbxaB");
  EXPECT_EQ(n.ReplaceNoCase("ab", "-"), 2);
  EXPECT_EQ(bytes(n), "-x-");
  CVxStringA m("banana");
  EXPECT_EQ(m.Remove('a'), 3u);
  EXPECT_EQ(bytes(CVxStringA(" x ").Trim()), "x");
  EXPECT_EQ(bytes(CVxStringA("aBc").MakeUpper()), "ABC");
  EXPECT_EQ(bytes(CVxStringA("abcd").Mid(1, 2)), "bc");
  EXPECT_EQ(bytes(CVxStringA("abcd").Insert("X", 4)), "abcdX");
}

TEST(CVxStringA, FormatNumbersAndCopyOut) {
  CVxStringA s("keep");
  s.Format("%s:%S:%d", "n", u"w\u00e9", 7);
  EXPECT_EQ(bytes(s), "n:w\xE9:7");  // "%S" is 16-bit text (C locale: bytes of the units)
  // 2 to the power 33 is 8589934592, and it follows directly on the 7 already there.
  s.AppendFormat("%I64u", static_cast<unsigned __int64>(1) << 33);
  EXPECT_EQ(bytes(s), "n:w\xE9:78589934592");
  EXPECT_EQ(bytes(CVxStringA().AddDouble(1.5, 3).AddInt(-2)), "1.500-2");

  char buffer[8];
  // A size of 2 leaves room for one character and the terminator; the result counts only the
  // character.
  EXPECT_EQ(CVxStringA("abc").CopyToBufferA(buffer, 2), 1);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(CVxStringA("abc").CopyToBufferA(buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(CVxStringA("abc").CopyToBufferA(nullptr, 4), 0);
  EXPECT_EQ(CVxStringA("abc").CopyToBufferA(buffer, 0), 0);
}

// A 16-bit text that the host's locale cannot represent fails the format:
// every formatting member keeps the previous text.
TEST(CVxStringA, FailedFormatKeepsThePreviousText) {
  {
    // The block ends this guard before the next one sets another locale.
    LocaleGuard guard("C");
    CVxStringA s("old");
    // The number converts before the text fails, so this also shows that no partial "1:" is left
    // behind.
    s.Format("%d:%S", 1, u"\u20ac");
    EXPECT_EQ(bytes(s), "old");
  }
  LocaleGuard guard("C.UTF-8");
  if (!guard.ok()) GTEST_SKIP() << "C.UTF-8 not available";
  CVxStringA s("old");
  s.Format("%S", u"a\xDC00");
  EXPECT_EQ(bytes(s), "old");
  s.AppendFormat("+%ls", u"\xD800");
  EXPECT_EQ(bytes(s), "old");
  s.Format("%S", u"\u20ac");
  EXPECT_EQ(bytes(s), "\xE2\x82\xAC");
}

TEST(CVxStringA, Utf8FromUtf16) {
  EXPECT_EQ(bytes(CVxStringA::Utf8FromUtf16(u"\u00e9A")),
            "\xC3\xA9"
            "A");
  EXPECT_EQ(bytes(CVxStringA::Utf8FromUtf16(u"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
  // A lone surrogate becomes U+FFFD, the bytes EF BF BD, while the locale conversion ends the text
  // there.
  EXPECT_EQ(bytes(CVxStringA::Utf8FromUtf16(u"a\xD800")), "a\xEF\xBF\xBD");
  EXPECT_TRUE(CVxStringA::Utf8FromUtf16(nullptr).IsEmpty());
}
