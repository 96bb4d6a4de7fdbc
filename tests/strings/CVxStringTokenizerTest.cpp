/*
 * Checks a tokenizer that splits 16-bit text at any character of a separator set. GetNextToken
 * moves a position through the text, while GetToken and Size work on the whole text wherever that
 * position is.
 */
#include "qdr_system/strings/CVxStringTokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

std::vector<std::u16string> walk(CVxStringTokenizer& t) {
  std::vector<std::u16string> tokens;
  while (t.HasMoreTokens()) tokens.push_back(t.GetNextToken().GetStdString());
  return tokens;
}

}  // namespace

TEST(CVxStringTokenizer, EmptyTokensBetweenSeparators) {
  CVxStringTokenizer t(u"a,,b", u",");
  EXPECT_EQ(t.Size(), 3);
  EXPECT_EQ(walk(t), (std::vector<std::u16string>{u"a", u"", u"b"}));
  // The text has four units, so 4 is its end.
  EXPECT_EQ(t.GetPosition(), 4u);
  EXPECT_TRUE(t.GetNextToken().IsEmpty());  // past the end: empty tokens, position kept
  EXPECT_EQ(t.GetPosition(), 4u);
  EXPECT_TRUE(t.GetToken(1).IsEmpty());
  EXPECT_EQ(t.GetToken(2).GetStdString(), u"b");
  EXPECT_TRUE(t.GetToken(3).IsEmpty());
  EXPECT_TRUE(t.GetToken(-1).IsEmpty());
  EXPECT_TRUE(t.GetToken(INT_MAX).IsEmpty());  // stops at the end of the text
}

TEST(CVxStringTokenizer, TrailingSeparatorAndSets) {
  CVxStringTokenizer t(u"a,b,", u",");
  // The walk stops once the position reaches the end of the text, so the empty token after the
  // last comma is not visited, although Size counts it.
  EXPECT_EQ(walk(t), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(t.Size(), 3);
  EXPECT_TRUE(t.GetToken(2).IsEmpty());

  CVxStringTokenizer multi(u"x y;z", u" ;");
  EXPECT_EQ(walk(multi), (std::vector<std::u16string>{u"x", u"y", u"z"}));

  CVxStringTokenizer none(u"whole text", u"");
  EXPECT_EQ(none.Size(), 1);
  EXPECT_EQ(none.GetNextToken().GetStdString(), u"whole text");
  EXPECT_FALSE(none.HasMoreTokens());
}

TEST(CVxStringTokenizer, EmptyTextAndCopies) {
  CVxStringTokenizer empty(nullptr, u",");
  EXPECT_FALSE(empty.HasMoreTokens());
  // Null text has no tokens at all, not one empty token.
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_TRUE(empty.GetNextToken().IsEmpty());
  EXPECT_TRUE(empty.GetToken(0).IsEmpty());

  CVxStringTokenizer t(u"a:b", u":");
  t.GetNextToken();
  CVxStringTokenizer copy(t);
  CVxStringTokenizer moved(std::move(t));
  // After the first token the position is behind the separator, at the b.
  EXPECT_EQ(copy.GetPosition(), 2u);
  EXPECT_EQ(moved.GetNextToken().GetStdString(), u"b");
  // Moving acts as a copy here, so both objects go on independently from position 2.
  EXPECT_EQ(t.GetNextToken().GetStdString(), u"b");  // the moved-from source is unchanged
  copy = CVxStringTokenizer(u"q", u",");
  EXPECT_EQ(copy.GetPosition(), 0u);
  EXPECT_EQ(copy.GetNextToken().GetStdString(), u"q");
}
