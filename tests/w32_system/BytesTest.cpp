// The shared little-endian byte reader: words in the formats' byte order at
// any alignment, and a cursor that never reads outside its range.
#include "w32_system/internal/VxBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using qdr_internal::w32::LEByteReader;

TEST(Bytes, WordsAreLittleEndianAtAnyAlignment) {
  // The leading 0xFF moves the words one byte into the array and would show up in a value read
  // from the wrong place.
  const unsigned char bytes[] = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(qdr_internal::w32::loadLE<std::uint16_t>(bytes + 1), 0x0201u);
  EXPECT_EQ(qdr_internal::w32::loadLE<std::uint32_t>(bytes + 1), 0x04030201u);
  EXPECT_EQ(qdr_internal::w32::loadLE<std::uint64_t>(bytes + 1), 0x0807060504030201ull);
  unsigned char out[5] = {};
  qdr_internal::w32::storeLE<std::uint32_t>(out + 1, 0xA1B2C3D4u);
  EXPECT_EQ(out[1], 0xD4);
  EXPECT_EQ(out[4], 0xA1);
}

TEST(Bytes, ReadsStopAtTheEndAndLeaveCursorAndOutputAsTheyWere) {
  const unsigned char bytes[6] = {1, 0, 0, 0, 2, 0};
  LEByteReader reader(bytes, sizeof bytes);
  std::uint32_t word = 0;
  ASSERT_TRUE(reader.read(word));
  EXPECT_EQ(word, 1u);
  EXPECT_FALSE(reader.read(word));  // two bytes left
  EXPECT_EQ(word, 1u);
  // The failed read has consumed nothing, so the two bytes left can still be read as a smaller
  // word.
  EXPECT_EQ(reader.position(), 4u);
  std::uint16_t half = 0;
  ASSERT_TRUE(reader.read(half));
  EXPECT_EQ(half, 2u);
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_FALSE(reader.read(half));
}

TEST(Bytes, OffsetsAndCountsNearTheLimitsAreRefused) {
  const unsigned char bytes[8] = {};
  const LEByteReader reader(bytes, sizeof bytes);
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  // An empty range may start at the end (8, 0) but not beyond it (9, 0). The kHuge rows wrap when
  // added: 1 + kHuge is 0 and kHuge + 2 is 1, so a plain test of offset + count against 8 would
  // accept them.
  struct Case {
    std::size_t offset, count;
    bool held;
  } cases[] = {{0, 8, true},  {8, 0, true},      {4, 4, true},     {4, 5, false},
               {9, 0, false}, {1, kHuge, false}, {kHuge, 2, false}};
  for (const Case& c : cases) EXPECT_EQ(reader.holds(c.offset, c.count), c.held) << c.offset << "+" << c.count;
  std::uint32_t word = 7;
  // Four bytes from offset 5 would end at 9, one past the array; kHuge - 1 plus 4 wraps to 2.
  EXPECT_FALSE(reader.readAt(5, word));
  EXPECT_FALSE(reader.readAt(kHuge - 1, word));
  EXPECT_EQ(word, 7u);
}

TEST(Bytes, SkipPastTheEndStopsThere) {
  const unsigned char bytes[4] = {};
  LEByteReader reader(bytes, sizeof bytes);
  EXPECT_TRUE(reader.skip(3));
  // Unlike a failed read, a skip that is too long does move the cursor, to the end.
  EXPECT_FALSE(reader.skip(2));
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_TRUE(reader.skip(0));
}

}  // namespace
