/*
 * Exercises the vector classes through their public calls: how capacity grows, what insert, erase
 * and the reads return at and past the end, and how elements that own memory survive reallocation,
 * shifting and copying. Each test builds its own vectors, so none depends on another having run.
 * The last test lets four threads push into one vector while each also fills a private one.
 */
#include "SelfAssign.h"
#include "qdr_system/containers/CVxVector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Reads the vector out through at() so that a whole sequence can be compared in one expectation.
// The decay strips a reference or const from the type at() returns, because std::vector needs a
// plain value type.
template <class V>
std::vector<typename std::decay_t<decltype(std::declval<V&>().at(0))>> elements(V& v) {
  std::vector<typename std::decay_t<decltype(v.at(0))>> out;
  for (unsigned int i = 0; i < v.size(); ++i) out.push_back(v.at(i));
  return out;
}

TEST(Vector, CapacityAndGrowthRules) {
  CVxVector_vx_int32 byDefault;
  EXPECT_EQ(byDefault.capacity(), 128u);
  EXPECT_TRUE(byDefault.empty());

  // Zero raised to any growth power stays zero, so the first push must jump to a fixed 128
  // instead.
  CVxVector_vx_int32 none(0);
  EXPECT_EQ(none.capacity(), 0u);
  none.push_back(1);
  EXPECT_EQ(none.capacity(), 128u);

  // push_back grows to capacity^1.3, insert to capacity^1.5 (truncated).
  const std::pair<unsigned int, unsigned int> pushGrowth[] = {{1, 128}, {3, 4}, {4, 6}, {10, 19}, {2, 3}};
  // 10^1.3 is 19.95, hence 19. 2^1.3 is 2.46, which truncates to 2 and would add no room, so 3
  // shows a growth of at least one. Capacity 1 goes to 128, as a power of 1 stays 1.
  for (auto [from, to] : pushGrowth) {
    CVxVector_double v(from);
    // The bound is inclusive: the first pushes fill the vector exactly and the last one forces a
    // single growth.
    for (unsigned int i = 0; i <= from; ++i) v.push_back(i);
    EXPECT_EQ(v.capacity(), to) << from;
    EXPECT_EQ(v.size(), from + 1);
    EXPECT_EQ(v.at(from), double(from));
  }
  const std::pair<unsigned int, unsigned int> insertGrowth[] = {{3, 5}, {4, 8}, {10, 31}, {2, 3}};
  for (auto [from, to] : insertGrowth) {
    CVxVector_vx_int64 v(from);
    for (unsigned int i = 0; i < from; ++i) v.push_back(i);
    EXPECT_EQ(v.insert(0, 99), VX_OK);
    EXPECT_EQ(v.capacity(), to) << from;
    EXPECT_EQ(v.at(0), 99);
    // The last old element has moved up by one, which shows that growing and shifting together
    // lose nothing.
    EXPECT_EQ(v.at(from), from - 1);
  }
}

TEST(Vector, InsertEraseAndOutOfRange) {
  CVxVector_vx_uint8 small(1);
  EXPECT_EQ(small.insert(0, 7), VX_OK);
  EXPECT_EQ(small.size(), 1u);
  EXPECT_EQ(small.at(0), 7);

  CVxVector_vx_uint32 v(8);
  for (unsigned int i = 0; i < 4; ++i) v.push_back(i);
  EXPECT_EQ(v.insert(4, 40), VX_OK);  // at the size: appends
  // The size is 5 after the append, so index 5 would still be accepted while 6 would leave a gap.
  EXPECT_EQ(v.insert(6, 60), VX_E_BADARG);
  EXPECT_EQ(v.insert(1, 10), VX_OK);
  EXPECT_EQ(elements(v), (std::vector<vx_uint32>{0, 10, 1, 2, 3, 40}));
  EXPECT_EQ(v.erase(0), VX_OK);
  EXPECT_EQ(v.erase(v.size() - 1), VX_OK);
  EXPECT_EQ(elements(v), (std::vector<vx_uint32>{10, 1, 2, 3}));
  EXPECT_EQ(v.erase(4), VX_E_BADARG);
  EXPECT_EQ(v.at(99), 0u);
  EXPECT_EQ(v.at_safe(4), 0u);

  CVxVector_vx_int32 empty;
  EXPECT_EQ(empty.erase(0), VX_E_BADARG);

  CVxVector_VoidPtr pointers;
  int a, b;
  pointers.push_back(&a);
  pointers.push_back(&b);
  pointers.push_back(&a);
  // Starts at a value that is no valid index, so the 0 below must have been written by find, which
  // reports the first of the two matches.
  unsigned int at = 99;
  EXPECT_TRUE(pointers.find(&a, &at));
  EXPECT_EQ(at, 0u);
  EXPECT_TRUE(pointers.find(&b, nullptr));
  EXPECT_FALSE(pointers.find(nullptr, &at));
  EXPECT_EQ(pointers[1], &b);
  EXPECT_EQ(pointers[5], nullptr);
}

TEST(Vector, StringsSurviveGrowthAndShifts) {
  CVxVector_CVxStringW v(2);
  const std::u16string longText(100, u'x');  // beyond the short-string buffer
  for (int i = 0; i < 300; ++i) v.push_back(CVxStringW(longText + char16_t(u'a' + i % 26)));
  EXPECT_EQ(v.size(), 300u);
  EXPECT_EQ(v.at(299).GetStdString(), longText + u'n');
  v.insert(0, CVxStringW(u"first"));
  // Index 2 now holds the original element 1, ending in 'b'. Insert has to keep that value
  // although it shifts the elements it was read from.
  v.insert(1, v.at(2));  // an element of the vector itself
  v.push_back(v.at(0));
  EXPECT_EQ(v.at(0), CVxStringW(u"first"));
  EXPECT_EQ(v.at(1).GetStdString(), longText + u'b');
  EXPECT_EQ(v.at(v.size() - 1), CVxStringW(u"first"));
  EXPECT_EQ(v.erase(0), VX_OK);
  EXPECT_EQ(v.at(0).GetStdString(), longText + u'b');
  EXPECT_TRUE(v.at(100000).IsEmpty());
  EXPECT_TRUE(v.at_safe(100000).IsEmpty());

  CVxVector_CVxStringW empty(0);
  EXPECT_EQ(empty.insert(0, CVxStringW(u"only")), VX_OK);
  EXPECT_EQ(empty.at(0), CVxStringW(u"only"));
}

TEST(Vector, ByteArraysAndCopies) {
  CVxVector_CVxByteArray arrays(300);
  const unsigned char bytes[3] = {1, 2, 3};
  // The lengths run 1, 2, 3, 1, 2, so the element at index 2 has three bytes.
  for (unsigned int i = 0; i < 5; ++i) arrays.push_back(CVxByteArray(bytes, i % 3 + 1));
  CVxVector_CVxByteArray copy(arrays);
  EXPECT_EQ(copy.capacity(), 300u);
  ASSERT_EQ(copy.size(), 5u);
  for (unsigned int i = 0; i < 5; ++i) EXPECT_TRUE(copy.at(i) == arrays.at(i));
  EXPECT_NE(copy.at(0).GetData(), arrays.at(0).GetData());
  EXPECT_EQ(copy.at(7).GetSize(), 0u);

  CVxVector_CVxByteArray assigned(1);
  assigned = arrays;
  EXPECT_EQ(assigned.size(), 5u);
  qdr_test::assignToItself(assigned);  // keeps its contents
  EXPECT_EQ(assigned.size(), 5u);
  EXPECT_EQ(assigned.at(2).GetSize(), 3u);
  assigned.clear();
  // Clearing gives up the capacity as well as the elements.
  EXPECT_EQ(assigned.capacity(), 0u);
  EXPECT_EQ(assigned.size(), 0u);
}

// Vectors on several threads at once share the one lock: every element lands.
TEST(Vector, ConcurrentUseOfSeparateAndSharedVectors) {
  // Starting without capacity makes the vector grow while the threads compete for it.
  CVxVector_vx_int32 shared(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, t] {
      CVxVector_CVxStringW own(0);
      for (int i = 0; i < 500; ++i) {
        shared.push_back(t * 1000 + i);
        own.push_back(CVxStringW(u"text"));
      }
      EXPECT_EQ(own.size(), 500u);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.size(), 2000u);
}

}  // namespace
