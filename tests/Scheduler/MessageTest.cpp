// Tests of the scheduler frames: header, body forms, records and their bytes.

#include "qdr_system/Scheduler/SVxSchedulerMessage.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>

namespace {

// Takes ints so that values above 127, such as 0xD8, can stand in the braces without a narrowing
// error.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

TEST(SchedulerMessage, FramesHaveTheExactBytes) {
  SVxSchedulerMessage message;
  message.SetType(eSchedulerMsg_CurrentUser);
  // The old content must be replaced, not appended to.
  QByteArray frame("junk");
  ASSERT_TRUE(message.ToByteArray(frame));
  // Eight magic bytes, then type and body length as 32-bit little-endian numbers: an empty body
  // makes a frame of 16 bytes.
  EXPECT_EQ(frame, QByteArray("schedule") + bytes({2, 0, 0, 0, 0, 0, 0, 0}));

  // Empty and null text both give a body of one zero unit, two bytes, which differs from having no
  // body at all.
  message.SetText(u"");
  EXPECT_EQ(message.GetBody(), bytes({0, 0}));
  message.SetText(nullptr);
  EXPECT_EQ(message.GetBody(), bytes({0, 0}));
  message.SetText(u"abc");
  EXPECT_EQ(message.GetBody(), bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  message.SetType(5);
  ASSERT_TRUE(message.ToByteArray(frame));
  // Three units and the closing zero make 8 bytes, the number in the length field.
  EXPECT_EQ(frame, QByteArray("schedule") + bytes({5, 0, 0, 0, 8, 0, 0, 0}) + message.GetBody());
}

TEST(SchedulerMessage, HeaderFromBytes) {
  SVxSchedulerMessageHeader header;
  EXPECT_TRUE(header.IsValid());
  EXPECT_EQ(header.iType, 0);
  EXPECT_EQ(header.iLength, 0);

  const QByteArray good = QByteArray("schedule") + bytes({3, 0, 0, 0, 0x10, 0, 0, 0});
  // One byte short of a full header.
  EXPECT_FALSE(header.SetFromBytes(good.left(15)));
  EXPECT_EQ(header.iType, 0);  // unchanged
  // Bytes after the first 16 are ignored, so a header can be read from the front of a longer
  // buffer.
  EXPECT_TRUE(header.SetFromBytes(good + "tail"));
  EXPECT_EQ(header.iType, 3);
  EXPECT_EQ(header.iLength, 16);

  QByteArray bad = good;
  // The last magic byte differs only in case, so the comparison must be exact and reach the end of
  // the magic.
  bad[7] = 'E';
  EXPECT_FALSE(header.SetFromBytes(bad));
  EXPECT_FALSE(header.IsValid());
  EXPECT_EQ(header.iType, 3);  // taken as it stands
}

TEST(SchedulerMessage, TextBodiesReadUpToTheirZeroAndNeverPastTheEnd) {
  struct Case {
    QByteArray body;
    QString text;
  } cases[] = {
      {{}, QString()},
      {bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}), QStringLiteral("abc")},
      {bytes({0x61, 0, 0x62, 0}), QStringLiteral("ab")},       // no zero unit
      {bytes({0x61, 0, 0, 0, 0x62, 0}), QStringLiteral("a")},  // stops at the first zero
      {bytes({0x61, 0, 0x62}), QStringLiteral("a")},           // an odd last byte is not a unit
      {bytes({0x3D, 0xD8, 0x00, 0xDE, 0, 0}), QString::fromUtf16(u"\U0001F600")},
  };
  for (const auto& c : cases) {
    SVxSchedulerMessageHeader header;
    header.iType = 3;
    header.iLength = static_cast<int32_t>(c.body.size());
    SVxSchedulerMessage message;
    ASSERT_TRUE(message.SetFromBytes(c.body, header));
    // A preset text shows that an empty body clears the result instead of leaving it alone.
    QString text = QStringLiteral("old");
    message.GetText(&text);
    EXPECT_EQ(text, c.text) << c.body.toHex().constData();
  }
  SVxSchedulerMessage message;
  message.GetText(nullptr);  // does nothing
}

TEST(SchedulerMessage, SetFromBytesNeedsTheStatedLength) {
  SVxSchedulerMessageHeader header;
  header.iType = 7;
  header.iLength = 12;
  SVxSchedulerMessage message;
  message.SetType(1);
  message.SetText(u"keep");
  const QByteArray before = message.GetBody();
  // 10 bytes against a stated 12: the refusal must leave both type and body as they were.
  EXPECT_FALSE(message.SetFromBytes(QByteArray(10, 'x'), header));
  EXPECT_EQ(message.GetType(), 1);
  EXPECT_EQ(message.GetBody(), before);
  // A check for enough bytes alone would accept -1, since 10 is more; a negative length has to be
  // refused by itself.
  header.iLength = -1;
  EXPECT_FALSE(message.SetFromBytes(QByteArray(10, 'x'), header));
  EXPECT_EQ(message.GetBody(), before);
  header.iLength = 12;
  // Of 14 bytes the stated 12 are taken and "cd" is left out.
  EXPECT_TRUE(message.SetFromBytes(QByteArray("0123456789abcd"), header));
  EXPECT_EQ(message.GetType(), 7);
  EXPECT_EQ(message.GetBody(), QByteArray("0123456789ab"));
}

TEST(SchedulerMessage, RecordsNeedExactly772Bytes) {
  SVxSchedulerUserRecord user{};
  // Four letters and the closing zero, two bytes each.
  std::memcpy(user.wsUserName, u"anna", 10);
  SVxSchedulerMessage message;
  message.SetRecord(user);
  ASSERT_EQ(message.GetBody().size(), 772);
  SVxSchedulerUserRecord out;
  // The fill differs from the zeros of the source record, so a byte that GetRecord failed to copy
  // would show in the memcmp.
  std::memset(&out, 0x55, sizeof out);
  ASSERT_TRUE(message.GetRecord(&out));
  EXPECT_EQ(std::memcmp(&out, &user, sizeof out), 0);

  SVxSchedulerJobResultRecord job{};
  job.eJobResult = static_cast<ESchedulerMsgJobResult>(-77);
  message.SetRecord(job);
  SVxSchedulerJobResultRecord jobOut{};
  ASSERT_TRUE(message.GetRecord(&jobOut));
  EXPECT_EQ(jobOut.eJobResult, -77);

  // One byte less, one more and an empty body: SetFromBytes accepts each because the header states
  // the same size, and only GetRecord refuses it.
  for (int size : {771, 773, 0}) {
    SVxSchedulerMessageHeader header;
    header.iLength = size;
    ASSERT_TRUE(message.SetFromBytes(QByteArray(size, 'z'), header));
    std::memset(&out, 0x55, sizeof out);
    EXPECT_FALSE(message.GetRecord(&out)) << size;
    // Four untouched fill bytes: a refused read leaves this field of the caller's record alone.
    EXPECT_EQ(out.uiReserved, 0x55555555u) << size;
    EXPECT_FALSE(message.GetRecord(&jobOut)) << size;
    // Still the value read before the loop.
    EXPECT_EQ(jobOut.eJobResult, -77) << size;
  }
}

}  // namespace
