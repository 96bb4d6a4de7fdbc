// RangeMaskWords.h - the word-array algorithms of the range mask: bit i is bit
// i mod 64 of word i div 64. Bit scans, counts, shifts, and the words of an
// arithmetic progression made one after another without a division per word.
// Private to the types area.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qdr_internal::range_mask {

using Word = std::uint64_t;

constexpr Word kAllOnes = ~Word{0};

inline Word wordsFor(Word bits) { return (bits + 63) / 64; }
// Bits 0 .. n - 1 of a word (n up to 64).
inline Word lowBits(Word n) { return n >= 64 ? kAllOnes : (Word{1} << n) - 1; }
// The bits of the last of the words that hold `bits` indices (bits > 0).
inline Word lastWordMask(Word bits) { return lowBits(((bits - 1) & 63) + 1); }
inline bool testBit(const Word* words, Word i) { return (words[i >> 6] >> (i & 63)) & 1; }
inline void setBit(Word* words, Word i) { words[i >> 6] |= Word{1} << (i & 63); }
inline void clearBit(Word* words, Word i) { words[i >> 6] &= ~(Word{1} << (i & 63)); }

// The lowest set bit at or above `from` below `size`; `size` when none.
Word nextSetBit(const Word* words, Word size, Word from);
// The highest set bit at or below `from`; 2^32 when none.
Word prevSetBit(const Word* words, Word from);
// Set bits in [from, from + n).
Word countBits(const Word* words, Word from, Word n);
// Whether every bit in [from, from + n) is set; stops at the first clear one.
bool allSet(const Word* words, Word from, Word n);
// Moves the bits of `count` words down by `shift` in place: bit i takes bit
// i + shift, zeros come in from the top.
void shiftWordsDown(Word* words, Word count, Word shift);
// Moves the bits up by `shift` in place: bit i takes bit i - shift.
void shiftWordsUp(Word* words, Word count, Word shift);

// The words of the progression first, first + step, ... up to last, word k0
// first and then each following one. Below a step of 64 a word is the
// periodic pattern of the step moved to the offset of its first member, and
// the next offset follows from this one without a division; from a step of
// 64 a word holds one member at most.
class ProgressionWords {
 public:
  // An empty progression: span 0.
  ProgressionWords(Word first, Word span, Word step, Word k0);
  Word next() {
    const Word lo = m_lo;
    m_lo += 64;
    if (m_empty || lo > m_last || m_first >= lo + 64) return 0;
    Word w = 0;
    if (m_step < 64) {
      const Word r = lo <= m_first ? m_first - lo : m_offset;
      w = m_pattern << r;
      // The next word's offset: (r - 64) mod step, without a division once r < step.
      const Word inStep = r < m_step ? r : r % m_step;
      m_offset = inStep >= m_delta ? inStep - m_delta : inStep + m_step - m_delta;
    } else if (m_member < lo + 64) {
      w = Word{1} << (m_member - lo);
      m_member += m_step;
    }
    if (m_last < lo + 63) w &= lowBits(m_last - lo + 1);
    return w;
  }
  // The next `count` words into `out`.
  void fill(Word* out, Word count);

 private:
  Word m_lo;  // bit 0 of the next word
  Word m_first, m_last, m_step;
  bool m_empty;
  Word m_pattern = 0;  // bits 0, step, 2 step, ... (step below 64)
  Word m_delta = 0;    // 64 mod step
  Word m_offset = 0;   // past the first member: the offset of the first member in the next word
  Word m_member = 0;   // step of 64 or more: the next member at or above m_lo
};

}  // namespace qdr_internal::range_mask
