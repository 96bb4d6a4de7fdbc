// CVxRangeMask.cpp - index sets as progressions or 64-bit word masks.
//
// The single-index transitions decide the form a set takes. Once a set is in
// the mask form, every further single-index change only sets or clears its
// bit and keeps the span, so the rest of an index-by-index loop is done word
// by word with the same result. While it is a progression, the operations
// that end with the return to a progression (&=, |=, ^=, ~) are computed word
// by word outright: their result is fixed by its members, except for a single
// member whose step field the transitions leave, and only that case runs the
// transitions. The shifts (whose result keeps the form the transitions give)
// run the transitions at the indices whose membership changes, stepping over
// the stretch where the set and its shifted copy agree, until the set turns
// into a mask.
#include "qdr_system/types/CVxRangeMask.h"

#include "types/RangeMaskWords.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

static_assert(std::endian::native == std::endian::little, "the lite form stores the words as they lie in memory");

using namespace qdr_internal::range_mask;

namespace {

constexpr std::size_t kAlignment = 16;
// size + 1 must stay a 32-bit size: the largest index is one below.
constexpr Word kNoIndex = 0xFFFFFFFFu;

// The words FULL_MASK hands out, so that it is never converted in place.
constexpr Word kFullMaskWords[3] = {kAllOnes, kAllOnes, 1};

// Zero-filled unless the caller writes every word.
Word* allocWords(Word count, bool zero = true) {
  if (count == 0) return nullptr;
  return static_cast<Word*>(CVxAlloc::Alloc(zero ? CVxAlloc::kZeroFill : 0, count * sizeof(Word), kAlignment));
}

void reportNoMemory(int line) {
  VX_TRACE_AT(__FILE__, line, u"CVxRangeMask: out of memory for the mask words; the set is unchanged");
}

}  // namespace

// Helpers with access to the fields.
struct CVxRangeMask::Internal {
  // The mask words from word k (0 past the size), and no words at all.
  struct MaskSource {
    const Word* words;
    Word count, k;
    Word next() {
      const Word i = k++;
      return i < count ? words[i] : 0;
    }
    void fill(Word* out, Word n) {
      const Word have = k < count ? std::min(n, count - k) : 0;
      // Past the last word (an operand smaller than the result) nothing is read.
      if (have) std::memcpy(out, words + k, have * sizeof(Word));
      std::memset(out + have, 0, (n - have) * sizeof(Word));
      k += n;
    }
  };
  struct NoSource {
    Word next() { return 0; }
    void fill(Word* out, Word n) { std::memset(out, 0, n * sizeof(Word)); }
  };

  // w[k] = op(w[k], next source word) for k < count, the source read in
  // blocks into a local buffer (so that the stores cannot alias its state).
  template <class Source, class Op>
  static void applyFrom(Word* w, Word count, Source& source, Op op) {
    Word block[64];
    for (Word k = 0; k < count;) {
      const Word n = std::min<Word>(64, count - k);
      source.fill(block, n);
      for (Word j = 0; j < n; ++j) w[k + j] = op(w[k + j], block[j]);
      k += n;
    }
  }
  // Calls f with a source of the words of `m` from word k0 on, of the type its form needs.
  template <class F>
  static void withWords(const CVxRangeMask& m, Word k0, F&& f) {
    if (m.m_pMask) {
      MaskSource source{m.m_pMask, wordsFor(m.m_uiSize), k0};
      f(source);
    } else {
      ProgressionWords source(m.m_uiFirst, m.m_uiSpan, m.m_uiStep, k0);
      f(source);
    }
  }

  // f(index, membership) for every index below the size, in order.
  template <class F>
  static void forEachIndex(const CVxRangeMask& m, F f) {
    withWords(m, 0, [&](auto& source) {
      for (Word k = 0, count = wordsFor(m.m_uiSize); k < count; ++k) {
        const Word w = source.next();
        for (Word i = k << 6, end = std::min<Word>(i + 64, m.m_uiSize); i < end; ++i) f(i, (w >> (i & 63)) & 1);
      }
    });
  }

  // Replaces the bits of the indices in [from, to) of a mask-form set by
  // op(old word, source word), the source read from word from / 64 on, and
  // restores the span.
  template <class Source, class Op>
  static void combine(CVxRangeMask& m, Word from, Word to, Source&& source, Op op) {
    to = std::min<Word>(to, m.m_uiSize);
    if (from < to) {
      Word* w = m.m_pMask;
      const Word k0 = from >> 6, k1 = (to - 1) >> 6;
      const Word firstKeep = lowBits(from & 63), lastKeep = ~lastWordMask(to);
      if (k0 == k1) {
        const Word keep = firstKeep | lastKeep;
        w[k0] = (w[k0] & keep) | (op(w[k0], source.next()) & ~keep);
      } else {
        w[k0] = (w[k0] & firstKeep) | (op(w[k0], source.next()) & ~firstKeep);
        applyFrom(w + k0 + 1, k1 - k0 - 1, source, op);
        w[k1] = (w[k1] & lastKeep) | (op(w[k1], source.next()) & ~lastKeep);
      }
    }
    m.RecomputeSpan();
  }

  // The members of a set in ascending order: f(index) returns false to stop.
  template <class F>
  static void forEachMember(const CVxRangeMask& m, F f) {
    if (m.m_uiSpan == 0) return;
    if (m.m_pMask) {
      for (Word i = nextSetBit(m.m_pMask, m.m_uiSize, m.m_uiFirst); i < m.m_uiSize;
           i = nextSetBit(m.m_pMask, m.m_uiSize, i + 1))
        if (!f(i)) return;
      return;
    }
    const Word end = Word{m.m_uiFirst} + m.m_uiSpan;
    for (Word i = m.m_uiFirst; i < end; i += m.m_uiStep)
      if (!f(i)) return;
  }

  // Walks the members of `walked` in ascending order, letting change(i) set
  // index i of the progression `work` (a status); once a change turns `work`
  // into a mask, the indices above i take op(old word, word of `other`).
  template <class Change, class Op>
  static int changeThenCombine(CVxRangeMask& work, const CVxRangeMask& walked, const CVxRangeMask& other, Change change,
                               Op op) {
    int status = VX_OK;
    forEachMember(walked, [&](Word i) {
      status = change(static_cast<unsigned>(i));
      if (status != VX_OK) return false;
      if (!work.m_pMask) return true;
      withWords(other, (i + 1) >> 6, [&](auto& source) { combine(work, i + 1, work.m_uiSize, source, op); });
      return false;
    });
    return status;
  }

  // The result of an operation that ends with the return to a progression,
  // for a progression `work` (of its final size), computed per word:
  // op(word of work, word of other, or 0 without one). VX_E_NOTFOUND, `work`
  // unchanged and the member in *single, when the result has a single member
  // (the caller gives it the step its transitions leave).
  template <class Op>
  static int wordwise(CVxRangeMask& work, const CVxRangeMask* other, Op op, Word* single) {
    const Word size = work.m_uiSize, count = wordsFor(size);
    if (count == 0) return VX_OK;  // nothing below size: already empty
    Word* words = allocWords(count, false);
    if (!words) return VX_E_OUTOFMEMORY;
    ProgressionWords(work.m_uiFirst, work.m_uiSpan, work.m_uiStep, 0).fill(words, count);
    if (other) {
      withWords(*other, 0, [&](auto& source) { applyFrom(words, count, source, op); });
    } else {
      NoSource none;
      applyFrom(words, count, none, op);
    }
    words[count - 1] &= lastWordMask(size);
    const Word first = nextSetBit(words, size, 0);
    if (first >= size) {
      // Empty, as the return to a progression leaves it.
      CVxAlloc::FreeAndSetNull(words);
      work.MakeEmpty();
      return VX_OK;
    }
    const Word last = prevSetBit(words, size - 1);
    if (last == first) {
      CVxAlloc::FreeAndSetNull(words);
      *single = first;
      return VX_E_NOTFOUND;
    }
    work.m_pMask = words;
    work.m_uiFirst = static_cast<unsigned>(first);
    work.m_uiSpan = static_cast<unsigned>(last - first + 1);
    work.ConvertMaskToRange();
    return VX_OK;
  }

  // Calls f with the function object of the operation.
  template <class F>
  static decltype(auto) withOp(SetOp op, F&& f) {
    switch (op) {
      case SetOp::And: return f([](Word a, Word b) { return a & b; });
      case SetOp::Or: return f([](Word a, Word b) { return a | b; });
      default: return f([](Word a, Word b) { return a ^ b; });
    }
  }

  template <class Op>
  static int combineSets(CVxRangeMask& self, const CVxRangeMask& other, SetOp op, Op combined);

  // One member cursor of a progression, ascending or descending; done past its end.
  struct Cursor {
    __int64 at, end, step;  // step negative for descending
    bool done() const { return step > 0 ? at > end : at < end; }
  };

  // Runs the transitions of the progression `work`, which holds the members
  // of `from`, at the indices where `from` and `to` differ, in the order of
  // the cursors (both the same direction and step). When a change turns
  // `work` into a mask, fill(work, index) sets the rest. Where the two
  // cursors meet they agree up to the end of the shorter, which is stepped
  // over whole.
  template <class Fill>
  static int runChanges(CVxRangeMask& work, Cursor from, Cursor to, Fill fill) {
    while (!from.done() || !to.done()) {
      if (!from.done() && !to.done() && from.at == to.at) {
        const bool toFirst = to.step > 0 ? to.end <= from.end : to.end >= from.end;
        Cursor& ending = toFirst ? to : from;
        Cursor& going = toFirst ? from : to;
        going.at = ending.end + going.step;
        ending.at = ending.end + ending.step;
        continue;
      }
      const bool takeTo = !to.done() && (from.done() || (to.step > 0 ? to.at < from.at : to.at > from.at));
      Cursor& c = takeTo ? to : from;
      const Word index = static_cast<Word>(c.at);
      c.at += c.step;
      const int status = work.SetChecked(static_cast<unsigned>(index), takeTo, nullptr);
      if (status != VX_OK) return status;
      if (work.m_pMask) {
        fill(work, index);
        return VX_OK;
      }
    }
    return VX_OK;
  }
};

const CVxRangeMask* CVxRangeMask::FULL_MASK = nullptr;

const unsigned char CVxRangeMask::s_pOnes[256] = {
#define VX_ONES2(n) n, n + 1, n + 1, n + 2
#define VX_ONES4(n) VX_ONES2(n), VX_ONES2(n + 1), VX_ONES2(n + 1), VX_ONES2(n + 2)
#define VX_ONES6(n) VX_ONES4(n), VX_ONES4(n + 1), VX_ONES4(n + 1), VX_ONES4(n + 2)
    VX_ONES6(0), VX_ONES6(1), VX_ONES6(1), VX_ONES6(2)
#undef VX_ONES6
#undef VX_ONES4
#undef VX_ONES2
};
const unsigned char CVxRangeMask::s_pMaskLeft[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
const unsigned char CVxRangeMask::s_pMaskRight[8] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};

// --- construction --------------------------------------------------------------

CVxRangeMask::CVxRangeMask() = default;

CVxRangeMask::CVxRangeMask(unsigned size, unsigned a, unsigned b, unsigned step) : m_uiSize(size) {
  if (SetRange(a, b, step) != VX_OK)
    VX_REPORT(u"step != 0 && max(a, b) < 0xFFFFFFFF", u"CVxRangeMask: no such progression; the set is empty");
}

CVxRangeMask::CVxRangeMask(unsigned __int64 bits) {
  if (SetMask(bits) != VX_OK) reportNoMemory(__LINE__);
}

CVxRangeMask::CVxRangeMask(const CVxByteArray& bytes) {
  const int result = SetMask(bytes);
  if (result == VX_E_OUTOFMEMORY) reportNoMemory(__LINE__);
}

CVxRangeMask::CVxRangeMask(const CVxRangeMask& other) {
  if (CopyFrom(other) != VX_OK) reportNoMemory(__LINE__);
}

CVxRangeMask& CVxRangeMask::operator=(const CVxRangeMask& other) {
  if (this != &other && CopyFrom(other) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask::~CVxRangeMask() { FreeWords(); }

int CVxRangeMask::CopyFrom(const CVxRangeMask& other) {
  Word* words = nullptr;
  if (other.m_pMask) {
    const Word count = wordsFor(other.m_uiSize);
    // Reuse the own words when they have the size.
    if (m_pMask && wordsFor(m_uiSize) == count) {
      words = m_pMask;
    } else {
      words = allocWords(count, false);
      if (!words) return VX_E_OUTOFMEMORY;
    }
    std::memcpy(words, other.m_pMask, count * sizeof(Word));
  }
  if (words != m_pMask) FreeWords();
  m_pMask = words;
  m_uiSize = other.m_uiSize;
  m_uiFirst = other.m_uiFirst;
  m_uiSpan = other.m_uiSpan;
  m_uiStep = other.m_uiStep;
  return VX_OK;
}

void CVxRangeMask::Swap(CVxRangeMask& other) noexcept {
  std::swap(m_uiSize, other.m_uiSize);
  std::swap(m_uiFirst, other.m_uiFirst);
  std::swap(m_uiSpan, other.m_uiSpan);
  std::swap(m_uiStep, other.m_uiStep);
  std::swap(m_pMask, other.m_pMask);
}

void CVxRangeMask::FreeWords() const { CVxAlloc::FreeAndSetNull(m_pMask); }

void CVxRangeMask::MakeEmpty() {
  FreeWords();
  m_uiFirst = m_uiSpan = m_uiStep = 0;
}

int CVxRangeMask::AdoptWords(unsigned size, unsigned __int64* words) {
  FreeWords();
  m_pMask = words;
  m_uiSize = size;
  if (!words) {
    m_uiFirst = m_uiSpan = m_uiStep = 0;
    return VX_OK;
  }
  RecomputeSpan();
  return VX_OK;
}

void CVxRangeMask::RecomputeSpan() {
  const Word first = m_uiSize ? nextSetBit(m_pMask, m_uiSize, 0) : 0;
  if (first >= m_uiSize) {
    m_uiFirst = m_uiSpan = m_uiStep = 0;
    return;
  }
  const Word last = prevSetBit(m_pMask, Word{m_uiSize} - 1);
  m_uiFirst = static_cast<unsigned>(first);
  m_uiSpan = static_cast<unsigned>(last - first + 1);
  // The step has no meaning here; it is only kept valid for a progression.
  if (m_uiStep == 0) m_uiStep = 1;
}

// --- queries ---------------------------------------------------------------------

bool CVxRangeMask::Get(unsigned index) const {
  if (index >= m_uiSize) return false;
  if (m_pMask) return testBit(m_pMask, index);
  if (m_uiSpan == 0 || index < m_uiFirst) return false;
  const Word offset = index - m_uiFirst;
  return offset < m_uiSpan && offset % m_uiStep == 0;
}

int CVxRangeMask::GetFirst(unsigned* first) const { return GetRange(first, nullptr, nullptr); }
int CVxRangeMask::GetLast(unsigned* last) const { return GetRange(nullptr, last, nullptr); }

int CVxRangeMask::GetRange(unsigned* first, unsigned* last, unsigned* step) const {
  if (m_uiSpan == 0) return VX_E_NOTFOUND;
  if (first) *first = m_uiFirst;
  if (last) *last = m_uiFirst + m_uiSpan - 1;
  if (step) *step = m_uiStep;
  return VX_OK;
}

unsigned __int64 CVxRangeMask::CountUpTo(unsigned __int64 index) const {
  if (m_uiSpan == 0 || index < m_uiFirst) return 0;
  index = std::min<Word>(index, Word{m_uiSize} - 1);
  if (m_pMask) return countBits(m_pMask, 0, index + 1);
  return std::min<Word>(index - m_uiFirst, m_uiSpan - 1) / m_uiStep + 1;
}

unsigned __int64 CVxRangeMask::MemberCount() const { return m_uiSize ? CountUpTo(Word{m_uiSize} - 1) : 0; }

int CVxRangeMask::GetCount(int index) const {
  if (m_uiSize == 0) return 0;
  const Word upTo = index < 0 || static_cast<Word>(index) >= m_uiSize ? Word{m_uiSize} - 1 : static_cast<Word>(index);
  return static_cast<int>(std::min<Word>(CountUpTo(upTo), 0x7FFFFFFF));
}

int CVxRangeMask::GetCount(int index) { return static_cast<const CVxRangeMask&>(*this).GetCount(index); }

bool CVxRangeMask::IsReset() const { return m_uiSpan == 0; }

bool CVxRangeMask::IsReset(unsigned index) const {
  if (index == 0 || index >= m_uiSize) return IsReset();
  return m_uiSpan == 0 || m_uiFirst > index;
}

bool CVxRangeMask::IsSet() const { return MemberCount() == m_uiSize; }

bool CVxRangeMask::IsSet(unsigned index) const {
  if (index == 0 || index == m_uiSize) return IsSet();
  if (index > m_uiSize) return false;
  return CountUpTo(index) == Word{index} + 1;
}

bool CVxRangeMask::IsMaskFull(const unsigned __int64* words, unsigned bits) {
  if (bits == 0) return true;
  if (!words) return false;
  return countBits(words, 0, bits) == bits;
}

bool CVxRangeMask::IsMaskNull(const unsigned __int64* words, unsigned bits) {
  if (bits == 0 || !words) return true;
  return countBits(words, 0, bits) == 0;
}

bool CVxRangeMask::operator==(const CVxRangeMask& other) const {
  if (m_uiSize != other.m_uiSize || m_uiFirst != other.m_uiFirst || m_uiSpan != other.m_uiSpan) return false;
  if (m_uiSpan == 0) return true;
  if (m_pMask && other.m_pMask) return std::memcmp(m_pMask, other.m_pMask, wordsFor(m_uiSize) * sizeof(Word)) == 0;
  if (!m_pMask && !other.m_pMask && m_uiStep == other.m_uiStep) return true;
  // Same span: equal when the member counts agree and one's members are all the other's.
  if (MemberCount() != other.MemberCount()) return false;
  const CVxRangeMask& walk = m_pMask ? other : *this;
  const CVxRangeMask& look = m_pMask ? *this : other;
  bool equal = true;
  Internal::forEachMember(walk, [&](Word i) { return equal = look.Get(static_cast<unsigned>(i)); });
  return equal;
}

CVxStringW CVxRangeMask::GetComponentsMask() const {
  std::u16string text(m_uiSize, u'0');
  GetMask(text.data());
  return CVxStringW(std::move(text));
}

int CVxRangeMask::GetMask(vxwchar* text) const {
  if (!text && m_uiSize) return VX_E_BADARG;
  Internal::forEachIndex(*this, [text](Word i, bool on) { text[i] = on ? u'1' : u'0'; });
  return VX_OK;
}

int CVxRangeMask::GetMask(double* values) const {
  if (!values && m_uiSize) return VX_E_BADARG;
  Internal::forEachIndex(*this, [values](Word i, bool on) { values[i] = on ? 1.0 : 0.0; });
  return VX_OK;
}

int CVxRangeMask::GetMask(CVxByteArray& bytes) const {
  const int grown = bytes.SetData(nullptr, m_uiSize);
  if (grown != VX_OK) return grown;
  bytes.SetSize(m_uiSize);
  auto* out = static_cast<unsigned char*>(bytes.GetData(0));
  Internal::forEachIndex(*this, [out](Word i, bool on) { out[i] = on; });
  return VX_OK;
}

const unsigned __int64* CVxRangeMask::GetMask() const {
  if (this == FULL_MASK) return kFullMaskWords;
  if (ConvertToMask() != VX_OK) reportNoMemory(__LINE__);
  return m_pMask;
}

int CVxRangeMask::ConvertToMask() const {
  if (m_pMask || m_uiSize == 0) return VX_OK;
  Word* words = allocWords(wordsFor(m_uiSize), false);
  if (!words) return VX_E_OUTOFMEMORY;
  ProgressionWords(m_uiFirst, m_uiSpan, m_uiStep, 0).fill(words, wordsFor(m_uiSize));
  m_pMask = words;
  return VX_OK;
}

int CVxRangeMask::ConvertMaskToRange() {
  if (!m_pMask) return VX_E_NOTFOUND;
  if (m_uiSpan <= 1) {
    FreeWords();
    m_uiStep = m_uiSpan ? 1 : 0;
    if (!m_uiSpan) m_uiFirst = 0;
    return VX_OK;
  }
  const Word first = m_uiFirst, last = first + m_uiSpan - 1;
  const Word second = nextSetBit(m_pMask, m_uiSize, first + 1);
  const Word gap = second - first;
  bool progression = true;
  if (gap == 1) {
    progression = allSet(m_pMask, first, m_uiSpan);
  } else {
    for (Word previous = second; previous < last;) {
      const Word next = nextSetBit(m_pMask, m_uiSize, previous + 1);
      if (next - previous != gap) {
        progression = false;
        break;
      }
      previous = next;
    }
  }
  m_uiStep = static_cast<unsigned>(gap);
  if (!progression) return VX_E_NOTFOUND;
  FreeWords();
  return VX_OK;
}

// --- single indices ----------------------------------------------------------------

void CVxRangeMask::SetInMask(unsigned index, bool member) {
  const Word i = index;
  if (member) {
    setBit(m_pMask, i);
    if (m_uiSpan == 0) {
      m_uiFirst = index;
      m_uiSpan = 1;
      if (m_uiStep == 0) m_uiStep = 1;
    } else if (i < m_uiFirst) {
      m_uiSpan = static_cast<unsigned>(Word{m_uiFirst} + m_uiSpan - 1 - i + 1);
      m_uiFirst = index;
    } else if (i > Word{m_uiFirst} + m_uiSpan - 1) {
      m_uiSpan = static_cast<unsigned>(i - m_uiFirst + 1);
    }
    return;
  }
  clearBit(m_pMask, i);
  if (i == m_uiFirst) {
    if (m_uiSpan <= 1) {
      m_uiFirst = m_uiSpan = m_uiStep = 0;
      return;
    }
    const Word next = nextSetBit(m_pMask, m_uiSize, i + 1);  // the span's last member stays
    m_uiSpan -= static_cast<unsigned>(next - m_uiFirst);
    m_uiFirst = static_cast<unsigned>(next);
  } else if (i == Word{m_uiFirst} + m_uiSpan - 1) {
    const Word previous = prevSetBit(m_pMask, i);  // the first member stays
    m_uiSpan = static_cast<unsigned>(previous - m_uiFirst + 1);
  }
}

int CVxRangeMask::SetInProgression(unsigned index, bool member) {
  Word first = m_uiFirst, count = m_uiSpan, step = m_uiStep;
  const Word i = index;
  bool done = false;
  if (member) {
    if (count != 0 && i < first) {  // add below
      if (count == 1) step = first - i;
      if (i + step == first) {
        first = i;
        count += step;
        done = true;
      }
    } else if (count == 0 || i >= first + count) {  // add above
      if (count == 0) {
        first = i;
        count = 1;
        step = 1;
        done = true;
      } else {
        if (count == 1) step = i - first;
        if (i == first + count - 1 + step) {
          count += step;
          done = true;
        }
      }
    } else if (i == first + step / 2 && i == first + (count - step / 2) - 1) {  // the midpoint of two
      step /= 2;
      done = true;
    }
  } else if (count == 1) {  // the only member
    first = count = step = 0;
    done = true;
  } else if (i == first + step && i == first + count - step - 1) {  // the middle of three
    step *= 2;
    done = true;
  } else if (i == first) {
    first += step;
    count -= step;
    done = true;
  } else if (i == first + count - 1) {
    count -= step;
    done = true;
  }
  if (done) {
    m_uiFirst = static_cast<unsigned>(first);
    m_uiSpan = static_cast<unsigned>(count);
    m_uiStep = static_cast<unsigned>(step);
    return VX_OK;
  }
  const int converted = ConvertToMask();
  if (converted != VX_OK) return converted;
  SetInMask(index, member);
  return VX_OK;
}

int CVxRangeMask::SetChecked(unsigned index, bool member, bool* previous) {
  if (previous) *previous = false;
  if (index >= kNoIndex) return VX_E_BADARG;
  const unsigned oldSize = m_uiSize;
  if (index >= m_uiSize) {
    const int grown = Resize(index + 1);
    if (grown != VX_OK) return grown;
  }
  const bool was = Get(index);
  if (previous) *previous = was;
  if (was == member) return VX_OK;
  if (m_pMask) {
    SetInMask(index, member);
    return VX_OK;
  }
  const int result = SetInProgression(index, member);
  // Growing a progression allocated nothing: undoing it cannot fail.
  if (result != VX_OK) m_uiSize = oldSize;
  return result;
}

bool CVxRangeMask::Set(unsigned index, bool member) {
  bool previous = false;
  const int result = SetChecked(index, member, &previous);
  if (result == VX_E_BADARG)
    VX_REPORT(u"index < 0xFFFFFFFF", u"CVxRangeMask::Set: index out of range; the set is unchanged");
  else if (result != VX_OK)
    reportNoMemory(__LINE__);
  return previous;
}

bool CVxRangeMask::Toggle(unsigned index) { return Set(index, !Get(index)); }

// --- whole-set changes ---------------------------------------------------------------

int CVxRangeMask::Set() {
  FreeWords();
  m_uiFirst = 0;
  m_uiSpan = m_uiSize;
  m_uiStep = m_uiSize ? 1 : 0;
  return VX_OK;
}

int CVxRangeMask::Reset() {
  MakeEmpty();
  return VX_OK;
}

int CVxRangeMask::Resize(unsigned size) {
  if (m_pMask) {
    const Word oldWords = wordsFor(m_uiSize), newWords = wordsFor(size);
    if (newWords != oldWords) {
      if (newWords == 0) {
        FreeWords();
      } else {
        void* grown = CVxAlloc::ReAlloc(m_pMask, newWords * sizeof(Word), CVxAlloc::kZeroFill, kAlignment);
        if (!grown) return VX_E_OUTOFMEMORY;
        m_pMask = static_cast<Word*>(grown);
      }
    }
  }
  m_uiSize = size;
  if (m_uiFirst >= size) {
    MakeEmpty();
  } else if (Word{m_uiFirst} + m_uiSpan > size) {
    if (!m_pMask) {
      m_uiSpan = (size - 1 - m_uiFirst) / m_uiStep * m_uiStep + 1;
    } else {
      m_pMask[(size - 1) >> 6] &= lastWordMask(size);
      m_uiSpan = static_cast<unsigned>(prevSetBit(m_pMask, size - 1) - m_uiFirst + 1);
    }
  }
  return VX_OK;
}

int CVxRangeMask::SetSize(unsigned size) { return Resize(size); }

int CVxRangeMask::SetRange(unsigned a, unsigned b, unsigned step) {
  if (step == 0) return VX_E_BADARG;
  const Word first = std::min(a, b);
  const Word count = (Word{std::max(a, b)} - first) / step * step + 1;
  if (first + count > kNoIndex) return VX_E_BADARG;
  FreeWords();
  m_uiFirst = static_cast<unsigned>(first);
  m_uiSpan = static_cast<unsigned>(count);
  m_uiStep = step;
  if (m_uiSize < first + count) m_uiSize = static_cast<unsigned>(first + count);
  return VX_OK;
}

int CVxRangeMask::SetMask(unsigned bits, const unsigned __int64* words) {
  if (!words) return Reset();
  const Word count = wordsFor(bits);
  Word* copy = allocWords(count);
  if (count && !copy) return VX_E_OUTOFMEMORY;
  if (count) {
    std::memcpy(copy, words, count * sizeof(Word));
    copy[count - 1] &= lastWordMask(bits);
  }
  return AdoptWords(bits, copy);
}

int CVxRangeMask::SetMask(unsigned __int64 bits) { return SetMask(64, &bits); }

int CVxRangeMask::SetMask(const vxwchar* text) {
  if (!text) return VX_E_NOTFOUND;
  const std::size_t length = std::char_traits<vxwchar>::length(text);
  if (length >= kNoIndex) return VX_E_BADARG;
  CVxRangeMask work;
  if (work.CopyFrom(*this) != VX_OK || work.Resize(static_cast<unsigned>(length)) != VX_OK) return VX_E_OUTOFMEMORY;
  for (std::size_t i = 0; i < length; ++i)
    if (work.SetChecked(static_cast<unsigned>(i), text[i] == u'1', nullptr) != VX_OK) return VX_E_OUTOFMEMORY;
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::SetMask(const CVxByteArray& bytes) {
  const std::size_t n = bytes.GetSize();
  if (n > kNoIndex) return VX_E_BADARG;
  const auto* data = static_cast<const unsigned char*>(bytes.GetData());
  if (n == 0 || !data) return AdoptWords(0, nullptr);
  Word* words = allocWords(wordsFor(n));
  if (!words) return VX_E_OUTOFMEMORY;
  for (std::size_t i = 0; i < n; ++i)
    if (data[i]) setBit(words, i);
  return AdoptWords(static_cast<unsigned>(n), words);
}

// --- set operations ------------------------------------------------------------------

int CVxRangeMask::Combine(const CVxRangeMask& other, SetOp op) {
  return Internal::withOp(op, [&](auto combined) { return Internal::combineSets(*this, other, op, combined); });
}

template <class Op>
int CVxRangeMask::Internal::combineSets(CVxRangeMask& self, const CVxRangeMask& other, SetOp op, Op combined) {
  const unsigned size =
      op == SetOp::And ? std::min(self.m_uiSize, other.m_uiSize) : std::max(self.m_uiSize, other.m_uiSize);
  if (op == SetOp::Or && other.m_uiSpan == 0) return self.Resize(size);
  if (self.m_pMask && other.m_pMask) {
    // In place: after the resize nothing below can fail. The other's words
    // beyond its size are none, and this one's above the other's stay.
    if (self.Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
    if (self.m_pMask) {
      Word* words = self.m_pMask;
      const Word* others = other.m_pMask;
      for (Word k = 0, count = wordsFor(std::min(size, other.m_uiSize)); k < count; ++k)
        words[k] = combined(words[k], others[k]);
      self.RecomputeSpan();
      self.ConvertMaskToRange();
    }
    return VX_OK;
  }
  CVxRangeMask work;
  if (work.CopyFrom(self) != VX_OK || work.Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
  const bool ranges = !work.m_pMask && !other.m_pMask && work.m_uiStep == 1 && other.m_uiStep == 1;
  const Word thisLast = Word{work.m_uiFirst} + work.m_uiSpan - 1;
  const Word otherLast = Word{other.m_uiFirst} + other.m_uiSpan - 1;
  if (op == SetOp::And && ranges &&
      (work.m_uiSpan == 0 || other.m_uiSpan == 0 || thisLast < other.m_uiFirst || otherLast < work.m_uiFirst)) {
    work.Reset();  // two ranges that do not overlap
  } else if (op == SetOp::Or && ranges && work.m_uiSpan != 0 && work.m_uiFirst >= other.m_uiFirst &&
             otherLast >= thisLast) {
    work.m_uiFirst = other.m_uiFirst;  // the other's range covers this one
    work.m_uiSpan = other.m_uiSpan;
    work.m_uiStep = other.m_uiStep;
  } else if (op == SetOp::Or && ranges && work.m_uiSpan != 0 && work.m_uiFirst < other.m_uiFirst &&
             thisLast >= otherLast) {
    // Already covered.
  } else if (work.m_pMask) {
    withWords(other, 0, [&](auto& source) { combine(work, 0, work.m_uiSize, source, combined); });
  } else {
    Word single = 0;
    const int byWords = wordwise(work, &other, combined, &single);
    if (byWords == VX_E_OUTOFMEMORY) return byWords;
    if (byWords == VX_E_NOTFOUND) {
      // One member: the step the transitions leave depends on their path. For
      // |= and ^= the other's members are set or flipped, index by index
      // while a progression.
      if (op == SetOp::And) {
        // The members below the one that stays leave first, each the
        // progression's first at its turn: the front moves up to it. Of
        // those above, one more leaves as the last (the step stays), two
        // leave as the middle of three and then the last (the step doubles),
        // and with more the first of them is an inner member: the set turns
        // into words, and the return to a progression gives step 1.
        const Word step = work.m_uiStep, above = (Word{work.m_uiFirst} + work.m_uiSpan - 1 - single) / step;
        work.m_uiFirst = static_cast<unsigned>(single);
        work.m_uiSpan = 1;
        work.m_uiStep = static_cast<unsigned>(above <= 1 ? step : above == 2 ? 2 * step : 1);
        self.Swap(work);
        return VX_OK;
      }
      const int status = changeThenCombine(
          work, other, other,
          [&](unsigned i) {
            const bool wanted = op == SetOp::Or || !work.Get(i);
            return work.Get(i) == wanted ? VX_OK : work.SetChecked(i, wanted, nullptr);
          },
          combined);
      if (status != VX_OK) return status;
    }
  }
  work.ConvertMaskToRange();
  self.Swap(work);
  return VX_OK;
}

int CVxRangeMask::Invert() {
  const auto flip = [](Word old, Word) { return ~old; };
  if (m_pMask) {
    // Nothing below allocates.
    Internal::combine(*this, 0, m_uiSize, Internal::NoSource{}, flip);
    ConvertMaskToRange();
    return VX_OK;
  }
  CVxRangeMask work(*this);  // a progression: nothing to allocate
  Word single = 0;
  const int byWords = Internal::wordwise(work, nullptr, flip, &single);
  if (byWords == VX_E_OUTOFMEMORY) return byWords;
  if (byWords == VX_E_NOTFOUND) {
    // One member: the set held every index but that one. Walking the indices,
    // the transitions take the set's members away from its front (or turn it
    // into words, whose return to a progression gives step 1) and add the
    // remaining index with step 1 — except for 1, 2 of three indices: 0 is
    // added below, 1 leaves as the middle of 0, 1, 2 (the step doubles) and 2
    // as the last, which leaves 0 with step 2.
    const bool middleOfThree = m_uiSize == 3 && m_uiFirst == 1 && m_uiSpan == 2;
    work.m_uiFirst = static_cast<unsigned>(single);
    work.m_uiSpan = 1;
    work.m_uiStep = middleOfThree ? 2 : 1;
  }
  work.ConvertMaskToRange();
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::ShiftRight(unsigned shift) {
  if (m_uiSize == 0 || shift == 0) return VX_OK;
  const Word size = m_uiSize;
  if (m_pMask) {
    // Word by word: each index takes the bit `shift` above it (read before it is written).
    shiftWordsDown(m_pMask, wordsFor(size), shift);
    RecomputeSpan();
    return VX_OK;
  }
  if (m_uiSpan == 0) return VX_OK;
  // A progression P; the result is the progression Q of its members at or
  // above the shift, moved down. The transitions run, in ascending order, at
  // the members of P that Q lacks and those of Q that P lacks.
  const __int64 first = m_uiFirst, last = first + m_uiSpan - 1, step = m_uiStep, n = shift;
  const __int64 kept = first >= n ? first : first + (n - first + step - 1) / step * step;
  if (kept > last) {
    // Every member leaves from the front: the transitions keep the progression down to the empty set.
    MakeEmpty();
    return VX_OK;
  }
  CVxRangeMask work(*this);
  const Internal::Cursor from{first, last, step}, to{kept - n, last - n, step};
  const int status = Internal::runChanges(work, from, to, [&](CVxRangeMask& m, Word index) {
    // The indices above take Q's members.
    ProgressionWords moved(Word(kept - n), Word(last - kept + 1), Word(step), (index + 1) >> 6);
    Internal::combine(m, index + 1, size, moved, [](Word, Word source) { return source; });
  });
  if (status != VX_OK) return status;
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::ShiftLeft(unsigned shift) {
  if (shift == 0) return VX_OK;
  const Word size = Word{m_uiSize} + shift;
  if (size > kNoIndex) return VX_E_BADARG;
  if (m_pMask) {
    if (Resize(static_cast<unsigned>(size)) != VX_OK) return VX_E_OUTOFMEMORY;
    // In place, from the top: word k reads only words at or below it.
    shiftWordsUp(m_pMask, wordsFor(size), shift);
    RecomputeSpan();
    return VX_OK;
  }
  CVxRangeMask work(*this);
  if (work.Resize(static_cast<unsigned>(size)) != VX_OK) return VX_E_OUTOFMEMORY;
  if (m_uiSpan != 0) {
    // The progression P and the result Q = P moved up, in descending order.
    const __int64 first = m_uiFirst, last = first + m_uiSpan - 1, step = m_uiStep, n = shift;
    const Internal::Cursor from{last, first, -step}, to{last + n, first + n, -step};
    const int status = Internal::runChanges(work, from, to, [&](CVxRangeMask& m, Word index) {
      // The indices below take Q's members.
      Internal::combine(m, 0, index, ProgressionWords(Word(first + n), Word(last - first + 1), Word(step), 0),
                        [](Word, Word source) { return source; });
    });
    if (status != VX_OK) return status;
  }
  Swap(work);
  return VX_OK;
}

CVxRangeMask& CVxRangeMask::operator&=(const CVxRangeMask& other) {
  if (Combine(other, SetOp::And) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask& CVxRangeMask::operator|=(const CVxRangeMask& other) {
  if (Combine(other, SetOp::Or) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask& CVxRangeMask::operator^=(const CVxRangeMask& other) {
  if (Combine(other, SetOp::Xor) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask& CVxRangeMask::operator>>=(unsigned shift) {
  if (ShiftRight(shift) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask& CVxRangeMask::operator<<=(unsigned shift) {
  const int status = ShiftLeft(shift);
  if (status == VX_E_BADARG) {
    VX_TRACE(u"CVxRangeMask: a left shift by %u would pass index 0xFFFFFFFE; the set is unchanged", shift);
  } else if (status != VX_OK) {
    reportNoMemory(__LINE__);
  }
  return *this;
}

CVxRangeMask CVxRangeMask::operator&(const CVxRangeMask& other) const { return CVxRangeMask(*this) &= other; }
CVxRangeMask CVxRangeMask::operator|(const CVxRangeMask& other) const { return CVxRangeMask(*this) |= other; }
CVxRangeMask CVxRangeMask::operator^(const CVxRangeMask& other) const { return CVxRangeMask(*this) ^= other; }
CVxRangeMask CVxRangeMask::operator<<(unsigned shift) const { return CVxRangeMask(*this) <<= shift; }
CVxRangeMask CVxRangeMask::operator>>(unsigned shift) const { return CVxRangeMask(*this) >>= shift; }

CVxRangeMask CVxRangeMask::operator~() const {
  CVxRangeMask copy(*this);
  if (copy.Invert() != VX_OK) reportNoMemory(__LINE__);
  return copy;
}

// --- lite form -------------------------------------------------------------------------

int CVxRangeMask::SaveToLiteVariant(CVxLiteVariantW& writer) const {
  if (m_uiSize > kMaxStoredSize) {
    VX_TRACE(u"CVxRangeMask: a set of %u indices is larger than the stored form takes (%u); nothing is written",
             m_uiSize, kMaxStoredSize);
    return VX_E_NOTFOUND;
  }
  int status = writer.Set(m_uiSize, u"Si");
  if (status == VX_OK) status = writer.Set(m_uiFirst, u"St");
  if (status == VX_OK) status = writer.Set(m_uiSpan, u"Co");
  if (status == VX_OK) status = writer.Set(m_uiStep, u"Sp");
  if (status == VX_OK && m_pMask) {
    const std::size_t bytes = wordsFor(m_uiSize) * sizeof(Word);
    status = writer.Set(static_cast<const void*>(m_pMask), bytes, u"Ma");
  }
  return status;
}

int CVxRangeMask::LoadFromLiteVariant(CVxLiteVariantR& reader) {
  // Read in the order written: at the top level the reader compares names
  // with the record at its cursor.
  const unsigned size = reader.Get(u"Si", 0u);
  const unsigned first = reader.Get(u"St", 0u);
  const unsigned count = reader.Get(u"Co", 0u);
  const unsigned step = reader.Get(u"Sp", 1u);
  CVxByteArray stored;
  const int hasMask = reader.Get(u"Ma", stored);
  if (hasMask == VX_E_OUTOFMEMORY) return VX_E_OUTOFMEMORY;

  if (size > kMaxStoredSize) return VX_E_NOTFOUND;
  CVxRangeMask loaded;
  loaded.m_uiSize = size;
  if (count == 0) {
    // The empty set of that size.
  } else if (hasMask == VX_OK) {
    const Word words = wordsFor(size);
    Word* bits = allocWords(words);
    if (words && !bits) return VX_E_OUTOFMEMORY;
    // Bytes beyond the stored array count as 0; an odd byte count is copied bytewise.
    if (bits) {
      const Word copied = std::min<Word>(stored.GetSize(), words * sizeof(Word));
      if (copied) std::memcpy(bits, stored.GetData(), copied);
      bits[words - 1] &= lastWordMask(size);
    }
    loaded.AdoptWords(size, bits);
  } else {
    if (step == 0) return VX_E_NOTFOUND;
    const Word span = Word{count - 1} / step * step + 1;
    if (first + span > kMaxStoredSize) return VX_E_NOTFOUND;
    loaded.m_uiFirst = first;
    loaded.m_uiSpan = static_cast<unsigned>(span);
    loaded.m_uiStep = step;
    if (loaded.m_uiSize < first + span) loaded.m_uiSize = static_cast<unsigned>(first + span);
  }
  Swap(loaded);
  return VX_OK;
}
