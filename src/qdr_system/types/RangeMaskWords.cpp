// RangeMaskWords.cpp - bit scans, counts and shifts over word arrays, and the
// words of a progression.
#include "types/RangeMaskWords.h"

#include "qdr_system/types/CVxRangeMask_testing.h"

#include <atomic>
#include <numeric>

namespace qdr_internal::range_mask {

namespace {

constexpr Word kNone = Word{1} << 32;

Word countWordsPortable(const Word* words, Word n) {
  Word total = 0;
  for (Word k = 0; k < n; ++k) total += static_cast<Word>(std::popcount(words[k]));
  return total;
}

#if defined(__x86_64__) || defined(__i386__)
// The processor's popcount instruction, where it has one: the portable form
// is a library call or a bit-twiddling sequence per word.
__attribute__((target("popcnt"))) Word countWordsInstruction(const Word* words, Word n) {
  Word total = 0;
  for (Word k = 0; k < n; ++k) total += static_cast<Word>(__builtin_popcountll(words[k]));
  return total;
}
#endif

using CountWords = Word (*)(const Word*, Word);

std::atomic<bool> g_portableCount{false};

// Chosen once, by what the processor offers.
CountWords countWordsFunction() {
  static const CountWords chosen = [] {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("popcnt")) return &countWordsInstruction;
#endif
    return &countWordsPortable;
  }();
  return g_portableCount.load(std::memory_order_relaxed) ? &countWordsPortable : chosen;
}

}  // namespace

Word nextSetBit(const Word* words, Word size, Word from) {
  if (from >= size) return size;
  Word k = from >> 6;
  Word w = words[k] & ~lowBits(from & 63);
  const Word count = wordsFor(size);
  while (w == 0) {
    if (++k >= count) return size;
    w = words[k];
  }
  const Word found = (k << 6) + static_cast<Word>(std::countr_zero(w));
  return found < size ? found : size;
}

Word prevSetBit(const Word* words, Word from) {
  Word k = from >> 6;
  Word w = words[k] & lowBits((from & 63) + 1);
  while (w == 0) {
    if (k == 0) return kNone;
    w = words[--k];
  }
  return (k << 6) + 63 - static_cast<Word>(std::countl_zero(w));
}

Word countBits(const Word* words, Word from, Word n) {
  if (n == 0) return 0;
  const Word end = from + n;
  const Word k = from >> 6, lastWord = (end - 1) >> 6;
  const Word head = words[k] & ~lowBits(from & 63);
  if (k == lastWord) return static_cast<Word>(std::popcount(head & lastWordMask(end)));
  return static_cast<Word>(std::popcount(head)) + countWordsFunction()(words + k + 1, lastWord - k - 1) +
         static_cast<Word>(std::popcount(words[lastWord] & lastWordMask(end)));
}

bool allSet(const Word* words, Word from, Word n) {
  if (n == 0) return true;
  const Word end = from + n, lastWord = (end - 1) >> 6;
  for (Word k = from >> 6; k <= lastWord; ++k) {
    Word want = kAllOnes;
    if (k == from >> 6) want &= ~lowBits(from & 63);
    if (k == lastWord) want &= lastWordMask(end);
    if ((words[k] & want) != want) return false;
  }
  return true;
}

void shiftWordsDown(Word* words, Word count, Word shift) {
  const Word ks = std::min(shift >> 6, count), o = shift & 63, n = count - ks;
  if (n && o == 0) {
    std::memmove(words, words + ks, n * sizeof(Word));
  } else if (n) {
    for (Word k = 0; k + 1 < n; ++k) words[k] = (words[k + ks] >> o) | (words[k + ks + 1] << (64 - o));
    words[n - 1] = words[count - 1] >> o;
  }
  std::memset(words + n, 0, ks * sizeof(Word));
}

void shiftWordsUp(Word* words, Word count, Word shift) {
  const Word ks = std::min(shift >> 6, count), o = shift & 63, n = count - ks;
  if (n && o == 0) {
    std::memmove(words + ks, words, n * sizeof(Word));
  } else if (n) {
    for (Word k = count - 1; k > ks; --k) words[k] = (words[k - ks] << o) | (words[k - ks - 1] >> (64 - o));
    words[ks] = words[0] << o;
  }
  std::memset(words, 0, ks * sizeof(Word));
}

ProgressionWords::ProgressionWords(Word first, Word span, Word step, Word k0)
    : m_lo(k0 << 6), m_first(first), m_last(first + span - 1), m_step(step ? step : 1), m_empty(span == 0) {
  if (m_empty) return;
  if (m_step < 64) {
    for (Word b = 0; b < 64; b += m_step) m_pattern |= Word{1} << b;
    m_delta = 64 % m_step;
    // Past the first member the offset is that of the first member at or above m_lo.
    if (m_lo > m_first) m_offset = (m_step - (m_lo - m_first) % m_step) % m_step;
  } else {
    m_member = m_lo <= m_first ? m_first : m_first + (m_lo - m_first + m_step - 1) / m_step * m_step;
  }
}

void ProgressionWords::fill(Word* out, Word count) {
  Word k = 0;
  // The words wholly inside the span with a step below 64 in a tight loop;
  // next() for the words at its ends and everything else.
  for (; k < count && (m_empty || m_step >= 64 || m_lo <= m_first); ++k) out[k] = next();
  if (k == count || m_empty || m_step >= 64) {
    for (; k < count; ++k) out[k] = next();
    return;
  }
  const Word inside = m_last >= m_lo + 63 ? std::min<Word>(count - k, (m_last + 1 - m_lo) / 64) : 0;
  // Inside the span the words repeat every step / gcd(step, 64) words: one
  // period is made, then copied in doubling blocks.
  const Word period = m_step / std::gcd(m_step, Word{64});
  Word r = m_offset;
  const Word pattern = m_pattern, step = m_step, delta = m_delta, start = k;
  for (Word end = k + std::min(inside, period); k < end; ++k) {
    out[k] = pattern << r;
    r = r >= delta ? r - delta : r + step - delta;
  }
  for (Word done = k - start; done < inside;) {
    const Word n = std::min(done, inside - done);
    std::memcpy(out + start + done, out + start, n * sizeof(Word));
    done += n;
  }
  k = start + inside;
  // After whole periods the offset is back where it was; the rest of a period moves it on.
  r = m_offset;
  for (Word rest = inside % period; rest; --rest) r = r >= delta ? r - delta : r + step - delta;
  m_offset = r;
  m_lo += inside * 64;
  for (; k < count; ++k) out[k] = next();
}

}  // namespace qdr_internal::range_mask

bool qdr_internal::RangeMaskPortableCountForTest(bool portable) {
  return qdr_internal::range_mask::g_portableCount.exchange(portable);
}
