/*
 * Fixes the observable rules of CVxStringW, from construction, assignment and comparison to
 * search, editing, formatting and copying out. Most tests build a string, call a member and
 * compare the whole content through units(), so lost or extra units after an embedded NUL are
 * noticed. Three themes recur: how null text is treated, what happens when an argument points into
 * the string's own buffer, and how out-of-range positions and counts are handled. Narrow text is
 * converted by the current LC_CTYPE, so tests that depend on it hold a LocaleGuard for their whole
 * body.
 */
#include "SelfAssign.h"
#include "qdr_system/strings/CVxStringW.h"

#include "LocaleGuard.h"

#include <QString>
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <stdexcept>

using qdr_test::LocaleGuard;

namespace {

// Typed, because the class takes both narrow and wide pointers and a bare nullptr would not choose
// between them.
const char16_t* const kNull = nullptr;

// Goes by the stored length, so units after an embedded NUL are compared too; the string's own ==
// stops at the NUL.
std::u16string units(const CVxStringW& s) { return s.GetStdString(); }

}  // namespace

TEST(CVxStringW, ConstructionAndCapacity) {
  // The second argument reserves capacity and does not limit or pad the text.
  CVxStringW hinted(u"abc", 100);
  EXPECT_EQ(hinted.GetLength(), 3u);
  EXPECT_GE(hinted.GetBufferLength(), 100u);
  EXPECT_EQ(CVxStringW(kNull, 5).GetLength(), 0u);
  EXPECT_EQ(CVxStringW(static_cast<const char*>(nullptr)).GetLength(), 0u);
  // Read as bytes, the terminating unit begins with a zero byte and so matches "", whereas a null
  // pointer would fail the comparison.
  EXPECT_STREQ(reinterpret_cast<const char*>(CVxStringW().GetString()), "");  // never null

  // The copy stops at the first NUL; the standard-string constructor does not.
  const std::u16string withNul(u"a\0b", 3);
  CVxStringW src(withNul);
  EXPECT_EQ(src.GetLength(), 3u);
  CVxStringW copy(src);
  EXPECT_EQ(units(copy), u"a");
  EXPECT_TRUE(src == u"a");
  CVxStringW assigned;
  assigned = src;
  EXPECT_EQ(units(assigned), u"a");

  // Moving takes over all three units, where copying the same string kept one. The source must be
  // empty afterwards, which is why it is read again here.
  CVxStringW moved(std::move(src));
  EXPECT_EQ(moved.GetLength(), 3u);
  EXPECT_TRUE(src.IsEmpty());
}

TEST(CVxStringW, AssignmentForms) {
  CVxStringW s(u"abcdef");
  s = s.GetString();  // its own buffer changes nothing
  EXPECT_EQ(units(s), u"abcdef");
  // The source overlaps the destination, so the text has to be moved within the buffer or saved
  // before anything is cleared.
  s = s.GetString() + 2;  // a text inside its own buffer
  EXPECT_EQ(units(s), u"cdef");
  qdr_test::assignToItself(s);
  EXPECT_EQ(units(s), u"cdef");
  s = kNull;
  EXPECT_TRUE(s.IsEmpty());
  s = u'x';
  EXPECT_EQ(units(s), u"x");
  // Five UTF-8 bytes become three units, and GetQString must give the same text back.
  s = QString::fromUtf8("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(units(s), u"\u00e9t\u00e9");
  EXPECT_EQ(s.GetQString(), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
  s = std::u16string(u"std");
  EXPECT_EQ(units(s), u"std");
  // A NUL character assigns empty text, not a string of length 1.
  s = '\0';
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CVxStringW, NarrowTextInTheCLocale) {
  LocaleGuard c("C");
  // Each byte is the unit of the same value.
  CVxStringW s("a\xE9\xFF");
  EXPECT_EQ(units(s), u"a\u00e9\u00ff");
  s = '\xE9';
  EXPECT_EQ(units(s), u"\u00e9");
  // Above 0x7F a plain char may be negative; sign extension would give 0xFF80 instead of 0x0080.
  s.AddChar('\x80');
  EXPECT_EQ(units(s), u"\u00e9\u0080");
  EXPECT_TRUE(CVxStringW(u"\u00e9").Equals("\xE9"));
}

TEST(CVxStringW, NarrowTextInAUtf8Locale) {
  LocaleGuard utf8("C.UTF-8");
  // A missing locale is a failure here, not a skip, since the expectations below hold only in
  // UTF-8.
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(units(CVxStringW("a\xC3\xA9\xE2\x82\xAC")), u"a\u00e9\u20ac");
  EXPECT_EQ(units(CVxStringW("\xF0\x9F\x98\x80")), u"\xD83D\xDE00");  // split into a pair
  // A byte that does not convert ends the text; what came before stays.
  EXPECT_EQ(units(CVxStringW("ab\xFF"
                             "cd")),
            u"ab");
  CVxStringW s(u"x");
  s = '\xE9';  // a lone lead byte converts to nothing
  EXPECT_TRUE(s.IsEmpty());
  // The two bytes are converted together as one text; taken one at a time, neither would convert.
  s += "\xC3\xA9";
  s.AddString("!");
  EXPECT_EQ(units(s), u"\u00e9!");
}

TEST(CVxStringW, Appends) {
  CVxStringW s(u"ab");
  s += CVxStringW(u"c");
  s += kNull;
  s += u'd';
  s.AddString(u"e").AddChar(u'f');
  // An explicit count copies the NUL as data: seven letters, the NUL and 'h' make 9 units.
  s.AddChars(u"g\0h", 3);
  EXPECT_EQ(units(s), std::u16string(u"abcdefg\0h", 9));
  // A count of -1 appends up to the terminator, giving 11 units, and null text adds nothing
  // whatever its count.
  s.AddChars(u"ij", -1);
  s.AddChars(kNull, 4);
  EXPECT_EQ(s.GetLength(), 11u);
  // The source grows while it is being appended, so its length and buffer must be settled first.
  // The result of 22 shows that the part after the NUL is doubled too.
  s += s;  // itself
  EXPECT_EQ(s.GetLength(), 22u);

  EXPECT_EQ(units(CVxStringW(u"x") + u"y"), u"xy");
  EXPECT_EQ(units(u"y" + CVxStringW(u"x")), u"yx");
  EXPECT_EQ(units(CVxStringW(u"x") + kNull), u"x");
  EXPECT_EQ(units(u'<' + CVxStringW(u"x") + u'>'), u"<x>");
  EXPECT_EQ(units(CVxStringW(u"a") + CVxStringW(u"b")), u"ab");
}

TEST(CVxStringW, Numbers) {
  struct Row {
    double value;
    int precision;
    const char16_t* expected;
  };
  // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so this row fixes rounding to
  // even. 1e21 is beyond 64-bit integers, so the digits cannot come from an integer conversion.
  const Row rows[] = {{1.5, 3, u"1.500"},
                      {2.0, 0, u"2"},
                      {-0.5, 2, u"-0.50"},
                      {0.125, 2, u"0.12"},
                      {1e21, 0, u"1000000000000000000000"}};
  for (const Row& r : rows) EXPECT_EQ(units(CVxStringW().AddDouble(r.value, r.precision)), r.expected) << r.value;
  // INT_MIN has no positive counterpart in int, so negating it before writing the digits would
  // overflow.
  EXPECT_EQ(units(CVxStringW().AddInt(INT_MIN)), u"-2147483648");
  EXPECT_EQ(units(CVxStringW().AddInt(0)), u"0");
  EXPECT_EQ(units(CVxStringW().AddInt(42)), u"42");
}

TEST(CVxStringW, Access) {
  CVxStringW s(u"abc");
  EXPECT_EQ(s[2], u'c');
  // Reading at or past the end yields 0 instead of failing.
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(s.GetAt(99), 0);
  EXPECT_EQ(s.GetLastChar(), u'c');
  EXPECT_EQ(CVxStringW().GetLastChar(), 0);
  // Index 3 is the terminator; writing there is refused, since it would leave the text
  // unterminated.
  EXPECT_EQ(s.SetAt(3, u'x'), VX_E_CHARINDEX);
  EXPECT_EQ(units(s), u"abc");
  EXPECT_EQ(s.SetAt(0, u'x'), VX_OK);
  EXPECT_EQ(units(s), u"xbc");
  s.Preallocate(64);
  EXPECT_GE(s.GetBufferLength(), 64u);
  EXPECT_TRUE(s.Empty().IsEmpty());
  EXPECT_GE(s.GetBufferLength(), 64u);  // capacity kept
}

// Every row of the null-text rule, for an empty and a non-empty string.
TEST(CVxStringW, NullTextTable) {
  // Null wide text equals the empty string but ranks above "x", so Compare gives 0 for the first
  // and -1 for the second. The operators with null on the left must mirror those with null on the
  // right.
  for (const CVxStringW& s : {CVxStringW(), CVxStringW(u"x")}) {
    const bool empty = s.IsEmpty();
    SCOPED_TRACE(empty ? "empty" : "x");
    EXPECT_EQ(s == kNull, empty);
    EXPECT_EQ(kNull == s, empty);
    EXPECT_EQ(s.Equals(kNull), empty);
    EXPECT_EQ(s != kNull, !empty);
    EXPECT_EQ(kNull != s, !empty);
    EXPECT_EQ(s < kNull, !empty);
    EXPECT_EQ(s.Less(kNull), !empty);
    EXPECT_FALSE(kNull < s);
    EXPECT_TRUE(s <= kNull);
    EXPECT_TRUE(s.LessEqual(kNull));
    EXPECT_EQ(kNull <= s, empty);
    EXPECT_FALSE(s > kNull);
    EXPECT_EQ(kNull > s, !empty);
    EXPECT_EQ(s >= kNull, empty);
    EXPECT_TRUE(kNull >= s);
    EXPECT_EQ(s.Compare(kNull), empty ? 0 : -1);
    EXPECT_EQ(s.CompareNoCase(kNull), empty ? 0 : -1);
    // A null narrow text is converted first, so it is simply the empty string.
    EXPECT_EQ(s.Equals(static_cast<const char*>(nullptr)), empty);
    // False for "x" as well, unlike the wide null above, because "x" does not sort before an empty
    // string.
    EXPECT_FALSE(s.Less(static_cast<const char*>(nullptr)));
  }
}

TEST(CVxStringW, OrdinalComparison) {
  const CVxStringW ab(u"ab"), abc(u"abc"), b(u"b");
  EXPECT_TRUE(ab < abc && abc < b && ab < b);
  EXPECT_TRUE(abc > ab && b >= abc && ab <= ab && !(ab < ab));
  EXPECT_TRUE(u"ab" < abc && abc > u"ab" && u"b" >= abc && abc <= u"b");
  // Units compare unsigned: U+FFFF sorts after 'a'.
  EXPECT_TRUE(CVxStringW(u"a") < CVxStringW(u"\uffff"));
  // A NUL inside ends the comparison.
  const CVxStringW withNul(std::u16string(u"ab\0z", 4));
  EXPECT_TRUE(withNul == ab);
  EXPECT_TRUE(withNul.Equals(u"ab"));
  EXPECT_FALSE(withNul < ab);
  // Results are exactly -1, 0 or 1, not just a sign.
  EXPECT_EQ(abc.Compare(u"abd"), -1);
  EXPECT_EQ(abc.Compare(u"abb"), 1);
  EXPECT_EQ(abc.CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(abc.CompareNoCase(u"ABD"), -1);
  EXPECT_TRUE(abc.Equals("abc"));

  // The keys are given out of order, so finding "a" first shows that operator< drives the map.
  std::map<CVxStringW, int> keyed{{CVxStringW(u"b"), 2}, {CVxStringW(u"a"), 1}};
  EXPECT_EQ(keyed.begin()->second, 1);
  // Strings that compare equal must hash alike or unordered containers would miss them, so the
  // hash has to stop at the NUL just as == does.
  EXPECT_EQ(std::hash<CVxStringW>()(withNul), std::hash<CVxStringW>()(ab));
}

TEST(CVxStringW, Search) {
  const CVxStringW abc(u"abc");
  EXPECT_EQ(abc.Find(u"bc", 0), 1);
  EXPECT_EQ(abc.Find(u'c', 3), -1);
  EXPECT_EQ(abc.Find(u'c', 2), 2);
  // Empty text matches at the start position itself, up to and including the length: 3 is found in
  // "abc", 4 is not.
  EXPECT_EQ(abc.Find(u"", 2), 2);
  EXPECT_EQ(abc.Find(u"", 3), 3);
  EXPECT_EQ(abc.Find(u"", 4), -1);
  EXPECT_EQ(abc.Find(u"b", -1), -1);
  // Find treats null as no match, whereas FindNoCase below treats it as empty text.
  EXPECT_EQ(abc.Find(kNull, 0), -1);
  EXPECT_EQ(abc.FindNoCase(u"BC", 0), 1);
  EXPECT_EQ(abc.FindNoCase(kNull, 1), 1);  // a null text counts as empty
  EXPECT_EQ(abc.FindNoCase(u'B', 0), 1);
  EXPECT_EQ(abc.FindNoCase(u'B', -1), -1);
  // The argument is a set of units, not a sequence: 'x' is absent, so 'c' at 2 is the first hit.
  EXPECT_EQ(abc.FindOneOf(u"xc", 0), 2);
  EXPECT_EQ(abc.FindOneOf(u"", 0), -1);
  EXPECT_EQ(abc.FindOneOf(kNull, 0), -1);
  EXPECT_EQ(abc.FindOneOf(u"a", 3), -1);

  const CVxStringW abca(u"abca");
  // The number is the index to search back from. A value past the end is clamped and -1 means the
  // last unit; from 2, the 'a' at 3 is out of reach and 0 is returned.
  EXPECT_EQ(abca.ReverseFind(u'a', 10), 3);
  EXPECT_EQ(abca.ReverseFind(u'a', 2), 0);
  EXPECT_EQ(abca.ReverseFind(u'a', -1), 3);
  EXPECT_EQ(CVxStringW().ReverseFind(u'a', -1), -1);
  // Here the number counts back from the end instead: 0 starts at the last unit, 1 skips it, and 4
  // leaves nothing of "abca" to search. A negative number finds nothing.
  EXPECT_EQ(abca.ReverseFindNoCase(u'A', 0), 3);
  EXPECT_EQ(abca.ReverseFindNoCase(u'A', 1), 0);
  EXPECT_EQ(abca.ReverseFindNoCase(u'a', 4), -1);
  EXPECT_EQ(abca.ReverseFindNoCase(u'a', -1), -1);
  EXPECT_EQ(abca.Count(u'a'), 2);
}

TEST(CVxStringW, Substrings) {
  const CVxStringW abcd(u"abcd");
  // A count of -1 runs to the end, and a longer count than the text has is cut to what remains.
  EXPECT_EQ(units(abcd.Mid(1, -1)), u"bcd");
  EXPECT_EQ(units(abcd.Mid(1, 2)), u"bc");
  EXPECT_EQ(units(abcd.Mid(2, 10)), u"cd");
  EXPECT_TRUE(abcd.Mid(4, 2).IsEmpty());
  EXPECT_TRUE(abcd.Mid(0, 0).IsEmpty());
  EXPECT_EQ(units(abcd.Left(10)), u"abcd");
  EXPECT_EQ(units(abcd.Left(1)), u"a");
  EXPECT_EQ(units(abcd.Right(2)), u"cd");
  EXPECT_EQ(units(abcd.Right(9)), u"abcd");
  const CVxStringW withNul(std::u16string(u"a\0b", 3));
  EXPECT_EQ(units(withNul.Left(5)), u"a");  // the whole text, up to its NUL
}

TEST(CVxStringW, Editing) {
  struct Row {
    const char16_t* text;
    unsigned long pos;
    int count;
    const char16_t* expected;
  };
  // The count limits how much of the text goes in, with -1 or an excessive count meaning the whole
  // of it. Position 3 appends, while position 4 is past the end and changes nothing.
  const Row inserts[] = {{u"XY", 1, 1, u"aXbc"},
                         {u"XY", 3, -1, u"abcXY"},
                         {u"XY", 4, -1, u"abc"},
                         {u"XY", 0, 9, u"XYabc"},
                         {nullptr, 0, 1, u"abc"}};
  for (const Row& r : inserts) EXPECT_EQ(units(CVxStringW(u"abc").Insert(r.text, r.pos, r.count)), r.expected);
  CVxStringW self(u"abc");
  // The source is the buffer being shifted, so it must be saved first: "a" + "abc" + "bc" gives
  // "aabcbc".
  self.Insert(self.GetString(), 1);  // its own text
  EXPECT_EQ(units(self), u"aabcbc");

  // A negative count deletes through to the end, and a start beyond the text deletes nothing.
  EXPECT_EQ(units(CVxStringW(u"abcd").Delete(1, -1)), u"a");
  EXPECT_EQ(units(CVxStringW(u"abcd").Delete(5, 1)), u"abcd");
  EXPECT_EQ(units(CVxStringW(u"abcd").Delete(1, 2)), u"ad");
  EXPECT_TRUE(CVxStringW(u"abcd").DeleteLeft(-1).IsEmpty());
  EXPECT_TRUE(CVxStringW(u"abc").DeleteLeft(3).IsEmpty());
  EXPECT_EQ(units(CVxStringW(u"abcd").DeleteLeft(1)), u"bcd");
  EXPECT_EQ(units(CVxStringW(u"abcd").DeleteRight(2)), u"ab");
  EXPECT_TRUE(CVxStringW(u"abcd").DeleteRight(9).IsEmpty());
  EXPECT_TRUE(CVxStringW(u"abcd").DeleteRight(-1).IsEmpty());
  EXPECT_EQ(units(CVxStringW(u"abcd").TruncateAt(2)), u"ab");
  EXPECT_EQ(units(CVxStringW(u"abcd").TruncateAt(9)), u"abcd");

  // Null selects the default set, which includes the blank; an empty set trims nothing.
  EXPECT_EQ(units(CVxStringW(u"  a b  ").Trim(nullptr)), u"a b");
  EXPECT_EQ(units(CVxStringW(u"  a  ").Trim(u"")), u"  a  ");
  // Units are stripped in whatever order they occur as long as they are in the set, so "x x " goes
  // although it is not the text " x".
  EXPECT_EQ(units(CVxStringW(u"x x y").TrimLeft(u" x")), u"y");
  EXPECT_EQ(units(CVxStringW(u"y x x").TrimRight(u" x")), u"y");
  EXPECT_TRUE(CVxStringW(u"xxx").Trim(u"x").IsEmpty());

  EXPECT_EQ(units(CVxStringW(u"aBc").MakeUpper()), u"ABC");
  EXPECT_EQ(units(CVxStringW(u"aBc").MakeLower()), u"abc");
  CVxStringW r(u"banana");
  EXPECT_EQ(r.Remove(u'a'), 3);
  EXPECT_EQ(units(r), u"bnn");

  // The arguments are a start and a count, and the range must lie wholly inside the text and not
  // be empty. Start 2 with count 2 would end at 4 in a text of 3, so nothing changes.
  EXPECT_EQ(units(CVxStringW(u"abc").ReplaceAt(1, 1, u"XY")), u"aXYc");
  EXPECT_EQ(units(CVxStringW(u"abc").ReplaceAt(2, 2, u"X")), u"abc");
  EXPECT_EQ(units(CVxStringW(u"abc").ReplaceAt(-1, 1, u"X")), u"abc");
  EXPECT_EQ(units(CVxStringW(u"abc").ReplaceAt(0, 0, u"X")), u"abc");
  // Adding the two in int would overflow, so the range check has to work without that sum.
  EXPECT_EQ(units(CVxStringW(u"abc").ReplaceAt(INT_MAX, INT_MAX, u"X")), u"abc");

  // Empty text gets a backslash as well, and one already at the end is not doubled.
  EXPECT_EQ(units(CVxStringW().EndInSlash()), u"\\");
  EXPECT_EQ(units(CVxStringW(u"C:\\dir\\").EndInSlash()), u"C:\\dir\\");
  EXPECT_EQ(units(CVxStringW(u"C:\\dir").EndInSlash()), u"C:\\dir\\");
}

TEST(CVxStringW, Replace) {
  CVxStringW s(u"aXa");
  EXPECT_EQ(s.Replace(u"a", u"aa"), 2);  // inserted text is not searched again
  EXPECT_EQ(units(s), u"aaXaa");
  EXPECT_EQ(s.Replace(u"", u"z"), 0);
  EXPECT_EQ(s.Replace(kNull, u"z"), 0);
  // Null replacement text deletes the matches, whereas null or empty search text replaces nothing.
  EXPECT_EQ(s.Replace(u"X", kNull), 1);
  EXPECT_EQ(units(s), u"aaaa");
  // Matches do not overlap: "aaaa" holds "aa" at 0, 1 and 2, but just those at 0 and 2 are
  // replaced.
  EXPECT_EQ(s.Replace(u"aa", u"b"), 2);
  EXPECT_EQ(units(s), u"bb");
  CVxStringW n(u"AbxaB");
  EXPECT_EQ(n.ReplaceNoCase(u"ab", u"-"), 2);
  EXPECT_EQ(units(n), u"-x-");
  CVxStringW self(u"abab");
  // The search text is the "ab" at index 2 of the string itself. It has to outlast the rewriting,
  // or the second match would be compared with changed units.
  EXPECT_EQ(self.Replace(self.GetString() + 2, u"c"), 2);  // search text inside the string
  EXPECT_EQ(units(self), u"cc");
}

TEST(CVxStringW, Format) {
  CVxStringW s(u"old");
  // In a wide format %s takes wide text and %hs narrow text.
  s.Format(u"%s=%d", u"n", 5);
  EXPECT_EQ(units(s), u"n=5");
  s.Format(u"%hs", "ab");
  EXPECT_EQ(units(s), u"ab");
  // 2^40 does not fit in 32 bits, so a formatter that ignored the I64 size would print something
  // else.
  s.AppendFormat(u"-%I64d", static_cast<__int64>(1) << 40);
  EXPECT_EQ(units(s), u"ab-1099511627776");
  s.AppendFormat(nullptr);
  EXPECT_EQ(units(s), u"ab-1099511627776");
  // The result must be complete before the old buffer is released or overwritten, because the
  // argument still points into it.
  s.Format(u"%s", s.GetString());  // its own text as an argument
  EXPECT_EQ(units(s), u"ab-1099511627776");
  // A null format empties the string here, while AppendFormat above left it unchanged.
  s.Format(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

// A narrow text that the host's locale cannot decode fails the format: every
// formatting member keeps the previous text.
TEST(CVxStringW, FailedFormatKeepsThePreviousText) {
  LocaleGuard guard("C.UTF-8");
  if (!guard.ok()) GTEST_SKIP() << "C.UTF-8 not available";
  CVxStringW s(u"old");
  // The number and colon come before the bad byte, so this also shows that no partial "1:" reaches
  // the string.
  s.Format(u"%d:%hs", 1, "bad\xC3");
  EXPECT_EQ(units(s), u"old");
  s.AppendFormat(u"+%S", "\xFF");
  EXPECT_EQ(units(s), u"old");
  s.Format(u"%hs", "\xC3\xA4");
  EXPECT_EQ(units(s), u"\u00e4");
}

TEST(CVxStringW, Utf8Members) {
  EXPECT_EQ(units(CVxStringW::FromStdStringUtf8("\xF0\x9F\x98\x80")), u"\xD83D\xDE00");
  EXPECT_EQ(units(CVxStringW::FromStdStringUtf8(std::string("a\0b", 3))), std::u16string(u"a\0b", 3));
  // These inputs are refused, unlike in the lenient UTF8toWn: an impossible lead byte, cut
  // sequences, an overlong form, a surrogate, a value above U+10FFFF and a stray continuation
  // byte.
  for (const char* bad : {"\xFF", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared as well.
    try {
      CVxStringW::FromStdStringUtf8(bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "bad conversion");
    }
  }
  EXPECT_EQ(CVxStringW(u"\u00e9\xD83D\xDE00").ToStdStringUtf8(), "\xC3\xA9\xF0\x9F\x98\x80");
  // Encoding is strict too: a high surrogate at the end and a low one at the start both throw.
  EXPECT_THROW(CVxStringW(u"a\xD800").ToStdStringUtf8(), std::range_error);
  EXPECT_THROW(CVxStringW(u"\xDC00"
                          u"a")
                   .ToStdStringUtf8(),
               std::range_error);
}

TEST(CVxStringW, CopyOut) {
  char narrow[8];
  // The size includes the terminator, so 3 leaves room for two characters, and the return value
  // does not count the terminator.
  EXPECT_EQ(CVxStringW(u"abcd").CopyToBufferA(narrow, 3), 2);
  EXPECT_STREQ(narrow, "ab");
  // Each unit gives one byte: U+00E9 keeps its value, and U+20AC, which does not fit, becomes '?'.
  EXPECT_EQ(CVxStringW(u"a\u00e9\u20ac").CopyToBufferA(narrow, sizeof narrow), 3);
  EXPECT_STREQ(narrow, "a\xE9?");
  EXPECT_EQ(CVxStringW(u"abc").CopyToBufferA(nullptr, 5), 0);
  narrow[0] = 'z';
  // With size 0 or below not even a terminator is written, so the marker 'z' survives.
  EXPECT_EQ(CVxStringW(u"abc").CopyToBufferA(narrow, 0), 0);
  EXPECT_EQ(narrow[0], 'z');
  EXPECT_EQ(CVxStringW(u"abc").CopyToBufferA(narrow, -4), 0);
  EXPECT_EQ(narrow[0], 'z');
  const size_t sizeType = 2;  // the size_t call form
  EXPECT_EQ(CVxStringW(u"abc").CopyToBufferA(narrow, sizeType), 1);

  char16_t wide[4];
  // Same rule for wide text: four units hold three characters and the terminator.
  EXPECT_EQ(CVxStringW(u"abcd").CopyToBufferW(wide, 4), 3u);
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_EQ(CVxStringW(u"abc").CopyToBufferW(nullptr, 4), 0u);
}
