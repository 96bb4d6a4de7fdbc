// Image description records: defaults, copies and comparisons.
#include "qdr_system/types/SVxImageRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// Checks the starting values of the image records, which differences their comparisons notice, and
// what copies and moves carry over. Attributes and text infos are compared as whole records after
// one field is changed; tags are compared field by field, on the source as well as the target of a
// move.
TEST(ImageRecords, AttributesDefaultsAndEquality) {
  const SVxImageAttributes a, b;
  EXPECT_EQ(a.eCompression, 2);
  EXPECT_EQ(a.dCompressionParam, 1.0);
  EXPECT_EQ(a.uiWidth, 0u);
  EXPECT_TRUE(a == b);
  SVxImageAttributes c = a;
  c.eCompression = 0;
  EXPECT_TRUE(c != a);
  c = a;
  EXPECT_TRUE(c == a);
  c.uiBpcSignificant = 12;
  EXPECT_TRUE(c != a);
  SVxImageAttributes nan;
  // NaN is unequal to itself, so a record holding it differs from its own exact copy, and == and
  // != must agree on that.
  nan.dCompressionParam = std::nan("");
  const SVxImageAttributes copy = nan;
  EXPECT_FALSE(copy == nan);
  EXPECT_TRUE(copy != nan);
}

TEST(ImageRecords, TagsConstructAndCopy) {
  // A null name gives an empty string, and a size of 0 sets bEmpty; the size of 10 below clears
  // it.
  const SVxImageTagBase none(nullptr, 3, 0);
  EXPECT_TRUE(none.wsName.IsEmpty());
  EXPECT_EQ(none.uiType, 3u);
  EXPECT_TRUE(none.bEmpty);
  EXPECT_EQ(none.ullSize, 0u);
  SVxImageTagBase sized(u"Tag", 3, 10);
  EXPECT_FALSE(sized.bEmpty);
  EXPECT_EQ(sized.wsName, CVxStringW(u"Tag"));
  // Moves copy: the source keeps its values.
  SVxImageTagBase moved(std::move(sized));
  EXPECT_EQ(sized.wsName, CVxStringW(u"Tag"));
  EXPECT_EQ(moved.ullSize, 10u);

  SVxImageTag tag;
  EXPECT_TRUE(tag.wsName.IsEmpty());
  EXPECT_FALSE(tag.bExtra);
  tag.wsName = u"n";
  tag.wsExtra = u"extra";
  // This value needs more than 32 bits, so a copy that narrowed it would show.
  tag.ullExtra = 1ull << 40;
  tag.uiExtra = 7;
  tag.bExtra = true;
  SVxImageTag other;
  other = std::move(tag);
  EXPECT_EQ(other.wsName, CVxStringW(u"n"));
  EXPECT_EQ(other.wsExtra, CVxStringW(u"extra"));
  EXPECT_EQ(other.ullExtra, 1ull << 40);
  EXPECT_EQ(tag.wsExtra, CVxStringW(u"extra"));
  const SVxImageTag copied(other);
  EXPECT_EQ(copied.uiExtra, 7u);
  EXPECT_TRUE(copied.bExtra);
}

TEST(ImageRecords, TextInfoCompare) {
  SVxImageTextInfo a;
  for (const CVxStringW& item : a.TextInfoItem) EXPECT_TRUE(item.IsEmpty());
  SVxImageTextInfo b = a;
  EXPECT_TRUE(a == b);
  b.TextInfoItem[SVxImageTextInfo::eAppVersion] = u"2.0";
  EXPECT_FALSE(a == b);
  a = b;
  EXPECT_TRUE(a == b);
  // An item holding a NUL compares as its text up to the NUL.
  a.TextInfoItem[3] = CVxStringW(std::u16string(u"id\0tail", 7));
  b.TextInfoItem[3] = CVxStringW(std::u16string(u"id\0other", 8));
  // The length of 7 shows that the text after the NUL is really stored, so the equality below
  // comes from the comparison and not from a shortened string.
  ASSERT_EQ(a.TextInfoItem[3].GetLength(), 7);
  EXPECT_TRUE(a == b);
}

}  // namespace
