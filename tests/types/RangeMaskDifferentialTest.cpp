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

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using u64 = std::uint64_t;

struct Model {
  u64 size = 0, first = 0, count = 0, step = 0;
  bool isMask = false;
  std::vector<bool> bits;  // the mask form's bits (size entries)

  bool get(u64 i) const {
    if (i >= size) return false;
    if (isMask) return bits[i];
    return count && i >= first && i - first < count && (i - first) % step == 0;
  }
  void toMask() {
    bits.assign(size, false);
    for (u64 i = 0; i < size; ++i) bits[i] = get(i);
    isMask = true;
  }
  void recompute() {
    u64 lo = size, hi = 0;
    for (u64 i = 0; i < size; ++i)
      if (bits[i]) lo = std::min(lo, i), hi = i;
    if (lo == size) first = count = step = 0;
    else first = lo, count = hi - lo + 1;
  }
  void resize(u64 n) {
    if (isMask) bits.resize(n, false);
    size = n;
    if (first >= n) {
      isMask = false;
      bits.clear();
      first = count = step = 0;
    } else if (first + count > n) {
      if (!isMask) count = (n - 1 - first) / step * step + 1;
      else recompute();
    }
  }
  void set(u64 i, bool v) {
    if (i >= size) resize(i + 1);
    if (get(i) == v) return;
    if (isMask) {
      bits[i] = v;
      recompute();
      return;
    }
    u64 F = first, C = count, S = step;
    bool done = false;
    if (v) {
      if (C && i < F) {
        if (C == 1) S = F - i;
        if (i + S == F) F = i, C += S, done = true;
      } else if (C == 0 || i >= F + C) {
        if (C == 0) F = i, C = 1, S = 1, done = true;
        else {
          if (C == 1) S = i - F;
          if (i == F + C - 1 + S) C += S, done = true;
        }
      } else if (i == F + S / 2 && i == F + (C - S / 2) - 1) {
        S /= 2, done = true;
      }
    } else if (C == 1) {
      F = C = S = 0, done = true;
    } else if (i == F + S && i == F + C - S - 1) {
      S *= 2, done = true;
    } else if (i == F) {
      F += S, C -= S, done = true;
    } else if (i == F + C - 1) {
      C -= S, done = true;
    }
    if (done) {
      first = F, count = C, step = S;
      return;
    }
    toMask();
    bits[i] = v;
    recompute();
  }
  void toRange() {
    if (!isMask) return;
    std::vector<u64> m;
    for (u64 i = 0; i < size; ++i)
      if (bits[i]) m.push_back(i);
    if (m.size() >= 2)
      for (std::size_t k = 2; k < m.size(); ++k)
        if (m[k] - m[k - 1] != m[1] - m[0]) return;
    isMask = false;
    bits.clear();
    if (m.empty()) first = count = step = 0;
    else step = m.size() == 1 ? 1 : m[1] - m[0];
  }
  void andWith(const Model& o) {
    resize(std::min(size, o.size));
    if (isMask && o.isMask) {
      for (u64 i = 0; i < size; ++i) bits[i] = bits[i] && o.bits[i];
      recompute();
    } else if (!isMask && !o.isMask && step == 1 && o.step == 1 &&
               (count == 0 || o.count == 0 || first + count <= o.first || o.first + o.count <= first)) {
      isMask = false, first = count = step = 0;
      return;
    } else {
      for (u64 i = 0; i < size; ++i)
        if (get(i)) set(i, o.get(i));
    }
    toRange();
  }
  void orWith(const Model& o) {
    if (size < o.size) resize(o.size);
    if (o.count == 0) return;
    if (isMask && o.isMask) {
      for (u64 i = 0; i < o.size; ++i) bits[i] = bits[i] || o.bits[i];
      recompute();
    } else if (!isMask && !o.isMask && step == 1 && o.step == 1 && count && first >= o.first &&
               o.first + o.count >= first + count) {
      first = o.first, count = o.count, step = o.step;
    } else if (!isMask && !o.isMask && step == 1 && o.step == 1 && count && first < o.first &&
               first + count >= o.first + o.count) {
    } else {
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
      for (u64 i = 0; i < size; ++i) set(i, get(i) != o.get(i));
    }
    toRange();
  }
  void invert() {
    for (u64 i = 0; i < size; ++i) set(i, !get(i));
    toRange();
  }
  void shiftRight(u64 n) {
    if (size == 0) return;
    for (u64 j = 0; j < size; ++j) set(j, j + n < size && get(j + n));
  }
  void shiftLeft(u64 n) {
    resize(size + n);
    for (u64 i = size; i-- > 0;) set(i, i >= n && get(i - n));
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
  s.hasWords = reader.Get(u"Ma", bytes) == 0;
  if (s.hasWords) s.words.assign(static_cast<const char*>(bytes.GetData()), bytes.GetSize());
  return s;
}

std::string packed(const Model& model) {
  std::string bytes((model.size + 63) / 64 * 8, '\0');
  for (u64 i = 0; i < model.size; ++i)
    if (model.get(i)) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (1 << (i % 8)));
  return bytes;
}

void expectSame(const CVxRangeMask& m, const Model& model, const std::string& where) {
  ASSERT_EQ(m.GetSize(), model.size) << where;
  u64 members = 0;
  for (u64 i = 0; i < model.size; ++i) {
    ASSERT_EQ(m.Get(static_cast<unsigned>(i)), model.get(i)) << where << " index " << i;
    members += model.get(i);
  }
  ASSERT_EQ(m.GetCount(), static_cast<int>(members)) << where;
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

// A random operand: a progression or a random bit pattern, of size 0-300.
void randomOperand(std::mt19937_64& random, CVxRangeMask& m, Model& model) {
  const u64 size = random() % 301;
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
    if (density == 0) w &= random() & random();
    if (density == 1) w |= random();
  }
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

TEST(RangeMaskDifferential, RandomSequencesAgreeWithTheModel) {
  std::mt19937_64 random(0x5EED2026);
  for (int sequence = 0; sequence < 200; ++sequence) {
    CVxRangeMask m;
    Model model;
    randomOperand(random, m, model);
    expectSame(m, model, "start");
    for (int op = 0; op < 40; ++op) {
      const u64 size = model.size;
      const unsigned index = static_cast<unsigned>(random() % (size + 8));
      std::string name;
      switch (random() % 12) {
        case 0: case 1: {
          const bool v = random() % 2;
          name = "Set " + std::to_string(index) + (v ? " on" : " off");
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
        case 3: case 4: case 5: {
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
        case 7: case 8: {
          const unsigned n = static_cast<unsigned>(random() % (random() % 3 ? 8 : 150));
          name = ">>= " + std::to_string(n);
          m >>= n;
          model.shiftRight(n);
          break;
        }
        case 9: case 10: {
          const unsigned n = static_cast<unsigned>(random() % (random() % 3 ? 8 : 80));
          name = "<<= " + std::to_string(n);
          m <<= n;
          model.shiftLeft(n);
          break;
        }
        default: {
          const unsigned n = static_cast<unsigned>(random() % 301);
          name = "SetSize " + std::to_string(n);
          ASSERT_EQ(m.SetSize(n), 0);
          model.resize(n);
          break;
        }
      }
      expectSame(m, model, "sequence " + std::to_string(sequence) + " op " + std::to_string(op) + ": " + name);
      if (HasFatalFailure()) return;
      if (model.size > 400) {
        m.SetSize(300);
        model.resize(300);
      }
    }
  }
}

}  // namespace
