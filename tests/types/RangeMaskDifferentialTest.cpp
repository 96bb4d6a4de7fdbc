// Random sequences of changes against a reference model: a plain bitset for
// the members, carrying the form (progression or mask) and the step as the
// single-index rules give them, every operation run index by index exactly as
// the rules describe it. The library's word-wise shortcuts must give the same
// members, counts, first and last, form, step and stored "Ma" bytes.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/types/CVxRangeMask.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"

#include "RangeMaskLiteForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using u64 = std::uint64_t;

// Keeps a slow, plain double of a CVxRangeMask and drives both through the same changes. The tests
// build a mask and a Model as a pair, apply an operation to each, and hand them to expectSame,
// which compares members, range and stored form. set() carries the rules for staying a progression
// or turning into a mask, and the mixed-form set operations, the complement and the shifts run
// through it one index at a time. The order of those indexes therefore decides the resulting form
// and step, not only the members.
struct Model {
  // count is the span from the first to the last member, not the number of members: 2, 5 and 8 are
  // first 2, count 7, step 3. An empty set has all three at 0.
  u64 size = 0, first = 0, count = 0, step = 0;
  bool isMask = false;
  std::vector<bool> bits;  // the mask form's bits (size entries)

  bool get(u64 i) const {
    if (i >= size) return false;
    if (isMask) return bits[i];
    // count is tested first because an empty set has step 0, which must not reach the remainder.
    return count && i >= first && i - first < count && (i - first) % step == 0;
  }
  void toMask() {
    bits.assign(size, false);
    // isMask must still be false here, so that get() answers from the progression while the bits
    // are filled; the flag changes only afterwards.
    for (u64 i = 0; i < size; ++i) bits[i] = get(i);
    isMask = true;
  }
  void recompute() {
    // lo starts at size, which no index can equal, so it still has that value when no bit is set.
    // Bits 3 and 9 give first 3 and count 7. The form stays a mask even when it is empty, and step
    // is left alone while members remain.
    u64 lo = size, hi = 0;
    for (u64 i = 0; i < size; ++i)
      if (bits[i]) lo = std::min(lo, i), hi = i;
    if (lo == size)
      first = count = step = 0;
    else
      first = lo, count = hi - lo + 1;
  }
  void resize(u64 n) {
    if (isMask) bits.resize(n, false);
    size = n;
    // This also holds for n = 0, so a mask cut down to nothing, or to below its first member, goes
    // back to an empty progression.
    if (first >= n) {
      isMask = false;
      bits.clear();
      first = count = step = 0;
    } else if (first + count > n) {
      // A progression is cut to its last whole step: 2, 5, 8, 11 resized to 10 gives (9 - 2) / 3 *
      // 3 + 1 = 7, which ends at 8. A mask has to look for its new last bit.
      if (!isMask)
        count = (n - 1 - first) / step * step + 1;
      else
        recompute();
    }
  }
  void set(u64 i, bool v) {
    // Growth comes before the comparison, so clearing an index past the end still enlarges the
    // set.
    if (i >= size) resize(i + 1);
    if (get(i) == v) return;
    if (isMask) {
      bits[i] = v;
      recompute();
      return;
    }
    // The transitions work on copies, and the fields are written together once one of them
    // applies; otherwise the old progression is still there for toMask().
    u64 F = first, C = count, S = step;
    bool done = false;
    if (v) {
      if (C && i < F) {
        // A lone member takes any lower index as its neighbour, whatever step it had: 5 joined by
        // 2 becomes first 2, step 3, count 4. Longer progressions accept only the index one step
        // below.
        if (C == 1) S = F - i;
        if (i + S == F) F = i, C += S, done = true;
      } else if (C == 0 || i >= F + C) {
        if (C == 0)
          F = i, C = 1, S = 1, done = true;
        else {
          // The same above the set: a lone member takes the distance to the new index as its step,
          // while a longer progression grows only by its own step.
          if (C == 1) S = i - F;
          if (i == F + C - 1 + S) C += S, done = true;
        }
      } else if (i == F + S / 2 && i == F + (C - S / 2) - 1) {
        // The index is the midpoint of exactly two members: 4 and 12 have count 9 and step 8, so
        // for 8 both expressions give 8 and the step becomes 4. An odd step fails, because its
        // half is rounded down and the two expressions differ.
        S /= 2, done = true;
      }
    } else if (C == 1) {
      F = C = S = 0, done = true;
    } else if (i == F + S && i == F + C - S - 1) {
      // The reverse case, the middle of exactly three members: 0, 2, 4 without 2 becomes 0, 4 with
      // step 4.
      S *= 2, done = true;
    } else if (i == F) {
      // The step survives even when one member is left: 1, 4 without 1 is first 4, count 1, step
      // 3. Single members can therefore carry a step other than 1.
      F += S, C -= S, done = true;
    } else if (i == F + C - 1) {
      C -= S, done = true;
    }
    if (done) {
      first = F, count = C, step = S;
      return;
    }
    // No transition fits, so the unchanged progression is written out as bits first and the one
    // index is changed after that.
    toMask();
    bits[i] = v;
    recompute();
  }
  void toRange() {
    if (!isMask) return;
    // The members are collected to compare their gaps; one uneven gap leaves the set a mask. first
    // and count are already right in the mask form, so only the step has to be found, and a single
    // member gets step 1.
    std::vector<u64> m;
    for (u64 i = 0; i < size; ++i)
      if (bits[i]) m.push_back(i);
    if (m.size() >= 2)
      for (std::size_t k = 2; k < m.size(); ++k)
        if (m[k] - m[k - 1] != m[1] - m[0]) return;
    isMask = false;
    bits.clear();
    if (m.empty())
      first = count = step = 0;
    else
      step = m.size() == 1 ? 1 : m[1] - m[0];
  }
  void andWith(const Model& o) {
    // The result is no larger than the smaller operand, so members above that size are dropped
    // before anything is combined.
    resize(std::min(size, o.size));
    if (isMask && o.isMask) {
      for (u64 i = 0; i < size; ++i) bits[i] = bits[i] && o.bits[i];
      recompute();
    } else if (!isMask && !o.isMask && step == 1 && o.step == 1 &&
               (count == 0 || o.count == 0 || first + count <= o.first || o.first + o.count <= first)) {
      // Two unit-step ranges that do not meet are emptied at once, without the index-by-index
      // transitions.
      isMask = false, first = count = step = 0;
      return;
    } else {
      // Only indexes that are members now are rewritten; the others could not become members.
      for (u64 i = 0; i < size; ++i)
        if (get(i)) set(i, o.get(i));
    }
    toRange();
  }
  void orWith(const Model& o) {
    if (size < o.size) resize(o.size);
    // The size has already grown, but an empty operand ends here, before toRange(), so a mask with
    // regular gaps stays a mask.
    if (o.count == 0) return;
    if (isMask && o.isMask) {
      for (u64 i = 0; i < o.size; ++i) bits[i] = bits[i] || o.bits[i];
      recompute();
    } else if (!isMask && !o.isMask && step == 1 && o.step == 1 && count && first >= o.first &&
               o.first + o.count >= first + count) {
      // The other range covers this one and is taken whole. In the branch after it this range
      // already covers the other, and nothing has to change.
      first = o.first, count = o.count, step = o.step;
    } else if (!isMask && !o.isMask && step == 1 && o.step == 1 && count && first < o.first &&
               first + count >= o.first + o.count) {
    } else {
      // The remaining pairs go through set() in rising order, which can turn the set into a mask
      // on the way; toRange() then restores a progression if the members allow it.
      for (u64 i = 0; i < size; ++i) set(i, get(i) || o.get(i));
    }
    toRange();
  }
  void xorWith(const Model& o) {
    if (size < o.size) resize(o.size);
    if (isMask && o.isMask) {
      for (u64 i = 0; i < o.size; ++i) bits[i] = bits[i] != o.bits[i];
      recompute();
    } else {
      // An empty operand has no early return here, unlike in orWith(), so toRange() runs even when
      // no member changes.
      for (u64 i = 0; i < size; ++i) set(i, get(i) != o.get(i));
    }
    toRange();
  }
  void invert() {
    // Each index is flipped once from its own value, so earlier changes cannot affect later ones.
    for (u64 i = 0; i < size; ++i) set(i, !get(i));
    toRange();
  }
  void shiftRight(u64 n) {
    if (size == 0) return;
    // Rising order matters: index j reads j + n, which has not been rewritten yet. There is no
    // toRange() afterwards, so the form is the one the transitions leave.
    for (u64 j = 0; j < size; ++j) set(j, j + n < size && get(j + n));
  }
  void shiftLeft(u64 n) {
    // The set grows first so that no member is lost at the top. The loop then runs downwards,
    // because i - n has to be read before it is overwritten, and i >= n keeps the unsigned
    // subtraction from wrapping.
    resize(size + n);
    for (u64 i = size; i-- > 0;) set(i, i >= n && get(i - n));
  }
  // The mask form of n bits (no return to a progression); none for n = 0.
  void adoptBits(u64 n, const std::vector<bool>& from) {
    size = n;
    isMask = n > 0;
    bits.assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
    if (isMask)
      recompute();
    else
      first = count = step = 0;
  }
  void setRange(u64 a, u64 b, u64 s) {
    isMask = false;
    bits.clear();
    first = std::min(a, b);
    // The ends may come in either order, and the span is cut to whole steps: 3 to 10 with step 3
    // gives 7 / 3 * 3 + 1 = 7, so the last member is 9. s must not be 0.
    count = (std::max(a, b) - first) / s * s + 1;
    step = s;
    // A range can enlarge the set but does not shrink it.
    size = std::max(size, first + count);
  }
  void setAll() {
    isMask = false;
    bits.clear();
    first = 0, count = size, step = size ? 1 : 0;
  }
  void reset() {
    isMask = false;
    bits.clear();
    first = count = step = 0;
  }
  // The stored form read back: an empty set comes back as a progression.
  void reload() {
    if (count == 0) reset();
  }
  u64 countUpTo(long long k) const {
    u64 n = 0;
    // k is inclusive, and a negative k counts the whole set.
    for (u64 i = 0; i < size && (k < 0 || i <= static_cast<u64>(k)); ++i) n += get(i);
    return n;
  }
  bool isSetUpTo(u64 k) const {
    // 0 and size both ask about the whole set, so 0 does not mean index 0 alone. Any other k below
    // size needs all k + 1 indexes from 0 to k.
    if (k == 0 || k == size) return countUpTo(-1) == size;
    if (k > size) return false;
    return countUpTo(static_cast<long long>(k)) == k + 1;
  }
  bool isResetUpTo(u64 k) const {
    // Here any k at or past the size also asks about the whole set, whereas isSetUpTo() answers
    // false beyond it.
    if (k == 0 || k >= size) return count == 0;
    return countUpTo(static_cast<long long>(k)) == 0;
  }
};

// The mask's stored items, and whether it carries words.
struct Stored {
  unsigned size = 0, first = 0, count = 0, step = 0;
  bool hasWords = false;
  std::string words;
};

Stored stored(const CVxRangeMask& m) {
  CVxLiteVariantR reader;
  liteFormOf(m, reader);
  Stored s;
  s.size = reader.Get(u"Si", 0u);
  s.first = reader.Get(u"St", 0u);
  s.count = reader.Get(u"Co", 0u);
  s.step = reader.Get(u"Sp", 0u);
  CVxByteArray bytes;
  // A successful read of "Ma" is how the tests recognise the mask form from outside.
  s.hasWords = reader.Get(u"Ma", bytes) == 0;
  if (s.hasWords) s.words.assign(static_cast<const char*>(bytes.GetData()), bytes.GetSize());
  return s;
}

std::string packed(const Model& model) {
  // The bytes fill whole 64-bit words, lowest bit first: 70 indexes take 2 words or 16 bytes, and
  // index 9 is bit 1 of byte 1. Bits past the size stay zero.
  std::string bytes((model.size + 63) / 64 * 8, '\0');
  for (u64 i = 0; i < model.size; ++i)
    if (model.get(i)) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (1 << (i % 8)));
  return bytes;
}

// An ASSERT in here leaves only this function, so callers that loop have to check
// HasFatalFailure() themselves.
void expectSame(const CVxRangeMask& m, const Model& model, const std::string& where) {
  ASSERT_EQ(m.GetSize(), model.size) << where;
  u64 members = 0;
  for (u64 i = 0; i < model.size; ++i) {
    ASSERT_EQ(m.Get(static_cast<unsigned>(i)), model.get(i)) << where << " index " << i;
    members += model.get(i);
  }
  ASSERT_EQ(m.GetCount(), static_cast<int>(members)) << where;
  // GetCount(3) includes index 3, so four indexes must exist for the sum beside it.
  if (model.size > 3) {
    ASSERT_EQ(m.GetCount(3), model.get(0) + model.get(1) + model.get(2) + model.get(3)) << where;
  }
  unsigned first = 0, last = 0;
  ASSERT_EQ(m.GetRange(&first, &last, nullptr), model.count ? 0 : VX_E_NOTFOUND) << where;
  if (model.count) {
    ASSERT_EQ(first, model.first) << where;
    ASSERT_EQ(last, model.first + model.count - 1) << where;
  }
  const Stored s = stored(m);
  // The form must agree, not only the members. The step is compared only for a progression with
  // members, since the model's step has no meaning beside bits.
  ASSERT_EQ(s.hasWords, model.isMask) << where;
  if (s.hasWords) {
    ASSERT_EQ(s.words, packed(model)) << where;
  } else if (model.count) {
    ASSERT_EQ(s.step, model.step) << where;
  } else {
    ASSERT_EQ(s.first, 0u) << where;  // an empty set is normalised
    ASSERT_EQ(s.step, 0u) << where;
  }
}

// A random operand: a progression or a random bit pattern, mostly of size
// 0-300, at times up to 700 (more than ten words).
void randomOperand(std::mt19937_64& random, CVxRangeMask& m, Model& model) {
  // One size in eight, on average, is drawn from the longer range.
  const u64 size = random() % 8 ? random() % 301 : random() % 701;
  if (random() % 2 && size > 0) {
    const unsigned a = static_cast<unsigned>(random() % size), b = static_cast<unsigned>(random() % size);
    const unsigned step = static_cast<unsigned>(1 + random() % (random() % 2 ? 2 : 40));
    m = CVxRangeMask(static_cast<unsigned>(size), a, b, step);
    model = Model{};
    model.size = size;
    model.first = std::min(a, b);
    model.count = (std::max(a, b) - model.first) / step * step + 1;
    model.step = step;
    model.size = std::max(model.size, model.first + model.count);
    return;
  }
  const int density = static_cast<int>(random() % 4);
  std::vector<unsigned long> words((size + 63) / 64);
  for (auto& w : words) {
    w = random();
    // Combining draws changes the density: about one bit in eight here, three in four with the |
    // below, and half for the other two values.
    if (density == 0) w &= random() & random();
    if (density == 1) w |= random();
  }
  // Bits past the size are cleared in the last word: a size of 70 keeps its low 6 bits.
  if (size % 64) words.back() &= (1ul << (size % 64)) - 1;
  m.SetMask(static_cast<unsigned>(size), words.empty() ? nullptr : words.data());
  model = Model{};
  model.size = size;
  if (size) {
    model.isMask = true;
    model.bits.assign(size, false);
    for (u64 i = 0; i < size; ++i) model.bits[i] = (words[i / 64] >> (i % 64)) & 1;
    model.recompute();
    model.step = 1;
  }
}

// An index anywhere below size + 8, or, as often, one where the single-index
// rules change their answer: next to the first and last members, a step away
// from them, the midpoint of two members, a word boundary.
unsigned randomIndex(std::mt19937_64& random, const Model& model) {
  // Indexes from size to size + 7 are past the end, so single changes also exercise growth.
  if (random() % 2 || model.count == 0) return static_cast<unsigned>(random() % (model.size + 8));
  // Signed values let f - s fall below zero; the result is raised to 0 before it becomes unsigned
  // again.
  const long long f = static_cast<long long>(model.first), l = f + static_cast<long long>(model.count) - 1;
  const long long s = static_cast<long long>(model.step ? model.step : 1);
  const long long near[] = {f - s, f - 1, f,         f + 1, f + s / 2, f + s, l - s, l - 1, l,
                            l + 1, l + s, l + 2 * s, 63,    64,        65,    127,   128};
  const long long i = near[random() % (sizeof near / sizeof near[0])];
  return static_cast<unsigned>(std::max(0LL, i));
}

TEST(RangeMaskDifferential, RandomSequencesAgreeWithTheModel) {
  // The fixed seed makes each run repeat the same sequences, so a reported sequence and operation
  // number can be found again.
  std::mt19937_64 random(0x5EED2026);
  for (int sequence = 0; sequence < 300; ++sequence) {
    CVxRangeMask m;
    Model model;
    randomOperand(random, m, model);
    expectSame(m, model, "start");
    for (int op = 0; op < 40; ++op) {
      const unsigned index = randomIndex(random, model);
      std::string name;
      // Cases 0 to 23 are the changes and copies; the two remaining values, 24 and 25, fall to the
      // queries in default.
      switch (random() % 26) {
        case 0:
        case 1: {
          const bool v = random() % 2;
          name = "Set " + std::to_string(index) + (v ? " on" : " off");
          // Set returns the previous state, so the model is asked before it changes. An index past
          // the end counts as clear.
          const bool was = model.get(index);
          ASSERT_EQ(m.Set(index, v), was);
          model.set(index, v);
          break;
        }
        case 2:
          name = "Toggle " + std::to_string(index);
          m.Toggle(index);
          model.set(index, !model.get(index));
          break;
        case 3:
        case 4:
        case 5: {
          CVxRangeMask other;
          Model otherModel;
          randomOperand(random, other, otherModel);
          const int kind = static_cast<int>(random() % 3);
          name = std::string(kind == 0 ? "&=" : kind == 1 ? "|=" : "^=") + " size " + std::to_string(otherModel.size);
          if (kind == 0) m &= other, model.andWith(otherModel);
          if (kind == 1) m |= other, model.orWith(otherModel);
          if (kind == 2) m ^= other, model.xorWith(otherModel);
          break;
        }
        case 6:
          name = "~";
          m = ~m;
          model.invert();
          break;
        case 7:
        case 8: {
          // About two thirds of the distances are below 8; the rest go up to 149 and can pass
          // whole words.
          const unsigned n = static_cast<unsigned>(random() % (random() % 3 ? 8 : 150));
          name = ">>= " + std::to_string(n);
          m >>= n;
          model.shiftRight(n);
          break;
        }
        case 9:
        case 10: {
          const unsigned n = static_cast<unsigned>(random() % (random() % 3 ? 8 : 80));
          name = "<<= " + std::to_string(n);
          m <<= n;
          model.shiftLeft(n);
          break;
        }
        case 11: {
          const unsigned n = static_cast<unsigned>(random() % 301);
          name = "SetSize " + std::to_string(n);
          ASSERT_EQ(m.SetSize(n), 0);
          model.resize(n);
          break;
        }
        case 12: {
          // The 64-bit word and the int forms (a negative int is its signed 64-bit value).
          const u64 word = random() % 3 ? random() : random() % 2 ? ~u64{0} : u64{0x249};
          const bool asInt = random() % 2;
          const int small = static_cast<int>(static_cast<std::int64_t>(word) >> 33);  // negative half the time
          // The int is widened with its sign, so -1 becomes 64 set bits.
          const u64 bits = asInt ? static_cast<u64>(static_cast<std::int64_t>(small)) : word;
          name = asInt ? "SetMask(int " + std::to_string(small) + ")" : "SetMask(word)";
          ASSERT_EQ(asInt ? m.SetMask(small) : m.SetMask(static_cast<unsigned __int64>(word)), 0);
          std::vector<bool> from(64);
          for (u64 i = 0; i < 64; ++i) from[i] = (bits >> i) & 1;
          model.adoptBits(64, from);
          break;
        }
        case 13: {
          // Text: the size becomes the length, then each index in order.
          std::u16string text(random() % (random() % 4 ? 80 : 400), u'0');
          // The x stands for any character other than 0 and 1; it clears its index just as 0 does.
          for (auto& c : text) c = random() % 5 == 0 ? u'x' : random() % 2 ? u'1' : u'0';
          name = "SetMask(text of " + std::to_string(text.size()) + ")";
          ASSERT_EQ(m.SetMask(text.c_str()), 0);
          model.resize(text.size());
          // The old members are overwritten one at a time instead of being cleared first, so the
          // form reached can depend on what the set held before.
          for (u64 i = 0; i < text.size(); ++i) model.set(i, text[i] == u'1');
          break;
        }
        case 14: {
          const u64 n = random() % 200;
          std::string bytes(n, '\0');
          std::vector<bool> from(n);
          for (u64 i = 0; i < n; ++i) {
            // Non-zero bytes take any value from 1 to 255, since each of them, not only 1, makes a
            // member.
            bytes[i] = static_cast<char>(random() % 3 ? 0 : 1 + random() % 255);
            from[i] = bytes[i] != 0;
          }
          name = "SetMask(bytes " + std::to_string(n) + ")";
          CVxByteArray array;
          if (n) {
            ASSERT_EQ(array.SetData(bytes.data(), n), 0);
          }
          ASSERT_EQ(m.SetMask(array), 0);
          model.adoptBits(n, from);
          break;
        }
        case 15: {
          const u64 n = random() % 400;
          // The extra word keeps the pointer non-null even for n = 0, so that case stays distinct
          // from the null one below.
          std::vector<unsigned __int64> words((n + 63) / 64 + 1);
          for (auto& w : words) w = random() & random();  // bits at and above n too: they are dropped
          const bool null = random() % 8 == 0;
          name = std::string("SetMask(") + std::to_string(n) + (null ? ", null)" : ", words)");
          ASSERT_EQ(m.SetMask(static_cast<unsigned>(n), null ? nullptr : words.data()), 0);
          if (null) {
            // A null pointer clears the members but keeps the present size; n is not taken over.
            model.reset();
          } else {
            std::vector<bool> from(n);
            for (u64 i = 0; i < n; ++i) from[i] = (words[i / 64] >> (i % 64)) & 1;
            model.adoptBits(n, from);
          }
          break;
        }
        case 16: {
          const unsigned a = static_cast<unsigned>(random() % 400), b = randomIndex(random, model) % 400;
          // A step of 0 must be refused with the set unchanged, so the model is left alone then.
          const unsigned step = static_cast<unsigned>(random() % 9 == 0 ? 0 : 1 + random() % (random() % 2 ? 3 : 70));
          name = "SetRange " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(step);
          ASSERT_EQ(m.SetRange(a, b, step), step ? 0 : VX_E_BADARG);
          if (step) model.setRange(a, b, step);
          break;
        }
        case 17:
          name = random() % 2 ? "Set()" : "Reset()";
          if (name == "Set()") {
            ASSERT_EQ(m.Set(), 0);
            model.setAll();
          } else {
            ASSERT_EQ(m.Reset(), 0);
            model.reset();
          }
          break;
        case 18: {
          // The const GetMask() gives the words and leaves the set in the mask form.
          name = "GetMask()";
          // The const reference selects the const overload.
          const CVxRangeMask& view = m;
          const unsigned __int64* words = view.GetMask();
          ASSERT_EQ(words != nullptr, model.size > 0);
          for (u64 i = 0; i < model.size; ++i) ASSERT_EQ((words[i / 64] >> (i % 64)) & 1, model.get(i) ? 1u : 0u) << i;
          if (model.size && model.size % 64) {
            ASSERT_EQ(words[model.size / 64] >> (model.size % 64), 0u);
          }
          // The model has to follow the change of form, or the stored words would not match it in
          // the comparison after this operation.
          if (model.size && !model.isMask) model.toMask();
          break;
        }
        case 19: {
          // Copies, constructed and assigned over a set that has words of another size.
          name = "copies";
          const CVxRangeMask constructed(m);
          CVxRangeMask assigned;
          Model ignored;
          // The target first gets unrelated contents, so leftovers from them would show after the
          // assignment. Its own model is not needed.
          randomOperand(random, assigned, ignored);
          assigned = constructed;
          ASSERT_TRUE(assigned == m);
          m = assigned;
          break;
        }
        case 20:
        case 21: {
          CVxRangeMask other;
          Model otherModel;
          randomOperand(random, other, otherModel);
          const int kind = static_cast<int>(random() % 3);
          name = std::string(kind == 0 ? "&" : kind == 1 ? "|" : "^") + " size " + std::to_string(otherModel.size);
          const CVxRangeMask result = kind == 0 ? m & other : kind == 1 ? m | other : m ^ other;
          if (kind == 0) model.andWith(otherModel);
          if (kind == 1) model.orWith(otherModel);
          if (kind == 2) model.xorWith(otherModel);
          expectSame(result, model, name + " (the result)");
          // The result is checked by itself and then becomes the set, so the sequence goes on from
          // it.
          m = result;
          break;
        }
        case 22: {
          const unsigned n = static_cast<unsigned>(random() % (random() % 3 ? 8 : 150));
          const bool left = random() % 2;
          name = (left ? "<< " : ">> ") + std::to_string(n);
          m = left ? m << n : m >> n;
          if (left)
            model.shiftLeft(n);
          else
            model.shiftRight(n);
          break;
        }
        case 23: {
          name = "lite reload";
          CVxLiteVariantR reader;
          liteFormOf(m, reader);
          // The target starts with a different size and members, all of which the load has to
          // replace.
          CVxRangeMask back(5, 1, 3, 2);
          ASSERT_EQ(back.LoadFromLiteVariant(reader), 0);
          ASSERT_TRUE(back == m);
          ASSERT_TRUE(m == back);
          m = back;
          model.reload();
          break;
        }
        default: {
          // Queries at an index: GetCount(k), IsSet(k), IsReset(k), Get.
          const int k = random() % 6 == 0 ? -1 - static_cast<int>(random() % 3) : static_cast<int>(index);
          name = "queries at " + std::to_string(k);
          const CVxRangeMask& view = m;
          ASSERT_EQ(view.GetCount(k), static_cast<int>(model.countUpTo(k))) << name;
          // The count is asked through the const view and the plain object, and both must agree
          // with the model.
          ASSERT_EQ(m.GetCount(k), static_cast<int>(model.countUpTo(k))) << name;
          ASSERT_EQ(m.IsSet(index), model.isSetUpTo(index)) << name;
          ASSERT_EQ(m.IsReset(index), model.isResetUpTo(index)) << name;
          ASSERT_EQ(m[index], model.get(index)) << name;
          break;
        }
      }
      expectSame(m, model, "sequence " + std::to_string(sequence) + " op " + std::to_string(op) + ": " + name);
      if (HasFatalFailure()) return;
      // Left shifts and growth would let the set become ever larger, so both sides are cut back to
      // 300 together.
      if (model.size > 800) {
        m.SetSize(300);
        model.resize(300);
      }
    }
  }
}

}  // namespace

namespace {

// Every progression of a universe of up to 8 indices (single members with
// steps 1 to 3, as the transitions may leave them), paired with the model.
std::vector<std::pair<CVxRangeMask, Model>> allProgressions() {
  std::vector<std::pair<CVxRangeMask, Model>> all;
  for (u64 size = 0; size <= 8; ++size) {
    Model empty;
    empty.size = size;
    // An empty set of a given size is made by resizing a default one, since a constructed range
    // has at least one member.
    all.emplace_back(CVxRangeMask(), empty);
    all.back().first.SetSize(static_cast<unsigned>(size));
    for (u64 a = 0; a < size; ++a)
      for (u64 b = a; b < size; ++b)
        for (u64 step = 1; step <= (a == b ? 3 : b - a); ++step) {
          // Ends that are not a whole number of steps apart are trimmed: 0 to 3 with step 2 is the
          // same set as 0 to 2, so some sets occur more than once.
          Model model;
          model.size = size;
          model.setRange(a, b, step);
          all.emplace_back(CVxRangeMask(static_cast<unsigned>(size), static_cast<unsigned>(a), static_cast<unsigned>(b),
                                        static_cast<unsigned>(step)),
                           model);
        }
  }
  return all;
}

}  // namespace

// The word-wise forms of the progression paths against the transitions, for
// every small progression: the complement, shifts by every distance, and the
// set operations with every progression of up to 5 indices and a few masks. The
// form, the step and the members must all be those of the index-by-index rules.
TEST(RangeMaskDifferential, EverySmallProgression) {
  const auto all = allProgressions();
  std::vector<std::pair<CVxRangeMask, Model>> others;
  for (const auto& entry : all)
    if (entry.second.size <= 5) others.push_back(entry);
  std::mt19937_64 random(7);
  for (int i = 0; i < 40; ++i) {
    CVxRangeMask m;
    Model model;
    randomOperand(random, m, model);
    // Only small operands are kept from the 40 draws, because each of them is combined with the
    // whole list of progressions.
    if (model.size <= 12) others.emplace_back(m, model);
  }
  for (const auto& [p, model] : all) {
    const std::string name = "size " + std::to_string(model.size) + " first " + std::to_string(model.first) + " span " +
                             std::to_string(model.count) + " step " + std::to_string(model.step);
    // The model's operations change it in place, so each one works on a fresh copy of the entry.
    Model inverted = model;
    inverted.invert();
    expectSame(~p, inverted, "~ of " + name);
    // The distances run one past the size, so shifts that push out all members are included.
    for (unsigned n = 1; n <= model.size + 1; ++n) {
      Model right = model, left = model;
      right.shiftRight(n);
      left.shiftLeft(n);
      expectSame(p >> n, right, ">> " + std::to_string(n) + " of " + name);
      expectSame(p << n, left, "<< " + std::to_string(n) + " of " + name);
    }
    for (const auto& [q, otherModel] : others) {
      Model a = model, o = model, x = model;
      a.andWith(otherModel);
      o.orWith(otherModel);
      x.xorWith(otherModel);
      expectSame(p & q, a, name + " & another");
      expectSame(p | q, o, name + " | another");
      expectSame(p ^ q, x, name + " ^ another");
      if (HasFatalFailure()) return;
    }
  }
}

// A right shift whose first change, the new first member, is the last index of
// a word turns the progression into words there; the words above it are made
// from the next word on, which starts past the progression's first member, for
// steps below 64 (an offset into the step's pattern) and from 64 (the next
// member). Both against the index-by-index rules.
TEST(RangeMaskDifferential, ShiftWordsStartPastTheFirstMember) {
  for (const u64 step : {3u, 7u, 63u, 64u, 65u, 100u, 130u})
    for (const u64 newFirst : {63u, 127u, 191u})
      for (const u64 n : {1u, 2u, 5u}) {
        // The shift brings the first of the six members to newFirst. With step 3, newFirst 63 and
        // n 1, the members 64 to 79 become 63 to 78; setting 63 beside 64 does not fit the step,
        // which forces the change to words there.
        const u64 first = newFirst + n, last = first + 5 * step, size = last + 10;
        Model model;
        model.size = size;
        model.setRange(first, last, step);
        model.shiftRight(n);
        const CVxRangeMask p(static_cast<unsigned>(size), static_cast<unsigned>(first), static_cast<unsigned>(last),
                             static_cast<unsigned>(step));
        expectSame(p >> static_cast<unsigned>(n), model,
                   ">> " + std::to_string(n) + " of step " + std::to_string(step) + " from " + std::to_string(first));
        if (HasFatalFailure()) return;
      }
}

// ^ of a progression with itself less its first member leaves that member; the
// transitions that give its step turn the set into words at the second member,
// here the last index of a word, and the rest is combined from the next word on
// (the other as a progression and as words).
TEST(RangeMaskDifferential, XorDownToTheFirstMemberFromAWordEnd) {
  for (const u64 step : {1u, 3u, 63u, 64u, 65u, 100u})
    for (const u64 second : {63u, 127u, 191u}) {
      // second - step would wrap below zero, so steps of 64 and more skip the second member 63.
      if (second < step) continue;
      // With step 3 and second 127, first is 124 and the last of the seven members is 142. The 70
      // further indexes guarantee a word end after the last member.
      const u64 first = second - step, last = first + 6 * step, size = last + 70;
      Model model, otherModel;
      model.size = otherModel.size = size;
      model.setRange(first, last, step);
      otherModel.setRange(second, last, step);
      const auto u = [](u64 v) { return static_cast<unsigned>(v); };
      const CVxRangeMask p(u(size), u(first), u(last), u(step));
      CVxRangeMask other(u(size), u(second), u(last), u(step));
      const std::string name = "step " + std::to_string(step) + " from " + std::to_string(first);
      model.xorWith(otherModel);
      expectSame(p ^ other, model, name + " ^ a progression");
      // Asking for the words puts other into the mask form with the same members, so the second
      // comparison runs the same ^ against words and expects the same model.
      ASSERT_NE(static_cast<const CVxRangeMask&>(other).GetMask(), nullptr);
      expectSame(p ^ other, model, name + " ^ words");
      if (HasFatalFailure()) return;
    }
}
