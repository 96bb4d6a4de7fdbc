#include "SelfAssign.h"
#include "qdr_system/memory/CVxByteArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using Op = CVxByteArray::EVxByteArrayModeOp;
using Alloc = CVxByteArray::EVxByteArrayModeAlloc;

std::vector<unsigned char> bytes(std::size_t n, unsigned char first = 1) {
  std::vector<unsigned char> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

std::vector<unsigned char> contents(const CVxByteArray& a) {
  const auto* p = static_cast<const unsigned char*>(a.GetData());
  return p ? std::vector<unsigned char>(p, p + a.GetSize()) : std::vector<unsigned char>();
}

TEST(ByteArray, ConstructorsAndIncrement) {
  CVxByteArray empty;
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_EQ(empty.GetIncrement(), 1024u);
  EXPECT_FALSE(empty.GetAllowed64BitsSeek());

  EXPECT_EQ(CVxByteArray(std::size_t{0}).GetIncrement(), 1u);
  CVxByteArray zeroIncrement(nullptr, 0, 0);
  EXPECT_EQ(zeroIncrement.GetIncrement(), 1u);

  const auto src = bytes(10);
  CVxByteArray filled(src.data(), src.size(), 7);
  EXPECT_EQ(filled.GetSize(), 10u);
  EXPECT_EQ(filled.GetAllocated(), 10u);
  EXPECT_EQ(contents(filled), src);

  CVxByteArray reserved(nullptr, 100, 7);
  EXPECT_EQ(reserved.GetSize(), 0u);
  EXPECT_EQ(reserved.GetAllocated(), 100u);

  empty.SetIncrement(0);
  EXPECT_EQ(empty.GetIncrement(), 1u);
}

// One row per SetData case of the byte-buffer rules.
struct SetDataCase {
  const char* name;
  std::size_t preAllocated;  // reserved before the call (exact growth, null source)
  std::size_t preSize;       // bytes written before the call
  std::size_t increment;
  std::size_t length;
  bool nullSource;
  int op;
  int alloc;
  int expectedResult;
  std::size_t expectedSize;
  std::size_t expectedAllocated;
};

const SetDataCase kSetDataCases[] = {
    {"partial copy without growth", 4, 0, 1024, 10, false, 1, 1, VX_E_PARTIAL, 4, 4},
    {"nothing fits without growth", 4, 4, 1024, 10, false, 1, 1, VX_E_NOTFOUND, 4, 4},
    {"zero bytes keep the size", 8, 5, 1024, 0, false, 0, 0, VX_OK, 5, 8},
    {"null source reserves", 0, 0, 1024, 100, true, 0, 0, VX_OK, 0, 100},
    {"increment multiples", 0, 0, 100, 250, false, 0, 2, VX_OK, 250, 300},
    {"increment always above need", 0, 0, 1024, 1024, false, 0, 2, VX_OK, 1024, 2048},
    {"exact growth appends", 6, 6, 1024, 4, false, 1, 0, VX_OK, 10, 10},
    {"unknown alloc mode grows exactly", 0, 0, 1024, 33, false, 0, 9, VX_OK, 33, 33},
    {"unknown op mode writes from 0", 10, 10, 1024, 3, false, 7, 0, VX_OK, 3, 10},
    {"overwrite inside the block", 10, 10, 1024, 4, false, 0, 1, VX_OK, 4, 10},
};

TEST(ByteArray, SetDataModesAndResults) {
  for (const auto& c : kSetDataCases) {
    SCOPED_TRACE(c.name);
    CVxByteArray a(c.increment);
    if (c.preAllocated != 0) {
      ASSERT_EQ(a.SetData(nullptr, c.preAllocated), VX_OK);
    }
    const auto pre = bytes(c.preSize, 100);
    if (c.preSize != 0) {
      ASSERT_EQ(a.SetData(pre.data(), pre.size()), VX_OK);
    }
    const auto src = bytes(c.length == 0 ? 1 : c.length);
    EXPECT_EQ(
        a.SetData(c.nullSource ? nullptr : src.data(), c.length, static_cast<Op>(c.op), static_cast<Alloc>(c.alloc)),
        c.expectedResult);
    EXPECT_EQ(a.GetSize(), c.expectedSize);
    EXPECT_EQ(a.GetAllocated(), c.expectedAllocated);
    EXPECT_LE(a.GetSize(), a.GetAllocated());
  }
}

TEST(ByteArray, FailedGrowthKeepsTheArray) {
  const auto src = bytes(8);
  CVxByteArray a(src.data(), src.size(), 1024);
  EXPECT_EQ(a.SetData(nullptr, SIZE_MAX - 8), VX_E_OUTOFMEMORY);  // more than any heap gives
  EXPECT_EQ(a.SetData(nullptr, SIZE_MAX - 100, CVxByteArray::vxBA_OpWrite, CVxByteArray::vxBA_AllocIncrement),
            VX_E_OUTOFMEMORY);  // the increment multiple would overflow
  // start + length overflows: no growth, and no room after the size.
  EXPECT_EQ(a.SetData(src.data(), SIZE_MAX, CVxByteArray::vxBA_OpAppend), VX_E_NOTFOUND);
  EXPECT_EQ(contents(a), src);
  EXPECT_EQ(a.GetAllocated(), 8u);
  // When growth fails, what fits is still copied and reported as partial.
  const auto longer = bytes(16, 50);
  EXPECT_EQ(a.SetData(longer.data(), SIZE_MAX - 8, CVxByteArray::vxBA_OpWrite), VX_E_PARTIAL);
  EXPECT_EQ(contents(a), bytes(8, 50));
}

TEST(ByteArray, AppendKeepsEarlierBytesAndHandlesItsOwnBlockAsSource) {
  CVxByteArray a;
  const auto first = bytes(5, 1);
  ASSERT_EQ(a.SetData(first.data(), 5), VX_OK);
  // Appending the array to itself grows the block while the source lives in it.
  ASSERT_EQ(a.SetData(a.GetData(), a.GetSize(), CVxByteArray::vxBA_OpAppend), VX_OK);
  const std::vector<unsigned char> expected{1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
  EXPECT_EQ(contents(a), expected);
}

TEST(ByteArray, OffsetsAndSizes) {
  CVxByteArray a;
  a.SetData(nullptr, 16);
  EXPECT_EQ(a.SetCurrentOffset(16), VX_OK);
  EXPECT_EQ(a.SetCurrentOffset(17), VX_E_BADARG);
  EXPECT_EQ(a.GetCurrentOffset(), 16u);

  auto* base = static_cast<unsigned char*>(a.GetData(0));
  EXPECT_EQ(a.SetCurrentOffsetPtr(base + 3), VX_OK);
  EXPECT_EQ(a.GetCurrentOffset(), 3u);
  EXPECT_EQ(a.GetCurrentOffsetPtr(), base + 3);
  EXPECT_EQ(a.SetCurrentOffsetPtr(base - 1), VX_E_BADARG);
  EXPECT_EQ(a.SetCurrentOffsetPtr(nullptr), VX_E_BADARG);
  EXPECT_EQ(CVxByteArray().SetCurrentOffsetPtr(base), VX_E_BADARG);

  // GetData(n) sets the size only for 0 < n <= allocated; SetSize likewise.
  a.GetData(0);
  EXPECT_EQ(a.GetSize(), 0u);
  a.GetData(17);
  EXPECT_EQ(a.GetSize(), 0u);
  a.GetData(12);
  EXPECT_EQ(a.GetSize(), 12u);
  a.SetSize(99);
  EXPECT_EQ(a.GetSize(), 12u);
  a.SetSize(16);
  EXPECT_EQ(a.GetSize(), 16u);

  a.FreeData();
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetAllocated(), 0u);
  EXPECT_EQ(a.GetCurrentOffset(), 0u);
}

TEST(ByteArray, CopyAssignCompare) {
  const auto src = bytes(20);
  CVxByteArray a(src.data(), src.size(), 64);
  a.SetCurrentOffset(5);
  CVxByteArray copy(a);
  EXPECT_EQ(copy.GetCurrentOffset(), 0u);
  EXPECT_EQ(copy.GetIncrement(), 64u);
  EXPECT_EQ(contents(copy), src);
  EXPECT_NE(copy.GetData(), a.GetData());
  EXPECT_TRUE(copy == a);
  EXPECT_FALSE(copy != a);

  CVxByteArray target(8);
  target.SetData(nullptr, 1000);
  target.SetCurrentOffset(500);
  target = a;
  EXPECT_EQ(contents(target), src);
  EXPECT_EQ(target.GetIncrement(), 8u);
  EXPECT_EQ(target.GetCurrentOffset(), 0u);
  EXPECT_EQ(target.GetAllocated(), 20u);

  qdr_test::assignToItself(target);  // self-assignment keeps the bytes
  EXPECT_EQ(contents(target), src);

  const auto other = bytes(20, 2);
  EXPECT_TRUE(CVxByteArray(other.data(), 20) != a);
  EXPECT_TRUE(CVxByteArray(src.data(), 19) != a);
  EXPECT_TRUE(CVxByteArray() == CVxByteArray(nullptr, 50));

  CVxByteArray moved(std::move(copy));
  EXPECT_EQ(contents(moved), src);
  EXPECT_EQ(copy.GetData(), nullptr);
  EXPECT_EQ(copy.GetSize(), 0u);
}

// A derived array that reports a smaller size: the base members must see it.
class ClippedArray : public CVxByteArray {
 public:
  using CVxByteArray::CVxByteArray;
  using CVxByteArray::operator=;
  std::size_t GetSize() const override { return CVxByteArray::GetSize() / 2; }
};

TEST(ByteArray, MembersGoThroughTheVirtualOperations) {
  const auto src = bytes(10);
  ClippedArray clipped(src.data(), src.size());
  CVxByteArray copy(clipped);
  EXPECT_EQ(copy.GetSize(), 5u);
  CVxByteArray assigned;
  assigned = clipped;
  EXPECT_EQ(assigned.GetSize(), 5u);
  EXPECT_TRUE(assigned == clipped);
  // Appending starts after the size the derived class reports.
  const unsigned char more[2] = {9, 9};
  clipped.SetData(more, 2, CVxByteArray::vxBA_OpAppend, CVxByteArray::vxBA_AllocNever);
  EXPECT_EQ(static_cast<const unsigned char*>(clipped.GetData())[5], 9);
}

}  // namespace
