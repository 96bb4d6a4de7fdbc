// CVxRangeMask.cpp - index sets as progressions or 64-bit word masks.
//
// The single-index transitions decide the form a set takes, so every
// operation that the rules describe index by index runs those transitions for
// real while the set is a progression. Once a set is in the mask form, every
// further single-index change only sets or clears its bit and keeps the span,
// so the rest of such a loop is done word by word with the same result.
#include "qdr_system/types/CVxRangeMask.h"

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

namespace {

using Word = unsigned __int64;
using u64 = unsigned __int64;

constexpr std::size_t kAlignment = 16;
// size + 1 must stay a 32-bit size: the largest index is one below.
constexpr u64 kNoIndex = 0xFFFFFFFFu;

constexpr Word kAllOnes = ~Word{0};
// The words FULL_MASK hands out, so that it is never converted in place.
constexpr Word kFullMaskWords[3] = {kAllOnes, kAllOnes, 1};

u64 wordsFor(u64 bits) { return (bits + 63) / 64; }
// Bits 0 .. n - 1 of a word (n up to 64).
Word lowBits(u64 n) { return n >= 64 ? kAllOnes : (Word{1} << n) - 1; }
bool testBit(const Word* words, u64 i) { return (words[i >> 6] >> (i & 63)) & 1; }
void setBit(Word* words, u64 i) { words[i >> 6] |= Word{1} << (i & 63); }
void clearBit(Word* words, u64 i) { words[i >> 6] &= ~(Word{1} << (i & 63)); }

Word* allocWords(u64 count) {
  if (count == 0) return nullptr;
  return static_cast<Word*>(CVxAlloc::Alloc(CVxAlloc::kZeroFill, count * sizeof(Word), kAlignment));
}

void reportNoMemory(int line) {
  DiagOutputExW_hlp(__FILE__, line);  // the caller's line
  DiagOutputExW(u"CVxRangeMask: out of memory for the mask words; the set is unchanged");
}

// The lowest set bit at or above `from` below `size`; `size` when none.
u64 nextSetBit(const Word* words, u64 size, u64 from) {
  if (from >= size) return size;
  u64 k = from >> 6;
  Word w = words[k] & ~lowBits(from & 63);
  const u64 count = wordsFor(size);
  while (w == 0) {
    if (++k >= count) return size;
    w = words[k];
  }
  const u64 found = (k << 6) + static_cast<u64>(std::countr_zero(w));
  return found < size ? found : size;
}

// The highest set bit at or below `from`; kNoIndex + 1 (2^32) when none.
u64 prevSetBit(const Word* words, u64 from) {
  u64 k = from >> 6;
  Word w = words[k] & lowBits((from & 63) + 1);
  while (w == 0) {
    if (k == 0) return kNoIndex + 1;
    w = words[--k];
  }
  return (k << 6) + 63 - static_cast<u64>(std::countl_zero(w));
}

// Set bits in [from, from + n).
u64 countBits(const Word* words, u64 from, u64 n) {
  if (n == 0) return 0;
  const u64 end = from + n;
  u64 k = from >> 6;
  const u64 lastWord = (end - 1) >> 6;
  if (k == lastWord) return static_cast<u64>(std::popcount(words[k] & ~lowBits(from & 63) & lowBits(((end - 1) & 63) + 1)));
  u64 total = static_cast<u64>(std::popcount(words[k] & ~lowBits(from & 63)));
  for (++k; k < lastWord; ++k) total += static_cast<u64>(std::popcount(words[k]));
  return total + static_cast<u64>(std::popcount(words[lastWord] & lowBits(((end - 1) & 63) + 1)));
}

// Whether every bit in [from, from + n) is set; stops at the first clear one.
bool allSet(const Word* words, u64 from, u64 n) {
  if (n == 0) return true;
  const u64 end = from + n, lastWord = (end - 1) >> 6;
  for (u64 k = from >> 6; k <= lastWord; ++k) {
    Word want = kAllOnes;
    if (k == from >> 6) want &= ~lowBits(from & 63);
    if (k == lastWord) want &= lowBits(((end - 1) & 63) + 1);
    if ((words[k] & want) != want) return false;
  }
  return true;
}

// Moves the bits of `words` (count words) down by `shift` in place: bit i
// takes bit i + shift, zeros come in from the top.
void shiftWordsDown(Word* words, u64 count, u64 shift) {
  const u64 ks = std::min(shift >> 6, count), o = shift & 63, n = count - ks;
  if (n && o == 0) {
    std::memmove(words, words + ks, n * sizeof(Word));
  } else if (n) {
    for (u64 k = 0; k + 1 < n; ++k) words[k] = (words[k + ks] >> o) | (words[k + ks + 1] << (64 - o));
    words[n - 1] = words[count - 1] >> o;
  }
  std::memset(words + n, 0, ks * sizeof(Word));
}

// Moves the bits up by `shift` in place: bit i takes bit i - shift.
void shiftWordsUp(Word* words, u64 count, u64 shift) {
  const u64 ks = std::min(shift >> 6, count), o = shift & 63, n = count - ks;
  if (n && o == 0) {
    std::memmove(words + ks, words, n * sizeof(Word));
  } else if (n) {
    for (u64 k = count - 1; k > ks; --k) words[k] = (words[k - ks] << o) | (words[k - ks - 1] >> (64 - o));
    words[ks] = words[0] << o;
  }
  std::memset(words, 0, ks * sizeof(Word));
}

}  // namespace

// Helpers with access to the fields.
struct CVxRangeMask::Internal {
  // The members of `m` among the indices 64k .. 64k + 63, as one word.
  static Word wordOf(const CVxRangeMask& m, u64 k) {
    if (m.m_pMask) return k < wordsFor(m.m_uiSize) ? m.m_pMask[k] : 0;
    if (m.m_uiCount == 0) return 0;
    const u64 lo = k << 6, hi = lo + 64;
    const u64 first = m.m_uiFirst, last = first + m.m_uiCount - 1, step = m.m_uiStep;
    if (last < lo || first >= hi) return 0;
    if (step == 1) {
      const u64 a = std::max(first, lo) - lo, b = std::min(last, hi - 1) - lo;
      return lowBits(b + 1) & ~lowBits(a);
    }
    u64 p = first >= lo ? first : first + (lo - first + step - 1) / step * step;
    Word w = 0;
    for (; p <= last && p < hi; p += step) w |= Word{1} << (p - lo);
    return w;
  }

  // The members of `m` among the 64 indices from `start` (none below 0 when
  // `start` is negative), as one word.
  static Word bitsFrom(const CVxRangeMask& m, __int64 start) {
    if (start <= -64) return 0;
    if (start < 0) return wordOf(m, 0) << static_cast<unsigned>(-start);
    const u64 s = static_cast<u64>(start), k = s >> 6, o = s & 63;
    if (o == 0) return wordOf(m, k);
    return (wordOf(m, k) >> o) | (wordOf(m, k + 1) << (64 - o));
  }

  // Replaces the bits of the indices in [from, to) of a mask-form set by
  // op(k, old word) and restores the span.
  template <class Op>
  static void combine(CVxRangeMask& m, u64 from, u64 to, Op op) {
    to = std::min<u64>(to, m.m_uiSize);
    if (from < to) {
      for (u64 k = from >> 6, lastWord = (to - 1) >> 6; k <= lastWord; ++k) {
        Word keep = 0;
        if (k == from >> 6) keep |= lowBits(from & 63);
        if (k == lastWord) keep |= ~lowBits(((to - 1) & 63) + 1);
        m.m_pMask[k] = (m.m_pMask[k] & keep) | (op(k, m.m_pMask[k]) & ~keep);
      }
    }
    m.RecomputeSpan();
  }

  // The members of a set in ascending order: f(index) returns false to stop.
  template <class F>
  static void forEachMember(const CVxRangeMask& m, F f) {
    if (m.m_uiCount == 0) return;
    if (m.m_pMask) {
      for (u64 i = nextSetBit(m.m_pMask, m.m_uiSize, m.m_uiFirst); i < m.m_uiSize;
           i = nextSetBit(m.m_pMask, m.m_uiSize, i + 1))
        if (!f(i)) return;
      return;
    }
    const u64 end = u64{m.m_uiFirst} + m.m_uiCount;
    for (u64 i = m.m_uiFirst; i < end; i += m.m_uiStep)
      if (!f(i)) return;
  }

  // Walks the members of `walked` in ascending order, letting change(i) set
  // index i of the progression `work` (a status); once a change turns `work`
  // into a mask, the indices above i take op(k, old word) instead.
  template <class Change, class Op>
  static int changeThenCombine(CVxRangeMask& work, const CVxRangeMask& walked, Change change, Op op) {
    int status = VX_OK;
    forEachMember(walked, [&](u64 i) {
      status = change(static_cast<unsigned>(i));
      if (status != VX_OK) return false;
      if (!work.m_pMask) return true;
      combine(work, i + 1, work.m_uiSize, op);
      return false;
    });
    return status;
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
    DiagAssertW(u"step != 0 && max(a, b) < 0xFFFFFFFF", u"CVxRangeMask: no such progression; the set is empty",
                __FILE__, __LINE__);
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
    const u64 count = wordsFor(other.m_uiSize);
    // Reuse the own words when they have the size.
    if (m_pMask && wordsFor(m_uiSize) == count) {
      words = m_pMask;
    } else {
      words = allocWords(count);
      if (!words) return VX_E_OUTOFMEMORY;
    }
    std::memcpy(words, other.m_pMask, count * sizeof(Word));
  }
  if (words != m_pMask) FreeWords();
  m_pMask = words;
  m_uiSize = other.m_uiSize;
  m_uiFirst = other.m_uiFirst;
  m_uiCount = other.m_uiCount;
  m_uiStep = other.m_uiStep;
  return VX_OK;
}

void CVxRangeMask::Swap(CVxRangeMask& other) noexcept {
  std::swap(m_uiSize, other.m_uiSize);
  std::swap(m_uiFirst, other.m_uiFirst);
  std::swap(m_uiCount, other.m_uiCount);
  std::swap(m_uiStep, other.m_uiStep);
  std::swap(m_pMask, other.m_pMask);
}

void CVxRangeMask::FreeWords() const { CVxAlloc::FreeAndSetNull(m_pMask); }

void CVxRangeMask::MakeEmpty() {
  FreeWords();
  m_uiFirst = m_uiCount = m_uiStep = 0;
}

int CVxRangeMask::AdoptWords(unsigned size, unsigned __int64* words) {
  FreeWords();
  m_pMask = words;
  m_uiSize = size;
  if (!words) {
    m_uiFirst = m_uiCount = m_uiStep = 0;
    return VX_OK;
  }
  RecomputeSpan();
  return VX_OK;
}

void CVxRangeMask::RecomputeSpan() {
  const u64 first = m_uiSize ? nextSetBit(m_pMask, m_uiSize, 0) : 0;
  if (first >= m_uiSize) {
    m_uiFirst = m_uiCount = m_uiStep = 0;
    return;
  }
  const u64 last = prevSetBit(m_pMask, u64{m_uiSize} - 1);
  m_uiFirst = static_cast<unsigned>(first);
  m_uiCount = static_cast<unsigned>(last - first + 1);
  // The step has no meaning here; it is only kept valid for a progression.
  if (m_uiStep == 0) m_uiStep = 1;
}

// --- queries ---------------------------------------------------------------------

bool CVxRangeMask::Get(unsigned index) const {
  if (index >= m_uiSize) return false;
  if (m_pMask) return testBit(m_pMask, index);
  if (m_uiCount == 0 || index < m_uiFirst) return false;
  const u64 offset = index - m_uiFirst;
  return offset < m_uiCount && offset % m_uiStep == 0;
}

int CVxRangeMask::GetFirst(unsigned* first) const { return GetRange(first, nullptr, nullptr); }
int CVxRangeMask::GetLast(unsigned* last) const { return GetRange(nullptr, last, nullptr); }

int CVxRangeMask::GetRange(unsigned* first, unsigned* last, unsigned* step) const {
  if (m_uiCount == 0) return VX_E_NOTFOUND;
  if (first) *first = m_uiFirst;
  if (last) *last = m_uiFirst + m_uiCount - 1;
  if (step) *step = m_uiStep;
  return VX_OK;
}

unsigned __int64 CVxRangeMask::Sum(unsigned __int64 from, unsigned __int64 n) const {
  return m_pMask ? countBits(m_pMask, from, n) : 0;
}

unsigned __int64 CVxRangeMask::CountUpTo(unsigned __int64 index) const {
  if (m_uiCount == 0 || index < m_uiFirst) return 0;
  index = std::min<u64>(index, u64{m_uiSize} - 1);
  if (m_pMask) return Sum(0, index + 1);
  return std::min<u64>(index - m_uiFirst, m_uiCount - 1) / m_uiStep + 1;
}

unsigned __int64 CVxRangeMask::MemberCount() const { return m_uiSize ? CountUpTo(u64{m_uiSize} - 1) : 0; }

int CVxRangeMask::GetCount(int index) const {
  if (m_uiSize == 0) return 0;
  const u64 upTo = index < 0 || static_cast<u64>(index) >= m_uiSize ? u64{m_uiSize} - 1 : static_cast<u64>(index);
  return static_cast<int>(std::min<u64>(CountUpTo(upTo), 0x7FFFFFFF));
}

int CVxRangeMask::GetCount(int index) { return static_cast<const CVxRangeMask&>(*this).GetCount(index); }

bool CVxRangeMask::IsReset() const { return m_uiCount == 0; }

bool CVxRangeMask::IsReset(unsigned index) const {
  if (index == 0 || index >= m_uiSize) return IsReset();
  return m_uiCount == 0 || m_uiFirst > index;
}

bool CVxRangeMask::IsSet() const { return MemberCount() == m_uiSize; }

bool CVxRangeMask::IsSet(unsigned index) const {
  if (index == 0 || index == m_uiSize) return IsSet();
  if (index > m_uiSize) return false;
  return CountUpTo(index) == u64{index} + 1;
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
  if (m_uiSize != other.m_uiSize || m_uiFirst != other.m_uiFirst || m_uiCount != other.m_uiCount) return false;
  if (m_uiCount == 0) return true;
  if (m_pMask && other.m_pMask) return std::memcmp(m_pMask, other.m_pMask, wordsFor(m_uiSize) * sizeof(Word)) == 0;
  if (!m_pMask && !other.m_pMask && m_uiStep == other.m_uiStep) return true;
  // Same span: equal when the member counts agree and one's members are all the other's.
  if (MemberCount() != other.MemberCount()) return false;
  const CVxRangeMask& walk = m_pMask ? other : *this;
  const CVxRangeMask& look = m_pMask ? *this : other;
  bool equal = true;
  Internal::forEachMember(walk, [&](u64 i) { return equal = look.Get(static_cast<unsigned>(i)); });
  return equal;
}

CVxStringW CVxRangeMask::GetComponentsMask() const {
  std::u16string text(m_uiSize, u'0');
  GetMask(text.data());
  return CVxStringW(std::move(text));
}

int CVxRangeMask::GetMask(vxwchar* text) const {
  if (!text && m_uiSize) return VX_E_BADARG;
  for (u64 k = 0, count = wordsFor(m_uiSize); k < count; ++k) {
    const Word w = Internal::wordOf(*this, k);
    for (u64 i = k << 6, end = std::min<u64>(i + 64, m_uiSize); i < end; ++i) text[i] = (w >> (i & 63)) & 1 ? u'1' : u'0';
  }
  return VX_OK;
}

int CVxRangeMask::GetMask(double* values) const {
  if (!values && m_uiSize) return VX_E_BADARG;
  for (u64 k = 0, count = wordsFor(m_uiSize); k < count; ++k) {
    const Word w = Internal::wordOf(*this, k);
    for (u64 i = k << 6, end = std::min<u64>(i + 64, m_uiSize); i < end; ++i) values[i] = (w >> (i & 63)) & 1 ? 1.0 : 0.0;
  }
  return VX_OK;
}

int CVxRangeMask::GetMask(CVxByteArray& bytes) const {
  const int grown = bytes.SetData(nullptr, m_uiSize);
  if (grown != VX_OK) return grown;
  bytes.SetSize(m_uiSize);
  auto* out = static_cast<unsigned char*>(bytes.GetData(0));
  for (u64 k = 0, count = wordsFor(m_uiSize); k < count; ++k) {
    const Word w = Internal::wordOf(*this, k);
    for (u64 i = k << 6, end = std::min<u64>(i + 64, m_uiSize); i < end; ++i) out[i] = (w >> (i & 63)) & 1;
  }
  return VX_OK;
}

const unsigned __int64* CVxRangeMask::GetMask() const {
  if (this == FULL_MASK) return kFullMaskWords;
  if (ConvertToMask() != VX_OK) reportNoMemory(__LINE__);
  return m_pMask;
}

int CVxRangeMask::ConvertToMask() const {
  if (m_pMask || m_uiSize == 0) return VX_OK;
  Word* words = allocWords(wordsFor(m_uiSize));
  if (!words) return VX_E_OUTOFMEMORY;
  for (u64 k = 0, count = wordsFor(m_uiSize); k < count; ++k) words[k] = Internal::wordOf(*this, k);
  m_pMask = words;
  return VX_OK;
}

__int64 CVxRangeMask::FindFirst(__int64 start) const {
  if (!m_pMask) return VX_E_NOTFOUND;
  const u64 from = start < 0 ? 0 : static_cast<u64>(start);
  const u64 found = nextSetBit(m_pMask, m_uiSize, from);
  return found < m_uiSize ? static_cast<__int64>(found) : 0;
}

__int64 CVxRangeMask::FindLast(__int64 start) const {
  if (!m_pMask) return VX_E_NOTFOUND;
  if (m_uiSize == 0) return -1;
  const u64 from = start <= 0 || static_cast<u64>(start) >= m_uiSize ? u64{m_uiSize} - 1 : static_cast<u64>(start);
  const u64 found = prevSetBit(m_pMask, from);
  return found <= kNoIndex ? static_cast<__int64>(found) : -1;
}

int CVxRangeMask::ConvertMaskToRange() {
  if (!m_pMask) return VX_E_NOTFOUND;
  if (m_uiCount <= 1) {
    FreeWords();
    m_uiStep = m_uiCount ? 1 : 0;
    if (!m_uiCount) m_uiFirst = 0;
    return VX_OK;
  }
  const u64 first = m_uiFirst, last = first + m_uiCount - 1;
  const u64 second = nextSetBit(m_pMask, m_uiSize, first + 1);
  const u64 gap = second - first;
  bool progression = true;
  if (gap == 1) {
    progression = allSet(m_pMask, first, m_uiCount);
  } else {
    for (u64 previous = second; previous < last;) {
      const u64 next = nextSetBit(m_pMask, m_uiSize, previous + 1);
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
  const u64 i = index;
  if (member) {
    setBit(m_pMask, i);
    if (m_uiCount == 0) {
      m_uiFirst = index;
      m_uiCount = 1;
      if (m_uiStep == 0) m_uiStep = 1;
    } else if (i < m_uiFirst) {
      m_uiCount = static_cast<unsigned>(u64{m_uiFirst} + m_uiCount - 1 - i + 1);
      m_uiFirst = index;
    } else if (i > u64{m_uiFirst} + m_uiCount - 1) {
      m_uiCount = static_cast<unsigned>(i - m_uiFirst + 1);
    }
    return;
  }
  clearBit(m_pMask, i);
  if (i == m_uiFirst) {
    if (m_uiCount <= 1) {
      m_uiFirst = m_uiCount = m_uiStep = 0;
      return;
    }
    const u64 next = nextSetBit(m_pMask, m_uiSize, i + 1);  // the span's last member stays
    m_uiCount -= static_cast<unsigned>(next - m_uiFirst);
    m_uiFirst = static_cast<unsigned>(next);
  } else if (i == u64{m_uiFirst} + m_uiCount - 1) {
    const u64 previous = prevSetBit(m_pMask, i);  // the first member stays
    m_uiCount = static_cast<unsigned>(previous - m_uiFirst + 1);
  }
}

int CVxRangeMask::SetInProgression(unsigned index, bool member) {
  u64 first = m_uiFirst, count = m_uiCount, step = m_uiStep;
  const u64 i = index;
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
    m_uiCount = static_cast<unsigned>(count);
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
    DiagAssertW(u"index < 0xFFFFFFFF", u"CVxRangeMask::Set: index out of range; the set is unchanged", __FILE__,
                __LINE__);
  else if (result != VX_OK)
    reportNoMemory(__LINE__);
  return previous;
}

bool CVxRangeMask::Toggle(unsigned index) { return Set(index, !Get(index)); }

// --- whole-set changes ---------------------------------------------------------------

int CVxRangeMask::Set() {
  FreeWords();
  m_uiFirst = 0;
  m_uiCount = m_uiSize;
  m_uiStep = m_uiSize ? 1 : 0;
  return VX_OK;
}

int CVxRangeMask::Reset() {
  MakeEmpty();
  return VX_OK;
}

int CVxRangeMask::Resize(unsigned size) {
  if (m_pMask) {
    const u64 oldWords = wordsFor(m_uiSize), newWords = wordsFor(size);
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
  } else if (u64{m_uiFirst} + m_uiCount > size) {
    if (!m_pMask) {
      m_uiCount = (size - 1 - m_uiFirst) / m_uiStep * m_uiStep + 1;
    } else {
      m_pMask[(size - 1) >> 6] &= lowBits(((size - 1) & 63) + 1);
      m_uiCount = static_cast<unsigned>(prevSetBit(m_pMask, size - 1) - m_uiFirst + 1);
    }
  }
  return VX_OK;
}

int CVxRangeMask::SetSize(unsigned size) { return Resize(size); }

int CVxRangeMask::SetRange(unsigned a, unsigned b, unsigned step) {
  if (step == 0) return VX_E_BADARG;
  const u64 first = std::min(a, b);
  const u64 count = (u64{std::max(a, b)} - first) / step * step + 1;
  if (first + count > kNoIndex) return VX_E_BADARG;
  FreeWords();
  m_uiFirst = static_cast<unsigned>(first);
  m_uiCount = static_cast<unsigned>(count);
  m_uiStep = step;
  if (m_uiSize < first + count) m_uiSize = static_cast<unsigned>(first + count);
  return VX_OK;
}

int CVxRangeMask::SetMask(unsigned bits, const unsigned __int64* words) {
  if (!words) return Reset();
  const u64 count = wordsFor(bits);
  Word* copy = allocWords(count);
  if (count && !copy) return VX_E_OUTOFMEMORY;
  if (count) {
    std::memcpy(copy, words, count * sizeof(Word));
    copy[count - 1] &= lowBits(((u64{bits} - 1) & 63) + 1);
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

int CVxRangeMask::And(const CVxRangeMask& other) {
  const unsigned size = std::min(m_uiSize, other.m_uiSize);
  if (m_pMask && other.m_pMask) {
    // In place: after the resize nothing below can fail.
    if (Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
    if (m_pMask) {
      Word* words = m_pMask;
      const Word* others = other.m_pMask;
      for (u64 k = 0, count = wordsFor(size); k < count; ++k) words[k] &= others[k];
      RecomputeSpan();
      ConvertMaskToRange();
    }
    return VX_OK;
  }
  CVxRangeMask work;
  if (work.CopyFrom(*this) != VX_OK || work.Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
  if (!work.m_pMask && !other.m_pMask && work.m_uiStep == 1 && other.m_uiStep == 1 &&
      (work.m_uiCount == 0 || other.m_uiCount == 0 || u64{work.m_uiFirst} + work.m_uiCount <= other.m_uiFirst ||
       u64{other.m_uiFirst} + other.m_uiCount <= work.m_uiFirst)) {
    work.Reset();
  } else {
    const auto both = [&](u64 k, Word old) { return old & Internal::wordOf(other, k); };
    if (!work.m_pMask) {
      // Members the other lacks leave, index by index while a progression.
      const CVxRangeMask original(work);
      const int status = Internal::changeThenCombine(
          work, original, [&](unsigned i) { return other.Get(i) ? VX_OK : work.SetChecked(i, false, nullptr); }, both);
      if (status != VX_OK) return status;
    } else {
      Internal::combine(work, 0, work.m_uiSize, both);
    }
  }
  work.ConvertMaskToRange();
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::Or(const CVxRangeMask& other) {
  const unsigned size = std::max(m_uiSize, other.m_uiSize);
  if (other.m_uiCount == 0) return Resize(size);
  if (m_pMask && other.m_pMask) {
    if (Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
    Word* words = m_pMask;
    const Word* others = other.m_pMask;
    for (u64 k = 0, count = wordsFor(other.m_uiSize); k < count; ++k) words[k] |= others[k];
    RecomputeSpan();
    ConvertMaskToRange();
    return VX_OK;
  }
  CVxRangeMask work;
  if (work.CopyFrom(*this) != VX_OK || work.Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
  const u64 thisLast = u64{work.m_uiFirst} + work.m_uiCount - 1;
  const u64 otherLast = u64{other.m_uiFirst} + other.m_uiCount - 1;
  const auto either = [&](u64 k, Word old) { return old | Internal::wordOf(other, k); };
  if (!work.m_pMask && !other.m_pMask && work.m_uiStep == 1 && other.m_uiStep == 1 && work.m_uiCount != 0 &&
      work.m_uiFirst >= other.m_uiFirst && otherLast >= thisLast) {
    work.m_uiFirst = other.m_uiFirst;
    work.m_uiCount = other.m_uiCount;
    work.m_uiStep = other.m_uiStep;
  } else if (!work.m_pMask && !other.m_pMask && work.m_uiStep == 1 && other.m_uiStep == 1 && work.m_uiCount != 0 &&
             work.m_uiFirst < other.m_uiFirst && thisLast >= otherLast) {
    // Already covered.
  } else if (!work.m_pMask) {
    const int status = Internal::changeThenCombine(
        work, other, [&](unsigned i) { return work.Get(i) ? VX_OK : work.SetChecked(i, true, nullptr); }, either);
    if (status != VX_OK) return status;
  } else {
    Internal::combine(work, 0, work.m_uiSize, either);
  }
  work.ConvertMaskToRange();
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::Xor(const CVxRangeMask& other) {
  const unsigned size = std::max(m_uiSize, other.m_uiSize);
  if (m_pMask && other.m_pMask) {
    if (Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
    Word* words = m_pMask;
    const Word* others = other.m_pMask;
    for (u64 k = 0, count = wordsFor(other.m_uiSize); k < count; ++k) words[k] ^= others[k];
    RecomputeSpan();
    ConvertMaskToRange();
    return VX_OK;
  }
  CVxRangeMask work;
  if (work.CopyFrom(*this) != VX_OK || work.Resize(size) != VX_OK) return VX_E_OUTOFMEMORY;
  const auto flip = [&](u64 k, Word old) { return old ^ Internal::wordOf(other, k); };
  if (!work.m_pMask) {
    const int status = Internal::changeThenCombine(
        work, other, [&](unsigned i) { return work.SetChecked(i, !work.Get(i), nullptr); }, flip);
    if (status != VX_OK) return status;
  } else {
    Internal::combine(work, 0, work.m_uiSize, flip);
  }
  work.ConvertMaskToRange();
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::Invert() {
  if (m_pMask) {
    // Nothing below allocates.
    Internal::combine(*this, 0, m_uiSize, [](u64, Word old) { return ~old; });
    ConvertMaskToRange();
    return VX_OK;
  }
  CVxRangeMask work(*this);  // a progression: nothing to allocate
  for (u64 i = 0; i < m_uiSize; ++i) {
    const int status = work.SetChecked(static_cast<unsigned>(i), !work.Get(static_cast<unsigned>(i)), nullptr);
    if (status != VX_OK) return status;
    if (work.m_pMask) {
      Internal::combine(work, i + 1, work.m_uiSize, [](u64, Word old) { return ~old; });
      break;
    }
  }
  work.ConvertMaskToRange();
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::ShiftRight(unsigned shift) {
  if (m_uiSize == 0 || shift == 0) return VX_OK;
  const u64 size = m_uiSize;
  if (m_pMask) {
    // Word by word: each index takes the bit `shift` above it (read before it is written).
    shiftWordsDown(m_pMask, wordsFor(size), shift);
    RecomputeSpan();
    return VX_OK;
  }
  // A progression: the transitions run at the indices whose membership
  // changes, the members and the members moved down, in ascending order.
  const CVxRangeMask original(*this);
  CVxRangeMask work(*this);
  const u64 first = original.m_uiFirst, end = first + original.m_uiCount, step = original.m_uiCount ? original.m_uiStep : 1;
  u64 member = first;  // next original member to visit
  u64 moved = first >= shift ? first - shift : first + ((shift - first + step - 1) / step) * step - shift;
  while (original.m_uiCount != 0 && (member < end || moved + shift < end)) {
    const u64 j = std::min(member < end ? member : kNoIndex + 1, moved + shift < end ? moved : kNoIndex + 1);
    if (j == member) member += step;
    if (j == moved) moved += step;
    const bool target = j + shift < size && original.Get(static_cast<unsigned>(j + shift));
    const int status = work.SetChecked(static_cast<unsigned>(j), target, nullptr);
    if (status != VX_OK) return status;
    if (work.m_pMask) {
      Internal::combine(work, j + 1, size,
                        [&](u64 k, Word) { return Internal::bitsFrom(original, static_cast<__int64>((k << 6) + shift)); });
      break;
    }
  }
  Swap(work);
  return VX_OK;
}

int CVxRangeMask::ShiftLeft(unsigned shift) {
  if (shift == 0) return VX_OK;
  const u64 size = u64{m_uiSize} + shift;
  if (size > kNoIndex) return VX_E_BADARG;
  if (m_pMask) {
    if (Resize(static_cast<unsigned>(size)) != VX_OK) return VX_E_OUTOFMEMORY;
    // In place, from the top: word k reads only words at or below it.
    shiftWordsUp(m_pMask, wordsFor(size), shift);
    RecomputeSpan();
    return VX_OK;
  }
  const CVxRangeMask original(*this);
  CVxRangeMask work(*this);
  if (work.Resize(static_cast<unsigned>(size)) != VX_OK) return VX_E_OUTOFMEMORY;
  if (original.m_uiCount != 0) {
    // Descending over the members and the members moved up.
    const u64 step = original.m_uiStep;
    __int64 member = static_cast<__int64>(u64{original.m_uiFirst} + original.m_uiCount - 1);
    __int64 moved = member + static_cast<__int64>(shift);
    const __int64 first = original.m_uiFirst;
    while (member >= first || moved >= first + static_cast<__int64>(shift)) {
      const __int64 i = std::max(member >= first ? member : -1, moved >= first + static_cast<__int64>(shift) ? moved : -1);
      if (i == member) member -= static_cast<__int64>(step);
      if (i == moved) moved -= static_cast<__int64>(step);
      const bool target = i >= static_cast<__int64>(shift) && original.Get(static_cast<unsigned>(i - shift));
      const int status = work.SetChecked(static_cast<unsigned>(i), target, nullptr);
      if (status != VX_OK) return status;
      if (work.m_pMask) {
        Internal::combine(work, 0, static_cast<u64>(i), [&](u64 k, Word) {
          return Internal::bitsFrom(original, static_cast<__int64>(k << 6) - static_cast<__int64>(shift));
        });
        break;
      }
    }
  }
  Swap(work);
  return VX_OK;
}

CVxRangeMask& CVxRangeMask::operator&=(const CVxRangeMask& other) {
  if (And(other) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask& CVxRangeMask::operator|=(const CVxRangeMask& other) {
  if (Or(other) != VX_OK) reportNoMemory(__LINE__);
  return *this;
}

CVxRangeMask& CVxRangeMask::operator^=(const CVxRangeMask& other) {
  if (Xor(other) != VX_OK) reportNoMemory(__LINE__);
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
  if (status == VX_OK) status = writer.Set(m_uiCount, u"Co");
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
    const u64 words = wordsFor(size);
    Word* bits = allocWords(words);
    if (words && !bits) return VX_E_OUTOFMEMORY;
    // Bytes beyond the stored array count as 0; an odd byte count is copied bytewise.
    if (bits) {
      const u64 copied = std::min<u64>(stored.GetSize(), words * sizeof(Word));
      if (copied) std::memcpy(bits, stored.GetData(), copied);
      bits[words - 1] &= lowBits(((u64{size} - 1) & 63) + 1);
    }
    loaded.AdoptWords(size, bits);
  } else {
    if (step == 0) return VX_E_NOTFOUND;
    const u64 span = u64{count - 1} / step * step + 1;
    if (first + span > kMaxStoredSize) return VX_E_NOTFOUND;
    loaded.m_uiFirst = first;
    loaded.m_uiCount = static_cast<unsigned>(span);
    loaded.m_uiStep = step;
    if (loaded.m_uiSize < first + span) loaded.m_uiSize = static_cast<unsigned>(first + span);
  }
  Swap(loaded);
  return VX_OK;
}
