// The index range mask: forms and their transitions, queries, set algebra,
// shifts, text and byte forms, the lite form with bad stored input, and the
// constant FULL_MASK made at load.
#include "qdr_system/VxLoadSequence_testing.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/types/CVxRangeMask.h"
#include "qdr_system/types/CVxRangeMask_testing.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include "RangeMaskLiteForm.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned> members(const CVxRangeMask& m) {
  std::vector<unsigned> out;
  for (unsigned i = 0; i < m.GetSize(); ++i)
    if (m.Get(i)) out.push_back(i);
  return out;
}

struct Range {
  unsigned first, last, step;
  bool operator==(const Range&) const = default;
};

Range range(const CVxRangeMask& m) {
  Range r{0, 0, 0};
  EXPECT_EQ(m.GetRange(&r.first, &r.last, &r.step), 0);
  return r;
}

// Whether the set is held as a progression: its lite form has no "Ma".
bool isProgression(const CVxRangeMask& m) {
  CVxLiteVariantR reader;
  liteFormOf(m, reader);
  reader.Get(u"Si", 0u), reader.Get(u"St", 0u), reader.Get(u"Co", 0u), reader.Get(u"Sp", 0u);
  CVxByteArray bytes;
  return reader.Get(u"Ma", bytes) != 0;
}

CVxRangeMask reloaded(const CVxRangeMask& m) {
  CVxLiteVariantR reader;
  liteFormOf(m, reader);
  CVxRangeMask back;
  EXPECT_EQ(back.LoadFromLiteVariant(reader), 0);
  return back;
}

using V = std::vector<unsigned>;

TEST(RangeMask, ProgressionConstructorAndQueries) {
  const CVxRangeMask m(10, 8, 2, 3);
  EXPECT_EQ(members(m), (V{2, 5, 8}));
  EXPECT_EQ(m.GetSize(), 10u);
  EXPECT_EQ(range(m), (Range{2, 8, 3}));
  unsigned last = 0;
  EXPECT_EQ(m.GetLast(&last), 0);
  EXPECT_EQ(last, 8u);
  EXPECT_EQ(m.GetCount(), 3);
  EXPECT_EQ(m.GetCount(4), 1);
  EXPECT_EQ(m.GetCount(5), 2);
  EXPECT_EQ(m.GetCount(1000), 3);
  EXPECT_FALSE(m.IsSet());
  EXPECT_FALSE(m.IsReset());
  EXPECT_TRUE(m.IsReset(1u));
  EXPECT_FALSE(m.IsReset(2u));
  EXPECT_FALSE(m[11]);
  EXPECT_EQ(CVxRangeMask(3, 0, 9, 4).GetSize(), 9u);  // grows to cover 0, 4, 8
  const CVxRangeMask empty;
  EXPECT_TRUE(empty.IsSet());
  EXPECT_TRUE(empty.IsReset());
  EXPECT_EQ(empty.GetFirst(nullptr), VX_E_NOTFOUND);
  EXPECT_EQ(empty.GetRange(nullptr, nullptr, nullptr), VX_E_NOTFOUND);
  EXPECT_EQ(empty.GetCount(), 0);
  const CVxRangeMask full(5, 0, 4, 1);
  EXPECT_TRUE(full.IsSet());
  EXPECT_TRUE(full.IsSet(3u));
  EXPECT_FALSE(full.IsSet(9u));
  EXPECT_FALSE(CVxRangeMask(5, 1, 4, 1).IsSet(2u));
}

TEST(RangeMask, StepZeroAndTheLastIndexAreRefused) {
  qdr_test::DiagCapture capture;
  const CVxRangeMask zero(10, 1, 5, 0);
  EXPECT_TRUE(zero.IsReset());
  EXPECT_EQ(zero.GetSize(), 10u);
  EXPECT_EQ(capture.assertionCount(), 1u);
  CVxRangeMask m(10, 2, 4, 1);
  EXPECT_EQ(m.SetRange(0, 3, 0), VX_E_BADARG);
  EXPECT_EQ(m.SetRange(0, 0xFFFFFFFFu, 1), VX_E_BADARG);
  EXPECT_EQ(members(m), (V{2, 3, 4}));
  EXPECT_EQ(m.SetRange(0, 0xFFFFFFFFu, 2), 0);  // ends at 0xFFFFFFFE
  EXPECT_EQ(m.GetSize(), 0xFFFFFFFFu);
  EXPECT_EQ(m.GetCount(), 0x7FFFFFFF);  // saturated
  EXPECT_FALSE(m.Set(0xFFFFFFFFu, true));
  EXPECT_EQ(m.GetSize(), 0xFFFFFFFFu);
  EXPECT_EQ(capture.assertionCount(), 2u);
}

TEST(RangeMask, SingleIndexTransitions) {
  // Each step: index, membership, then members, range and form.
  struct Step {
    unsigned index;
    bool member;
    V members;
    Range range;
    bool progression;
  };
  struct Script {
    CVxRangeMask start;
    std::vector<Step> steps;
  };
  const Script scripts[] = {
      {CVxRangeMask(),
       {{4, true, {4}, {4, 4, 1}, true},
        {7, true, {4, 7}, {4, 7, 3}, true},
        {10, true, {4, 7, 10}, {4, 10, 3}, true},
        {5, true, {4, 5, 7, 10}, {4, 10, 3}, false}}},
      {CVxRangeMask(5, 0, 4, 4), {{2, true, {0, 2, 4}, {0, 4, 2}, true}, {2, false, {0, 4}, {0, 4, 4}, true}}},
      {CVxRangeMask(10, 2, 8, 3), {{5, false, {2, 8}, {2, 8, 6}, true}}},
      {CVxRangeMask(10, 2, 8, 3),
       {{2, false, {5, 8}, {5, 8, 3}, true},
        {8, false, {5}, {5, 5, 3}, true},
        {1, true, {1, 5}, {1, 5, 4}, true},
        {9, true, {1, 5, 9}, {1, 9, 4}, true},
        {0, true, {0, 1, 5, 9}, {0, 9, 4}, false}}},
      {CVxRangeMask(20, 2, 14, 3),
       {{8, false, {2, 5, 11, 14}, {2, 14, 3}, false},
        {2, false, {5, 11, 14}, {5, 14, 3}, false},
        {14, false, {5, 11}, {5, 11, 3}, false}}},
      {CVxRangeMask(10, 3, 3, 1), {{3, false, {}, {0, 0, 0}, true}}},
      {CVxRangeMask(4, 0, 3, 1), {{9, true, {0, 1, 2, 3, 9}, {0, 9, 1}, false}}},
      {CVxRangeMask(4, 0, 3, 1), {{9, false, {0, 1, 2, 3}, {0, 3, 1}, true}}},
  };
  for (const Script& script : scripts) {
    CVxRangeMask m(script.start);
    for (const Step& s : script.steps) {
      const bool was = m.Get(s.index);
      EXPECT_EQ(m.Set(s.index, s.member), was);
      EXPECT_EQ(members(m), s.members) << s.index;
      if (!s.members.empty()) {
        const Range r = range(m);
        EXPECT_EQ(r.first, s.range.first) << s.index;
        EXPECT_EQ(r.last, s.range.last) << s.index;
        if (s.progression) {
          EXPECT_EQ(r.step, s.range.step) << s.index;
        }
      } else {
        EXPECT_TRUE(m.IsReset());
      }
      EXPECT_EQ(isProgression(m), s.progression) << s.index;
    }
  }
  CVxRangeMask grows;
  EXPECT_FALSE(grows.Reset(6));
  EXPECT_EQ(grows.GetSize(), 7u);
  EXPECT_FALSE(grows.Toggle(2));
  EXPECT_TRUE(grows.Toggle(2));
  EXPECT_TRUE(grows.IsReset());
}

TEST(RangeMask, SetSizeCutsAndNeverBringsBack) {
  CVxRangeMask m(9, 0, 8, 4);
  EXPECT_EQ(m.SetSize(7), 0);
  EXPECT_EQ(members(m), (V{0, 4}));
  EXPECT_EQ(range(m), (Range{0, 4, 4}));
  EXPECT_EQ(m.SetSize(12), 0);
  EXPECT_EQ(members(m), (V{0, 4}));
  CVxRangeMask mask(0x8421u);  // 0, 5, 10, 15 in the mask form
  mask.Set(3, true);
  EXPECT_EQ(mask.SetSize(11), 0);
  EXPECT_EQ(members(mask), (V{0, 3, 5, 10}));
  EXPECT_EQ(mask.SetSize(200), 0);
  EXPECT_EQ(members(mask), (V{0, 3, 5, 10}));
  EXPECT_EQ(mask.SetSize(0), 0);
  EXPECT_TRUE(mask.IsReset());
  EXPECT_EQ(mask.GetMask(), nullptr);
}

TEST(RangeMask, SetOperationsGoBackToAProgression) {
  CVxRangeMask a(0x248u | 1u << 11);  // 3, 6, 9, 11: mask form
  const CVxRangeMask b(0xFF7u);       // everything below 12 but 3
  CVxRangeMask c = a;
  c.Reset(11);
  EXPECT_FALSE(isProgression(c));
  c &= CVxRangeMask(0xFFFu);
  EXPECT_EQ(members(c), (V{3, 6, 9}));
  EXPECT_TRUE(isProgression(c));
  EXPECT_EQ(range(c), (Range{3, 9, 3}));
  EXPECT_EQ(members(a & b), (V{6, 9, 11}));
  EXPECT_EQ((a | b).GetCount(), 12);
  EXPECT_TRUE(isProgression(a | b));
  EXPECT_EQ(members(a ^ b), (V{0, 1, 2, 3, 4, 5, 7, 8, 10}));
  // Mixed forms and sizes.
  const CVxRangeMask p(100, 10, 90, 10);
  EXPECT_EQ(members(p & CVxRangeMask(0xFFFFFu)), (V{10}));
  EXPECT_EQ((p & CVxRangeMask(0xFFFFFu)).GetSize(), 64u);
  EXPECT_EQ((CVxRangeMask(0xFFFFFu) | p).GetCount(), 28);
  EXPECT_EQ((CVxRangeMask(0xFFFFFu) | p).GetSize(), 100u);
  EXPECT_EQ(members(CVxRangeMask(10, 2, 5, 1) & CVxRangeMask(10, 6, 9, 1)), V{});
  EXPECT_EQ(members(CVxRangeMask(10, 2, 5, 1) | CVxRangeMask(10, 1, 8, 1)), (V{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(members(CVxRangeMask(10, 1, 8, 1) | CVxRangeMask(10, 2, 5, 1)), (V{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(members(~CVxRangeMask(6, 1, 5, 2)), (V{0, 2, 4}));
  EXPECT_TRUE(isProgression(~CVxRangeMask(6, 1, 5, 2)));
  EXPECT_EQ(members(~CVxRangeMask(0x5u)),
            (V{1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
               23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
               44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}));
  EXPECT_TRUE(~CVxRangeMask() == CVxRangeMask());
  // A complement of one member in a large universe, from either end.
  const CVxRangeMask last = ~CVxRangeMask(100000, 0, 99998, 1), first = ~CVxRangeMask(100000, 1, 99999, 1);
  EXPECT_EQ(members(last), (V{99999}));
  EXPECT_EQ(members(first), (V{0}));
  EXPECT_EQ(range(last), (Range{99999, 99999, 1}));
  EXPECT_EQ(range(first), (Range{0, 0, 1}));
  EXPECT_TRUE(isProgression(last) && isProgression(first));
}

TEST(RangeMask, Shifts) {
  const CVxRangeMask four(4, 0, 3, 1);
  const CVxRangeMask left = four << 2;
  EXPECT_EQ(members(left), (V{2, 3, 4, 5}));
  EXPECT_EQ(left.GetSize(), 6u);
  const CVxRangeMask right = four >> 1;
  EXPECT_EQ(members(right), (V{0, 1, 2}));
  EXPECT_EQ(right.GetSize(), 4u);
  EXPECT_TRUE((four >> 4).IsReset());
  EXPECT_TRUE((four >> 0xFFFFFFFFu).IsReset());
  EXPECT_EQ(members(CVxRangeMask(20, 2, 14, 3) >> 3), (V{2, 5, 8, 11}));
  EXPECT_EQ(members(CVxRangeMask(20, 2, 14, 3) >> 1), (V{1, 4, 7, 10, 13}));
  EXPECT_EQ(members(CVxRangeMask(0x8421u) >> 5), (V{0, 5, 10}));
  EXPECT_EQ(members(CVxRangeMask(0x8421u) << 70), (V{70, 75, 80, 85}));
  qdr_test::DiagCapture capture;
  CVxRangeMask big(0xFFFFFFF0u, 3, 3, 1);
  big <<= 0x10;
  EXPECT_EQ(big.GetSize(), 0xFFFFFFF0u);  // refused: it would pass the last index
  EXPECT_EQ(capture.traceCount(), 1u);
  big <<= 0xF;  // a progression: only its members move, whatever the size
  EXPECT_EQ(big.GetSize(), 0xFFFFFFFFu);
  EXPECT_EQ(range(big), (Range{18, 18, 15}));  // the transitions leave the step they reached
}

TEST(RangeMask, EqualityMixesForms) {
  CVxRangeMask mask(0x249u);  // 0, 3, 6, 9 in the mask form
  const CVxRangeMask progression(64, 0, 9, 3);
  EXPECT_FALSE(isProgression(mask));
  EXPECT_TRUE(mask == progression);
  EXPECT_TRUE(progression == mask);
  EXPECT_FALSE(mask == CVxRangeMask(63, 0, 9, 3));
  mask.Set(4, true);
  EXPECT_TRUE(mask != progression);
  CVxRangeMask one(10, 4, 4, 1), other(10, 4, 4, 7);
  EXPECT_TRUE(one == other);  // one member, different step fields
}

TEST(RangeMask, TextNumberAndByteForms) {
  CVxRangeMask m(5, 1, 3, 2);
  EXPECT_TRUE(m.GetComponentsMask() == u"01010");
  double values[5];
  EXPECT_EQ(m.GetMask(values), 0);
  EXPECT_EQ(values[1], 1.0);
  EXPECT_EQ(values[2], 0.0);
  CVxByteArray bytes;
  EXPECT_EQ(m.GetMask(bytes), 0);
  ASSERT_EQ(bytes.GetSize(), 5u);
  EXPECT_EQ(std::string(static_cast<const char*>(bytes.GetData()), 5), std::string("\0\1\0\1\0", 5));
  const CVxRangeMask fromBytes(bytes);
  EXPECT_TRUE(fromBytes == m);
  EXPECT_EQ(fromBytes.GetSize(), 5u);
  CVxRangeMask fromText;
  EXPECT_EQ(fromText.SetMask(u"0110x1"), 0);
  EXPECT_EQ(members(fromText), (V{1, 2, 5}));
  EXPECT_EQ(fromText.GetSize(), 6u);
  EXPECT_EQ(fromText.SetMask(static_cast<const vxwchar*>(nullptr)), VX_E_NOTFOUND);
  EXPECT_EQ(fromText.SetMask(5), 0);  // an int literal means bits, 0 included
  EXPECT_EQ(members(fromText), (V{0, 2}));
  EXPECT_EQ(fromText.SetMask(0), 0);
  EXPECT_EQ(fromText.GetSize(), 64u);
  EXPECT_TRUE(fromText.IsReset());
  // A negative int is its signed 64-bit value, as the 64-bit form takes it.
  for (const int bits : {~0, -2, INT32_MIN, -0x10001, 0x7FFFFFFF}) {
    CVxRangeMask wide;
    ASSERT_EQ(wide.SetMask(static_cast<unsigned __int64>(static_cast<__int64>(bits))), 0);
    EXPECT_EQ(fromText.SetMask(bits), 0);
    EXPECT_TRUE(fromText == wide) << bits;
    EXPECT_EQ(fromText.GetCount(), std::popcount(static_cast<std::uint64_t>(static_cast<std::int64_t>(bits)))) << bits;
  }
  EXPECT_EQ(fromText.SetMask(~0), 0);
  EXPECT_EQ(fromText.GetCount(), 64);
  EXPECT_TRUE(fromText.IsSet());
  EXPECT_EQ(fromText.SetMask(CVxByteArray()), 0);
  EXPECT_EQ(fromText.GetSize(), 0u);
  EXPECT_TRUE(fromText.IsReset());
  const unsigned __int64 words[2] = {~0ull, ~0ull};
  EXPECT_EQ(fromText.SetMask(70, words), 0);
  EXPECT_EQ(fromText.GetCount(), 70);
  EXPECT_TRUE(CVxRangeMask::IsMaskFull(fromText.GetMask(), 70));
  EXPECT_FALSE(CVxRangeMask::IsMaskFull(fromText.GetMask(), 71));
  EXPECT_TRUE(CVxRangeMask::IsMaskNull(fromText.GetMask() + 1, 0));
  EXPECT_EQ(fromText.SetMask(70, nullptr), 0);
  EXPECT_TRUE(fromText.IsReset());
  EXPECT_EQ(fromText.GetSize(), 70u);
  // GetMask() turns a progression into words.
  CVxRangeMask p(130, 1, 129, 64);
  const unsigned __int64* w = p.GetMask();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 2u);
  EXPECT_EQ(w[1], 2u);
  EXPECT_EQ(w[2], 2u);
  EXPECT_FALSE(isProgression(p));
}

TEST(RangeMask, BitTables) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(CVxRangeMask::s_pOnes[b], std::popcount(static_cast<unsigned>(b)));
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(CVxRangeMask::s_pMaskLeft[k], (2u << k) - 1);
    EXPECT_EQ(CVxRangeMask::s_pMaskRight[k], (0xFFu << k) & 0xFFu);
  }
}

// Counting takes the popcount instruction where the processor has it and a
// portable loop elsewhere: both against the members bit by bit, over masks of
// one to eleven words and counts that end anywhere in them.
TEST(RangeMask, CountsWithAndWithoutThePopcountInstruction) {
  std::mt19937_64 random(64);
  for (const bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable count" : "the processor's count");
    const bool before = qdr_internal::RangeMaskPortableCountForTest(portable);
    for (const unsigned size : {1u, 63u, 64u, 65u, 128u, 129u, 191u, 256u, 300u, 640u, 700u}) {
      std::vector<unsigned __int64> words((size + 63) / 64);
      for (auto& w : words) w = random() & random();
      CVxRangeMask m;
      EXPECT_EQ(m.SetMask(size, words.data()), 0);
      for (const unsigned k : {0u, 1u, 63u, 64u, 130u, size / 2, size - 2, size - 1}) {
        if (k >= size) continue;
        int expected = 0;
        for (unsigned i = 0; i <= k; ++i) expected += (words[i / 64] >> (i % 64)) & 1;
        EXPECT_EQ(m.GetCount(static_cast<int>(k)), expected) << "size " << size << " to " << k;
      }
      // One bit of the middle word differs (a bit below the size of the last one).
      const std::size_t middle = words.size() / 2;
      const unsigned __int64 bit = 1ull << ((size - 1) % 64 / 2);
      std::vector<unsigned __int64> ones(words.size(), ~0ull), zeros(words.size(), 0);
      EXPECT_TRUE(CVxRangeMask::IsMaskFull(ones.data(), size));
      ones[middle] &= ~bit;
      zeros[middle] = bit;
      EXPECT_FALSE(CVxRangeMask::IsMaskFull(ones.data(), size)) << size;
      EXPECT_FALSE(CVxRangeMask::IsMaskNull(zeros.data(), size)) << size;
    }
    qdr_internal::RangeMaskPortableCountForTest(before);
  }
}

TEST(RangeMask, FullMaskIsMadeAtLoadAndReadableFromThreads) {
  const CVxRangeMask* full = CVxRangeMask::FULL_MASK;
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetSize(), 129u);
  EXPECT_EQ(range(*full), (Range{0, 128, 1}));
  EXPECT_EQ(full->GetCount(), 129);
  EXPECT_TRUE(isProgression(*full));
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ok, full, t] {
      const unsigned __int64* w = full->GetMask();
      ok[t] = w && w[0] == ~0ull && w[1] == ~0ull && w[2] == 1 && full->GetCount() == 129;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
  EXPECT_TRUE(isProgression(*full));  // the const GetMask left it as it was
  EXPECT_EQ(qdr_internal::LoadStepsFailed(), 0);
}

// --- lite form --------------------------------------------------------------------

TEST(RangeMask, LiteRoundTripInBothForms) {
  std::vector<CVxRangeMask> sets;
  sets.emplace_back();
  sets.emplace_back(10, 2, 8, 3);
  sets.emplace_back(0x8421u);
  sets.emplace_back(300, 0, 299, 1);
  CVxRangeMask mixed(200, 1, 190, 7);
  mixed.Set(2, true);
  sets.push_back(mixed);
  CVxRangeMask odd(65, 64, 64, 1);
  odd.Set(0, true);
  odd.Set(63, true);
  sets.push_back(odd);
  for (const CVxRangeMask& m : sets) {
    const CVxRangeMask back = reloaded(m);
    EXPECT_TRUE(back == m) << qdr_test::toUtf8(std::u16string(m.GetComponentsMask().GetString()));
    EXPECT_EQ(isProgression(back), isProgression(m));
  }
  // A set that ends up as 3, 6, 9 after an operation is stored without words.
  CVxRangeMask r(0x249u | 1u << 12);
  r &= CVxRangeMask(0xFFEu);
  EXPECT_TRUE(isProgression(r));
}

// Whatever saves loads back equal: a set larger than the stored form takes is
// refused when saving (with a trace line), not written and then refused by
// every reader.
TEST(RangeMask, WhatSavesLoadsBack) {
  const unsigned bound = CVxRangeMask::kMaxStoredSize;
  struct Case {
    CVxRangeMask set;
    bool saves;
  };
  const Case cases[] = {
      {CVxRangeMask(bound, 3, 9, 3), true},
      {CVxRangeMask(10, 5, bound - 1, 7), true},              // grows to the bound exactly
      {CVxRangeMask(bound + 1, 3, 9, 3), false},              // past it by its size
      {CVxRangeMask(10, bound - 2, bound, 2), false},         // by its members
      {CVxRangeMask(0xFFFFFFFFu, 0, 0xFFFFFFFEu, 2), false},  // the largest set there is
      {CVxRangeMask(1, 0, 0, 1) << (bound + 5), false},       // built by a shift
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.GetSize());
    qdr_test::DiagCapture capture;
    CVxLiteVariantW writer;
    const int saved = c.set.SaveToLiteVariant(writer);
    CVxLiteVariantR reader;
    writer.Finalize(reader, 0);
    CVxRangeMask back(4, 1, 1, 1);
    const int loaded = back.LoadFromLiteVariant(reader);
    if (c.saves) {
      EXPECT_EQ(saved, 0);
      EXPECT_EQ(loaded, 0);
      EXPECT_TRUE(back == c.set);
      EXPECT_EQ(capture.traceCount(), 0u);
    } else {
      EXPECT_EQ(saved, VX_E_NOTFOUND);
      EXPECT_EQ(capture.traceCount(), 1u);
      EXPECT_EQ(loaded, 0);  // nothing was written: the empty set of size 0
      EXPECT_TRUE(back == CVxRangeMask());
    }
  }
}

// A lite buffer with the given items at the top level.
struct Item {
  const vxwchar* name;
  int kind;  // 0 unsigned, 1 double, 2 bytes
  unsigned value;
  std::string bytes;
};

Item u32(const vxwchar* name, unsigned value) { return {name, 0, value, {}}; }
Item real(const vxwchar* name, unsigned value) { return {name, 1, value, {}}; }
Item block(const vxwchar* name, std::string bytes) { return {name, 2, 0, std::move(bytes)}; }

int loadItems(const std::vector<Item>& items, CVxRangeMask& m) {
  CVxLiteVariantW writer;
  for (const Item& item : items) {
    if (item.kind == 0) writer.Set(item.value, item.name);
    if (item.kind == 1) writer.Set(static_cast<double>(item.value), item.name);
    if (item.kind == 2) writer.Set(item.bytes.data(), item.bytes.size(), item.name);
  }
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  return m.LoadFromLiteVariant(reader);
}

TEST(RangeMask, StoredInputIsCheckedBeforeUse) {
  CVxRangeMask m;
  EXPECT_EQ(loadItems({}, m), 0);  // no keys: the empty mask of size 0
  EXPECT_TRUE(m == CVxRangeMask());
  EXPECT_EQ(loadItems({u32(u"Si", 10), u32(u"St", 2), u32(u"Co", 8), u32(u"Sp", 3)}, m), 0);
  EXPECT_EQ(members(m), (V{2, 5, 8}));  // count recomputed: the span ends at a member
  EXPECT_EQ(loadItems({u32(u"Si", 5), u32(u"St", 2), u32(u"Co", 4)}, m), 0);
  EXPECT_EQ(members(m), (V{2, 3, 4, 5}));  // "Sp" missing: step 1, the size grows
  EXPECT_EQ(m.GetSize(), 6u);
  const CVxRangeMask before = m;
  struct Bad {
    std::vector<Item> items;
    int status;
  };
  const std::vector<Bad> bad = {
      {{u32(u"Si", 10), u32(u"St", 2), u32(u"Co", 3), u32(u"Sp", 0)}, VX_E_NOTFOUND},               // step 0
      {{u32(u"Si", 10), u32(u"St", 0xFFFFFFF0u), u32(u"Co", 0x20), u32(u"Sp", 1)}, VX_E_NOTFOUND},  // overflow
      {{u32(u"Si", 10), u32(u"St", 1), u32(u"Co", 0xFFFFFFFFu), u32(u"Sp", 1)}, VX_E_NOTFOUND},
      {{u32(u"Si", 0xFFFFFFFFu), u32(u"St", 0), u32(u"Co", 1), u32(u"Sp", 1), block(u"Ma", "\x01")}, VX_E_NOTFOUND},
      // Past the stored size bound as a progression too: by its size, by the size it grows to, or empty.
      {{u32(u"Si", CVxRangeMask::kMaxStoredSize + 1), u32(u"St", 7), u32(u"Co", 1)}, VX_E_NOTFOUND},
      {{u32(u"Si", 10), u32(u"St", CVxRangeMask::kMaxStoredSize - 1), u32(u"Co", 2), u32(u"Sp", 1)}, VX_E_NOTFOUND},
      {{u32(u"Si", 0xFFFFFFFFu), u32(u"St", 0), u32(u"Co", 0)}, VX_E_NOTFOUND},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(loadItems(b.items, m), b.status);
    EXPECT_TRUE(m == before);
  }
  // A short "Ma": the missing bytes are 0; an odd byte count is fine.
  EXPECT_EQ(loadItems({u32(u"Si", 200), u32(u"St", 0), u32(u"Co", 1), u32(u"Sp", 1),
                       block(u"Ma", std::string("\x05\x00\x80", 3))},
                      m),
            0);
  EXPECT_EQ(members(m), (V{0, 2, 23}));
  EXPECT_EQ(m.GetSize(), 200u);
  // An empty "Ma": no member.
  EXPECT_EQ(loadItems({u32(u"Si", 10), u32(u"St", 0), u32(u"Co", 1), u32(u"Sp", 1), block(u"Ma", "")}, m), 0);
  EXPECT_TRUE(m.IsReset());
  EXPECT_EQ(m.GetSize(), 10u);
  // A long "Ma": bits at and above the size are dropped.
  EXPECT_EQ(loadItems({u32(u"Si", 4), u32(u"St", 0), u32(u"Co", 1), block(u"Ma", std::string(40, '\xFF'))}, m), 0);
  EXPECT_EQ(members(m), (V{0, 1, 2, 3}));
  // "Co" 0: empty whatever else is stored.
  EXPECT_EQ(loadItems({u32(u"Si", 30), u32(u"St", 9), u32(u"Co", 0), u32(u"Sp", 0), block(u"Ma", "\xFF")}, m), 0);
  EXPECT_TRUE(m.IsReset());
  EXPECT_EQ(m.GetSize(), 30u);
  EXPECT_EQ(m.GetFirst(nullptr), VX_E_NOTFOUND);
  // The largest stored size loads, without words when it is a progression.
  EXPECT_EQ(loadItems({u32(u"Si", CVxRangeMask::kMaxStoredSize), u32(u"St", 7), u32(u"Co", 1)}, m), 0);
  EXPECT_TRUE(m.Get(7));
  EXPECT_EQ(loadItems({u32(u"Si", 10), u32(u"St", CVxRangeMask::kMaxStoredSize - 2), u32(u"Co", 2)}, m), 0);
  EXPECT_EQ(m.GetSize(), CVxRangeMask::kMaxStoredSize);
  // Items of another kind give their defaults.
  EXPECT_EQ(loadItems({real(u"Si", 10)}, m), 0);
  EXPECT_EQ(m.GetSize(), 0u);
}

}  // namespace

namespace {

// The words of a progression, bit by bit.
std::vector<unsigned __int64> progressionBits(unsigned size, unsigned first, unsigned last, unsigned step) {
  std::vector<unsigned __int64> words((size + 63) / 64);
  for (unsigned i = first; i <= last; i += step) words[i / 64] |= 1ull << (i % 64);
  return words;
}

}  // namespace

// The words made from a progression (its conversion, its complement, an
// intersection and a shift, which build them word by word from the step's
// repeating pattern) against the members bit by bit, for every step up to
// past two words and spans of many words.
TEST(RangeMask, ProgressionWordsOfEveryStep) {
  for (unsigned step = 1; step <= 140; ++step) {
    for (const unsigned first : {0u, 5u, 63u, 64u, 200u}) {
      const unsigned size = 3000 + step, last = size - 1 - step / 3;
      SCOPED_TRACE("step " + std::to_string(step) + " first " + std::to_string(first));
      const CVxRangeMask p(size, first, last, step);
      const unsigned end = first + (last - first) / step * step;
      const auto expected = progressionBits(size, first, end, step);
      const CVxRangeMask converted(p);
      const unsigned __int64* words = converted.GetMask();
      ASSERT_NE(words, nullptr);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), words));
      // The complement, the intersection with all ones, and a shift that turns it into a mask.
      CVxRangeMask complement = ~p;
      const unsigned __int64* inverted = complement.GetMask();
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const unsigned __int64 valid = k + 1 < expected.size() || size % 64 == 0 ? ~0ull : (1ull << (size % 64)) - 1;
        ASSERT_EQ(inverted[k], ~expected[k] & valid) << k;
      }
      std::vector<unsigned __int64> ones(expected.size(), ~0ull);
      CVxRangeMask all;
      all.SetMask(size, ones.data());
      EXPECT_TRUE((p & all) == p);
      const CVxRangeMask moved = p << 1;
      EXPECT_EQ(moved.GetCount(), p.GetCount());
      CVxRangeMask back = moved >> 1;  // one index larger
      EXPECT_EQ(back.SetSize(size), 0);
      EXPECT_TRUE(back == p);
    }
  }
}
