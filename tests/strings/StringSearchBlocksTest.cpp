// CVxStringW::Find and Replace filter 16 starts at a time on the first and
// last unit of the text searched for. Needles of every length, at every start
// and near the end of the string, with near misses, against std::u16string.
#include "qdr_system/strings/CVxStringW.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text with repeats, near misses (same first and last unit) and a unit above 0x7FFF.
std::u16string haystackOf(std::size_t size) {
  static const std::u16string pattern = u"abcXabXc\u00e9abcabc\xFFFF" u"abc";
  std::u16string text;
  while (text.size() < size) text += pattern;
  text.resize(size);
  return text;
}

}  // namespace

TEST(StringSearchBlocks, FindAgreesWithStdFind) {
  const std::u16string needles[] = {u"a", u"c", u"ab", u"abc", u"abca", u"aXc", u"\xFFFF" u"a", u"\u00e9abcabc\xFFFF",
                                    u"abcXabXc\u00e9abcabc\xFFFF" u"abc" u"abcX", u"q", u"abq", u"c\u00e9"};
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{40},
                           std::size_t{100}}) {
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
    for (const std::u16string search : {u"abc", u"a", u"\xFFFF" u"a", u"c\u00e9"}) {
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
