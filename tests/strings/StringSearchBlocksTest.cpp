// CVxStringW::Find and Replace filter 16 starts at a time on the first and
// last unit of the text searched for. Needles of every length, at every start
// and near the end of the string, with near misses, against std::u16string.
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringUtils_testing.h"
#include "qdr_system/strings/CVxStringW.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// Text with repeats, near misses (same first and last unit) and a unit above 0x7FFF.
std::u16string haystackOf(std::size_t size) {
  static const std::u16string pattern =
      u"abcXabXc\u00e9abcabc\xFFFF"
      u"abc";
  std::u16string text;
  while (text.size() < size) text += pattern;
  text.resize(size);
  return text;
}

}  // namespace

TEST(StringSearchBlocks, FindAgreesWithStdFind) {
  const std::u16string needles[] = {u"a",
                                    u"c",
                                    u"ab",
                                    u"abc",
                                    u"abca",
                                    u"aXc",
                                    u"\xFFFF"
                                    u"a",
                                    u"\u00e9abcabc\xFFFF",
                                    u"abcXabXc\u00e9abcabc\xFFFF"
                                    u"abc"
                                    u"abcX",
                                    u"q",
                                    u"abq",
                                    u"c\u00e9"};
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                           std::size_t{40}, std::size_t{100}}) {
    const std::u16string hay = haystackOf(size);
    const CVxStringW s(hay);
    for (const std::u16string& needle : needles) {
      for (std::size_t start = 0; start <= size; ++start) {
        const std::size_t want = hay.find(needle, start);
        const int expected = want == std::u16string::npos ? -1 : static_cast<int>(want);
        ASSERT_EQ(s.Find(needle.c_str(), static_cast<int>(start)), expected)
            << "size " << size << " needle length " << needle.size() << " start " << start;
      }
    }
    // Each tail of the string as the needle: found at its own place (or earlier).
    for (std::size_t from = 0; from < size; ++from) {
      const std::u16string tail = hay.substr(from);
      ASSERT_EQ(s.Find(tail.c_str(), 0), static_cast<int>(hay.find(tail))) << "size " << size << " tail " << from;
    }
  }
}

TEST(StringSearchBlocks, ReplaceAgreesWithStdFind) {
  for (std::size_t size : {std::size_t{16}, std::size_t{33}, std::size_t{1000}}) {
    const std::u16string hay = haystackOf(size);
    for (const std::u16string search : {u"abc", u"a",
                                        u"\xFFFF"
                                        u"a",
                                        u"c\u00e9"}) {
      std::u16string expected = hay;
      int count = 0;
      for (std::size_t p = expected.find(search); p != std::u16string::npos; p = expected.find(search, p + 2)) {
        expected.replace(p, search.size(), u"<>");
        ++count;
      }
      CVxStringW s(hay);
      EXPECT_EQ(s.Replace(search.c_str(), u"<>"), count) << size;
      EXPECT_EQ(s.GetStdString(), expected) << size;
    }
  }
}

namespace {

// Ordinal on unsigned units up to the first NUL of either side: -1, 0 or 1.
template <class C>
int referenceCompare(const std::basic_string<C>& a, const std::basic_string<C>& b) {
  using U = std::make_unsigned_t<C>;
  for (std::size_t i = 0;; ++i) {
    const U x = i < a.size() ? static_cast<U>(a[i]) : 0, y = i < b.size() ? static_cast<U>(b[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

template <class S, class C>
::testing::AssertionResult comparesAsReference(const std::basic_string<C>& a, const std::basic_string<C>& b) {
  const int expected = referenceCompare(a, b);
  const S sa(a), sb(b);
  if ((sa < sb) != (expected < 0) || (sb < sa) != (expected > 0) || (sa == sb) != (expected == 0) ||
      (sa <= sb) != (expected <= 0))
    return ::testing::AssertionFailure() << "expected " << expected;
  return ::testing::AssertionSuccess();
}

// Both string classes on texts of every length around the vector widths
// (16 and 32 bytes, 128 bytes unrolled) with a change at every position:
// a unit above and below (with the sign bit), a NUL on one side or both,
// one side cut short there.
template <class S, class C>
void compareEveryLengthAndPosition() {
  const C high = static_cast<C>(sizeof(C) == 2 ? 0x8001 : 0x81);
  for (const bool baseline : {false, true}) {
    qdr_internal::StringsBaselineVectorsForTest(baseline);
    for (std::size_t n = 0; n <= 140; ++n) {
      std::basic_string<C> a;
      for (std::size_t k = 0; k < n; ++k) a += static_cast<C>('a' + k % 23);
      EXPECT_TRUE((comparesAsReference<S, C>(a, a))) << n;
      for (std::size_t at = 0; at < n; ++at) {
        std::basic_string<C> b = a;
        for (const C unit : {high, C(1), C(0)}) {
          b[at] = unit;
          EXPECT_TRUE((comparesAsReference<S, C>(a, b))) << "baseline " << baseline << " n " << n << " at " << at;
          EXPECT_TRUE((comparesAsReference<S, C>(b, a))) << "baseline " << baseline << " n " << n << " at " << at;
        }
        std::basic_string<C> both = a;
        both[at] = 0;
        b[at] = 0;
        b[n - 1] = high;  // differs only after the NUL
        EXPECT_TRUE((comparesAsReference<S, C>(both, b))) << "baseline " << baseline << " n " << n << " at " << at;
        EXPECT_TRUE((comparesAsReference<S, C>(a, a.substr(0, at))))
            << "baseline " << baseline << " n " << n << " at " << at;
      }
    }
  }
  qdr_internal::StringsBaselineVectorsForTest(false);
}

}  // namespace

TEST(StringCompareBlocks, EveryLengthAndPositionAgreesWithTheUnitWalk) {
  compareEveryLengthAndPosition<CVxStringW, char16_t>();
  compareEveryLengthAndPosition<CVxStringA, char>();
}
