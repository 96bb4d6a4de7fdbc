// VxTextCodec.cpp - the strings' UTF-8 codecs (vector forms chosen at run
// time) over the platform toolkit's narrow-text and strict UTF-8 conversions.
#include "strings/VxTextCodec.h"
#include "strings/internal/Utf8.h"
#include "strings/VxUnitScan.h"

#include "w32_system/internal/VxText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
// SSSE3 (pshufb) and AVX2 are used only by the functions built for them,
// after a check of the CPU.
#include <immintrin.h>
#define QDR_UTF8_SHUFFLE 1
#endif
#endif

namespace qdr_internal {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

using qdr_internal::w32::isHighSurrogate;
using qdr_internal::w32::isLowSurrogate;
using qdr_internal::w32::joinSurrogates;

// Writes one scalar value (or, for the lenient decoder, a surrogate value) as
// one or two units; returns the units written.
std::size_t putCodePoint(char16_t* d, char32_t cp) {
  if (cp <= 0xFFFF) {
    d[0] = static_cast<char16_t>(cp);
    return 1;
  }
  if (cp > 0x10FFFF) {
    d[0] = kReplacementChar;
    return 1;
  }
  d[0] = qdr_internal::w32::highSurrogateOf(cp);
  d[1] = qdr_internal::w32::lowSurrogateOf(cp);
  return 2;
}

using qdr_internal::w32::widenAsciiRun;

// Encodes the unit s[i] of n, with the unit after it when the two form a
// surrogate pair; returns the units used, 0 when a lone surrogate is refused.
// Writes at most 4 bytes.
std::size_t encodeUnit(const char16_t* s, std::size_t i, std::size_t n, LoneSurrogate lone, unsigned char*& d) {
  char32_t u = s[i];
  if (u < 0x80) {
    *d++ = static_cast<unsigned char>(u);
    return 1;
  }
  if (u < 0x800) {
    d[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
    d[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    d += 2;
    return 1;
  }
  if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(s[i + 1])) {
    const char32_t cp = joinSurrogates(u, s[i + 1]);
    d[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    d[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    d[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    d[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    d += 4;
    return 2;
  }
  if (isHighSurrogate(u) || isLowSurrogate(u)) {
    if (lone == LoneSurrogate::Refuse) return 0;
    if (lone == LoneSurrogate::Replace) u = kReplacementChar;
  }
  d[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
  d[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
  d[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  d += 3;
  return 1;
}

#ifdef __SSE2__
// Stores the 16 units s[0..16) narrowed to bytes at d (16 bytes written);
// true when all of them are ASCII, so that those bytes are their UTF-8.
bool asciiBlock16(const char16_t* s, unsigned char* d) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(a, b));
  const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}

// The UTF-8 forms of 8 units without a branch on the kind of each unit:
// each unit's bytes in the low bytes of a 32-bit lane (units 0-3 in low,
// 4-7 in high), the byte count of unit k in byte k of `lengths`, and how
// many units come before the first surrogate (8 when there is none).
struct Block8Forms {
  __m128i low, high;
  std::uint64_t lengths;
  std::size_t count;
};

inline Block8Forms formsOf8(const char16_t* s) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i zero = _mm_setzero_si128();
  const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                                            _mm_set1_epi16(static_cast<short>(0xD800)));
  const unsigned surrogateBits = static_cast<unsigned>(_mm_movemask_epi8(surrogate));
  Block8Forms f;
  f.count = surrogateBits == 0 ? 8 : static_cast<std::size_t>(__builtin_ctz(surrogateBits)) / 2;
  // Bytes per unit: 3, less one below 0x800, less one more below 0x80.
  const __m128i below80 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
  const __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))), zero);
  const __m128i lengths = _mm_add_epi16(_mm_set1_epi16(3), _mm_add_epi16(below80, below800));
  f.lengths = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lengths, zero)));
  // The ASCII byte, the two-byte form or the three-byte form, chosen by the masks.
  const __m128i low6 = _mm_set1_epi32(0x3F);
  __m128i halves[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i u = half == 0 ? _mm_unpacklo_epi16(v, zero) : _mm_unpackhi_epi16(v, zero);
    const __m128i is1 = half == 0 ? _mm_unpacklo_epi16(below80, below80) : _mm_unpackhi_epi16(below80, below80);
    const __m128i is2 = half == 0 ? _mm_unpacklo_epi16(below800, below800) : _mm_unpackhi_epi16(below800, below800);
    const __m128i last = _mm_slli_epi32(_mm_and_si128(u, low6), 8);  // 10xxxxxx of the last byte, shifted once
    const __m128i two = _mm_or_si128(_mm_set1_epi32(0x80C0), _mm_or_si128(_mm_srli_epi32(u, 6), last));
    const __m128i three = _mm_or_si128(
        _mm_set1_epi32(0x8080E0),
        _mm_or_si128(_mm_srli_epi32(u, 12), _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(u, 6), low6), 8),
                                                         _mm_slli_epi32(last, 8))));
    const __m128i multi = _mm_or_si128(_mm_and_si128(is2, two), _mm_andnot_si128(is2, three));
    halves[half] = _mm_or_si128(_mm_and_si128(is1, u), _mm_andnot_si128(is1, multi));
  }
  f.low = halves[0];
  f.high = halves[1];
  return f;
}

// Writes the forms of the units before the first surrogate of a block;
// returns how many they are (8 when none is a surrogate) and moves d past
// their bytes. Writes at most 25 bytes.
std::size_t writeForms8(const Block8Forms& f, unsigned char*& d) {
  alignas(16) std::uint32_t words[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(words), f.low);
  _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), f.high);
  unsigned char* p = d;
  for (std::size_t k = 0; k < f.count; ++k) {
    std::memcpy(p, &words[k], 4);
    p += (f.lengths >> (8 * k)) & 0xFF;
  }
  d = p;
  return f.count;
}

// Encodes the units s[0..8) that come before the first surrogate among them,
// as writeForms8 says.
std::size_t encodeBlock8(const char16_t* s, unsigned char*& d) { return writeForms8(formsOf8(s), d); }

#ifdef QDR_UTF8_SHUFFLE
// pshufb patterns that gather the bytes of a block's UTF-8 forms, each with
// the count of bytes it keeps.
template <std::size_t N>
struct ShuffleTable {
  alignas(16) unsigned char pattern[N][16];
  unsigned char length[N];
};

// For each mask of ASCII units in a block of 8 (bit k: unit k is ASCII), the
// pattern that drops the second byte of those units from the 16 bytes of the
// block's two-byte forms.
constexpr ShuffleTable<256> makeTwoByteShuffles() {
  ShuffleTable<256> t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) {
      t.pattern[mask][out++] = static_cast<unsigned char>(2 * k);
      if (((mask >> k) & 1) == 0) t.pattern[mask][out++] = static_cast<unsigned char>(2 * k + 1);
    }
    t.length[mask] = static_cast<unsigned char>(out);
    while (out < 16) t.pattern[mask][out++] = 0x80;
  }
  return t;
}

constexpr ShuffleTable<256> kTwoByteShuffles = makeTwoByteShuffles();

// For the byte counts (1 to 3) of 4 units, coded as the sum of (count - 1)
// times 1, 3, 9 and 27: the pattern that keeps those bytes of the units'
// 32-bit lanes, in order.
constexpr ShuffleTable<81> makeThreeByteShuffles() {
  ShuffleTable<81> t{};
  for (unsigned code = 0; code < 81; ++code) {
    unsigned out = 0, rest = code;
    for (unsigned k = 0; k < 4; ++k, rest /= 3)
      for (unsigned j = 0; j <= rest % 3; ++j) t.pattern[code][out++] = static_cast<unsigned char>(4 * k + j);
    t.length[code] = static_cast<unsigned char>(out);
    while (out < 16) t.pattern[code][out++] = 0x80;
  }
  return t;
}

constexpr ShuffleTable<81> kThreeByteShuffles = makeThreeByteShuffles();

// encodeBlock8 with the units' bytes gathered by pshufb. Writes at most 28 bytes.
__attribute__((target("ssse3"))) std::size_t encodeBlock8Shuffled(const char16_t* s, unsigned char*& d) {
  const Block8Forms f = formsOf8(s);
  if (f.count != 8) return writeForms8(f, d);
  // The byte counts less one, each byte 0-2, dotted with 1, 3, 9, 27 by one
  // multiplication (no byte of the sums reaches 256).
  const std::uint64_t less = f.lengths - 0x0101010101010101ull;
  const auto code = [](std::uint64_t four) {
    return static_cast<unsigned>(((four & 0xFFFFFFFFu) * 0x0103091Bu) >> 24) & 0xFF;
  };
  const unsigned lowCode = code(less), highCode = code(less >> 32);
  unsigned char* p = d;
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(p),
      _mm_shuffle_epi8(f.low, _mm_load_si128(reinterpret_cast<const __m128i*>(kThreeByteShuffles.pattern[lowCode]))));
  p += kThreeByteShuffles.length[lowCode];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(p),
      _mm_shuffle_epi8(f.high, _mm_load_si128(reinterpret_cast<const __m128i*>(kThreeByteShuffles.pattern[highCode]))));
  p += kThreeByteShuffles.length[highCode];
  d = p;
  return 8;
}

// Writes the UTF-8 of 8 units below 0x800 (16 bytes stored); returns its length.
__attribute__((target("ssse3"))) inline std::size_t twoByteBlock8(__m128i v, unsigned char* p) {
  const __m128i is1 =
      _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
  // 110xxxxx 10xxxxxx as the low and the high byte of each unit.
  const __m128i two =
      _mm_or_si128(_mm_set1_epi16(static_cast<short>(0x80C0)),
                   _mm_or_si128(_mm_srli_epi16(v, 6), _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x3F)), 8)));
  const __m128i forms = _mm_or_si128(_mm_and_si128(is1, v), _mm_andnot_si128(is1, two));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(is1, _mm_setzero_si128())));
  const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.pattern[mask]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(forms, pattern));
  return kTwoByteShuffles.length[mask];
}

// Encodes the units s[0..n) while they are below 0x800: 32 ASCII units at a
// time, else 16 (ASCII, or one- and two-byte units), else 8; stops before a
// block with a unit of 0x800 or above, when fewer than 8 units are left, or
// once d has reached `end` (each pass writes at most 32 bytes). Returns the
// units used. Each pass moves on by a fixed count chosen by branches, so the
// next loads never wait for a count computed from the masks.
__attribute__((target("ssse3"))) std::size_t encodeBelowU800(const char16_t* s, std::size_t n, unsigned char*& d,
                                                             const unsigned char* end) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i high80 = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i high800 = _mm_set1_epi16(static_cast<short>(0xF800));
  const auto none = [&](__m128i units, __m128i high) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) == 0xFFFF;
  };
  unsigned char* p = d;
  std::size_t i = 0;
  while (n - i >= 8 && p < end) {
    if (n - i >= 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
      const __m128i ab = _mm_or_si128(a, b);
      if (none(ab, high80)) {
        if (n - i >= 32) {
          const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
          const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 24));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_packus_epi16(c, e));
          if (none(_mm_or_si128(c, e), high80)) {
            i += 32;
            p += 32;
            continue;
          }
        }
        i += 16;
        p += 16;
        continue;
      }
      if (!none(ab, high800)) break;
      p += twoByteBlock8(a, p);
      p += twoByteBlock8(b, p);
      i += 16;
      continue;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (!none(v, high800)) break;
    p += twoByteBlock8(v, p);
    i += 8;
  }
  d = p;
  return i;
}

// The AVX2 form of encodeBelowU800: 32 ASCII units with one test, else 16
// one- and two-byte units (a pshufb table for each half). Each pass writes
// at most 32 bytes.
__attribute__((target("avx2"))) std::size_t encodeBelowU800Avx2(const char16_t* s, std::size_t n, unsigned char*& d,
                                                                const unsigned char* end) {
  const __m256i high80 = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const __m256i high800 = _mm256_set1_epi16(static_cast<short>(0xF800));
  unsigned char* p = d;
  std::size_t i = 0;
  while (n - i >= 16 && p < end) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    if (n - i >= 32) {
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
      if (_mm256_testz_si256(_mm256_or_si256(a, b), high80)) {
        // packus works within each half: put the four quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
        i += 32;
        p += 32;
        continue;
      }
    }
    if (!_mm256_testz_si256(a, high800)) break;
    const __m256i is1 = _mm256_cmpeq_epi16(_mm256_and_si256(a, high80), _mm256_setzero_si256());
    const __m256i two = _mm256_or_si256(
        _mm256_set1_epi16(static_cast<short>(0x80C0)),
        _mm256_or_si256(_mm256_srli_epi16(a, 6), _mm256_slli_epi16(_mm256_and_si256(a, _mm256_set1_epi16(0x3F)), 8)));
    const __m256i forms = _mm256_blendv_epi8(two, a, is1);
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(is1, _mm256_setzero_si256())));
    const unsigned lowMask = mask & 0xFF, highMask = (mask >> 16) & 0xFF;
    const __m256i pattern = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.pattern[lowMask]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.pattern[highMask])), 1);
    const __m256i packed = _mm256_shuffle_epi8(forms, pattern);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    p += kTwoByteShuffles.length[lowMask];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_extracti128_si256(packed, 1));
    p += kTwoByteShuffles.length[highMask];
    i += 16;
  }
  d = p;
  return i;
}

// For each mask of 8 units to keep (bit k: unit k), the pshufb pattern that
// moves those units to the front, in order.
struct KeepShuffles {
  alignas(16) unsigned char pattern[256][16];
  unsigned char count[256];  // the units kept
};

constexpr KeepShuffles makeKeepShuffles() {
  KeepShuffles t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (((mask >> k) & 1) == 0) continue;
      t.pattern[mask][out++] = static_cast<unsigned char>(2 * k);
      t.pattern[mask][out++] = static_cast<unsigned char>(2 * k + 1);
    }
    t.count[mask] = static_cast<unsigned char>(out / 2);
    while (out < 16) t.pattern[mask][out++] = 0x80;
  }
  return t;
}

constexpr KeepShuffles kKeepShuffles = makeKeepShuffles();

// Decodes the leading part of the 16 bytes p[0..16) that holds only ASCII
// bytes and whole two-byte sequences (a lead byte C0-DF directly followed by
// a continuation byte), as the state machine does outside a sequence; returns
// the bytes used (0 when p[0] starts no such part) and moves d past the units
// (16 units stored, however many are kept).
__attribute__((target("ssse3"))) inline std::size_t decodeTwoByteBlock16(const unsigned char* p, char16_t*& d) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  const auto bits = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
  if (bits(v) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
    d += 16;
    return 16;
  }
  const unsigned ascii = ~bits(v) & 0xFFFF;
  const unsigned lead = bits(
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_set1_epi8(static_cast<char>(0xC0))));
  const unsigned cont = bits(
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))), _mm_set1_epi8(static_cast<char>(0x80))));
  // A byte is bad when it is none of the three, a lead without a continuation
  // after it (the last byte's next one is unknown), or a continuation without
  // a lead before it. Everything before the first bad byte forms whole units.
  const unsigned bad = (~(ascii | lead | cont) & 0xFFFF) | (lead & ~(cont >> 1)) | (cont & ~(lead << 1));
  const std::size_t used = bad == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(bad));
  if (used == 0) return 0;
  // Each position's unit as if it began a unit: the byte itself, or the
  // two-byte value with the byte after it.
  const __m128i next = _mm_srli_si128(v, 1);
  const __m128i isAscii = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));
  const auto units = [&](__m128i b, __m128i n, __m128i a) {
    const __m128i two =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6), _mm_and_si128(n, _mm_set1_epi16(0x3F)));
    return _mm_or_si128(_mm_and_si128(a, b), _mm_andnot_si128(a, two));
  };
  const __m128i lo =
      units(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next, zero), _mm_unpacklo_epi8(isAscii, isAscii));
  const __m128i hi =
      units(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next, zero), _mm_unpackhi_epi8(isAscii, isAscii));
  const unsigned keep = ~cont & ((1u << used) - 1);  // used <= 16
  const unsigned keepLo = keep & 0xFF, keepHi = keep >> 8;
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(d),
      _mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(kKeepShuffles.pattern[keepLo]))));
  d += kKeepShuffles.count[keepLo];
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(d),
      _mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(kKeepShuffles.pattern[keepHi]))));
  d += kKeepShuffles.count[keepHi];
  return used;
}

// Decodes p[0..n) by blocks of 16 bytes while they are ASCII or whole
// two-byte sequences and d stays 16 units before `end`; stops after the part
// of a block before its first other byte. Returns the bytes used.
__attribute__((target("ssse3"))) std::size_t decodeBelowU800(const unsigned char* p, std::size_t n, char16_t*& d,
                                                             const char16_t* end) {
  char16_t* q = d;
  std::size_t i = 0;
  while (n - i >= 16 && end - q >= 16) {
    const std::size_t used = decodeTwoByteBlock16(p + i, q);
    i += used;
    if (used != 16) break;
  }
  d = q;
  return i;
}

// Appends the 16 units (a 256-bit vector) whose bits are set in `keep`, in order.
__attribute__((target("avx2"), always_inline)) inline void keepUnits16(__m256i units, unsigned keep, char16_t*& q) {
  const unsigned low = keep & 0xFF, high = (keep >> 8) & 0xFF;
  const __m256i pattern = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kKeepShuffles.pattern[low]))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(kKeepShuffles.pattern[high])), 1);
  const __m256i kept = _mm256_shuffle_epi8(units, pattern);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(kept));
  q += kKeepShuffles.count[low];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_extracti128_si256(kept, 1));
  q += kKeepShuffles.count[high];
}

// Each of 16 positions' unit as if it began one: the byte itself when ASCII,
// else the two-byte value with the byte after it (bytes and next bytes
// widened to 16 bits).
__attribute__((target("avx2"), always_inline)) inline __m256i unitsAt16(__m256i bytes, __m256i next) {
  const __m256i isAscii = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), bytes);
  const __m256i two = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(bytes, _mm256_set1_epi16(0x1F)), 6),
                                      _mm256_and_si256(next, _mm256_set1_epi16(0x3F)));
  return _mm256_blendv_epi8(two, bytes, isAscii);
}

__attribute__((target("avx2"), always_inline)) inline std::uint32_t bits(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// The AVX2 form of decodeBelowU800: 32 bytes a block (it reads the byte after
// a block too, so it needs 33), then the SSSE3 form for what is left when it
// stopped for want of bytes or room. Returns the bytes used.
__attribute__((target("avx2"))) std::size_t decodeBelowU800Avx2(const unsigned char* p, std::size_t n, char16_t*& d,
                                                                const char16_t* end) {
  char16_t* q = d;
  std::size_t i = 0;
  while (n - i >= 33 && end - q >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    const __m256i high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    const std::uint32_t nonAscii = bits(v);
    if (nonAscii == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), low);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 16), high);
      q += 32;
      i += 32;
      continue;
    }
    const std::uint32_t lead = bits(_mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xE0))),
                                                      _mm256_set1_epi8(static_cast<char>(0xC0))));
    const std::uint32_t cont = bits(_mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xC0))),
                                                      _mm256_set1_epi8(static_cast<char>(0x80))));
    // As in decodeTwoByteBlock16: a byte of no kind, a lead without a
    // continuation after it (the last byte's is taken as missing) or a
    // continuation without a lead before it ends the part that decodes.
    const std::uint32_t bad = (~(~nonAscii | lead | cont)) | (lead & ~(cont >> 1)) | (cont & ~(lead << 1));
    const std::size_t used = bad == 0 ? 32 : static_cast<std::size_t>(__builtin_ctz(bad));
    if (used == 0) {
      d = q;
      return i;
    }
    const __m256i nextLow = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)));
    const __m256i nextHigh = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 17)));
    const std::uint32_t keep = ~cont & (used == 32 ? 0xFFFFFFFFu : (1u << used) - 1);
    keepUnits16(unitsAt16(low, nextLow), keep & 0xFFFF, q);
    keepUnits16(unitsAt16(high, nextHigh), keep >> 16, q);
    i += used;
    if (used != 32) {
      d = q;
      return i;
    }
  }
  d = q;
  return i + decodeBelowU800(p + i, n - i, d, end);
}

bool hasShuffle() {
  // The CPU model is set up here too: this may run before the constructors.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
  return has && !baselineVectorsOnly();
}
#endif
#endif

}  // namespace

bool appendNarrowAsWide(std::u16string& out, std::string_view bytes) {
  return qdr_internal::w32::AppendNarrowAsUtf16(out, bytes, qdr_internal::w32::Unconvertible::Stop);
}

bool appendWideAsNarrow(std::string& out, std::u16string_view units) {
  return qdr_internal::w32::AppendUtf16AsNarrow(out, units, qdr_internal::w32::Unconvertible::Stop);
}

bool appendUtf8(std::string& out, std::u16string_view units, LoneSurrogate lone) {
  const std::size_t n = units.size();
  const char16_t* s = units.data();
  out.reserve(out.size() + n);  // exact for ASCII; more text grows the string as it goes
  // Encoded through a stack block, so the string is never zero-filled ahead.
  // A pass of the inner loop starts before `end` and writes at most 25 bytes
  // from there, or 16 and then what encodeBelowU800 writes (it stops at `end`
  // itself, at most 32 bytes past): all inside the block.
  constexpr std::size_t kBlock = 8192;
  constexpr std::size_t kStepRoom = 64;
  alignas(16) unsigned char block[kBlock];
#ifdef QDR_UTF8_SHUFFLE
  const bool shuffle = hasShuffle();
  const bool avx2 = hasAvx2();
#endif
  bool ok = true;
  std::size_t i = 0;
  while (i < n && ok) {
    unsigned char* d = block;
    unsigned char* const end = block + kBlock - kStepRoom;
    while (i < n && d < end) {
#ifdef __SSE2__
      if (n - i >= 16) {
        // Only a whole block of ASCII moves on here: any other goes to the
        // block of 8 at the same place, which takes ASCII too, so the next
        // loads never wait for a count of leading ASCII units.
        if (asciiBlock16(s + i, d)) {
          i += 16;
          d += 16;
#ifdef QDR_UTF8_SHUFFLE
          // Mostly ASCII text: stay in the loop for one- and two-byte units
          // until a longer one comes.
          if (avx2)
            i += encodeBelowU800Avx2(s + i, n - i, d, end);
          else if (shuffle)
            i += encodeBelowU800(s + i, n - i, d, end);
#endif
          continue;
        }
      }
      if (n - i >= 8) {
#ifdef QDR_UTF8_SHUFFLE
        const std::size_t done = shuffle ? encodeBlock8Shuffled(s + i, d) : encodeBlock8(s + i, d);
#else
        const std::size_t done = encodeBlock8(s + i, d);
#endif
        if (done == 8) {
          i += 8;
          continue;
        }
        i += done;  // s[i] is a surrogate: the unit path below
      }
#endif
      const std::size_t used = encodeUnit(s, i, n, lone, d);
      if (used == 0) {
        ok = false;
        break;
      }
      i += used;
    }
    out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(d - block));
  }
  return ok;
}

namespace {

// Decodes whole sequences (ASCII, and lead bytes followed by all their
// continuation bytes) that start before p + stop, reading no further than
// p + n, while d stays before `end` (which leaves room for a pair); the state
// machine gives the same units for them outside a sequence. Stops at the
// first byte that starts no whole sequence. Returns the bytes used.
std::size_t decodeWholeSequences(const unsigned char* p, std::size_t n, std::size_t stop, char16_t*& d,
                                 const char16_t* end) {
  char16_t* q = d;
  std::size_t i = 0;
  const auto isContinuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (i < stop && i < n && q < end) {
    const unsigned b = p[i];
    if (b < 0x80) {
      *q++ = static_cast<char16_t>(b);
      ++i;
    } else if (b < 0xC0) {
      break;
    } else if (b < 0xE0) {
      if (n - i < 2 || !isContinuation(p[i + 1])) break;
      *q++ = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
      i += 2;
    } else if (b < 0xF0) {
      if (n - i < 3 || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2])) break;
      *q++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
      i += 3;
    } else if (b < 0xF8) {
      if (n - i < 4 || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]) || !isContinuation(p[i + 3])) break;
      q += putCodePoint(q, (char32_t{b & 0x07u} << 18) | (char32_t{p[i + 1] & 0x3Fu} << 12) |
                               (char32_t{p[i + 2] & 0x3Fu} << 6) | (p[i + 3] & 0x3Fu));
      i += 4;
    } else {
      break;
    }
  }
  d = q;
  return i;
}

}  // namespace

bool appendUtf8Lenient(std::u16string& out, const unsigned char* bytes, std::size_t length) {
  out.reserve(out.size() + length);  // every byte gives at most one unit (4 bytes give at most 2)
  constexpr std::size_t kBlock = 2048;
  char16_t block[kBlock];
  int pending = 0;
  char32_t accumulator = 0;
  bool ok = true;
#ifdef QDR_UTF8_SHUFFLE
  const bool shuffle = hasShuffle();
  const bool avx2 = hasAvx2();
  constexpr std::size_t kBlockPause = 128;
  std::size_t blocksFrom = 0;
#endif
  std::size_t i = 0;
  while (i < length) {
    char16_t* d = block;
    char16_t* const end = block + kBlock - 2;  // room for a surrogate pair
    while (i < length && d < end) {
#ifdef QDR_UTF8_SHUFFLE
      // Outside a sequence, at an ASCII byte or a two-byte lead: 32 bytes
      // (AVX2) or 16 at a time while they are ASCII or whole two-byte
      // sequences; the byte that stops a block goes to the steps below. A
      // longer sequence goes to them at once (a block begun there would stop
      // at its first byte), and after a block that stopped early (text with
      // many longer sequences) the next bytes go to them too.
      if (shuffle && pending <= 0 && i >= blocksFrom && length - i >= 16 && end - d >= 16 &&
          (bytes[i] < 0x80 || (bytes[i] & 0xE0) == 0xC0)) {
        const std::size_t used =
            avx2 ? decodeBelowU800Avx2(bytes + i, length - i, d, end) : decodeBelowU800(bytes + i, length - i, d, end);
        i += used;
        if (used < 16) blocksFrom = i + kBlockPause;
        if (used != 0) {
          pending = 0;
          accumulator = 0;
          if (i == length || d >= end) continue;
        }
      }
      // Where the blocks stopped early, whole sequences one by one up to where
      // the blocks are tried again.
      if (pending <= 0 && i < blocksFrom) {
        const std::size_t used = decodeWholeSequences(bytes + i, length - i, blocksFrom - i, d, end);
        i += used;
        if (used != 0) {
          pending = 0;
          accumulator = 0;
          if (i == length || d >= end || bytes[i] < 0x80) continue;
        }
      }
#endif
      const unsigned char b = bytes[i];
      if (b < 0x80) {
        // An ASCII byte is appended whatever the state: a pending sequence
        // goes on with the next continuation byte.
        const std::size_t run =
            widenAsciiRun(bytes + i, std::min<std::size_t>(length - i, static_cast<std::size_t>(end - d)), d);
        i += run;
        d += run;
        continue;
      }
      // A whole two-, three- or four-byte sequence met outside a sequence goes
      // at once: the state machine would give the same unit.
      if (pending <= 0) {
        const std::size_t used = decodeWholeSequences(bytes + i, length - i, 1, d, end);
        if (used) {
          pending = 0;
          accumulator = 0;
          i += used;
          continue;
        }
      }
      ++i;
      if ((b & 0xC0) == 0x80) {
        if (--pending >= 0) {
          accumulator = (accumulator << 6) | (b & 0x3F);
          if (pending == 0) {
            d += putCodePoint(d, accumulator);
            accumulator = 0;
          }
        } else {
          pending = -1;  // stays negative until the next lead byte
          ok = false;
        }
      } else if ((b & 0xE0) == 0xC0) {
        pending = 1;
        accumulator = b & 0x1F;
      } else if ((b & 0xF0) == 0xE0) {
        pending = 2;
        accumulator = b & 0x0F;
      } else if ((b & 0xF8) == 0xF0) {
        pending = 3;
        accumulator = b & 0x07;
      }
      // F8-FF: ignored.
    }
    out.append(block, static_cast<std::size_t>(d - block));
  }
  return ok;
}

bool appendUtf8Strict(std::u16string& out, std::string_view text) {
  return qdr_internal::w32::AppendUtf8AsUtf16(out, text, qdr_internal::w32::Unconvertible::Fail);
}

void appendUtf8Replacing(std::u16string& out, std::string_view text) {
  qdr_internal::w32::AppendUtf8AsUtf16(out, text, qdr_internal::w32::Unconvertible::Replace,
                                       qdr_internal::w32::ReplaceEach::Byte);
}

void appendUtf16AsWchar(std::wstring& out, std::u16string_view units) {
  const std::size_t n = units.size();
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = units[i];
    if (isHighSurrogate(cp) && i + 1 < n && isLowSurrogate(units[i + 1])) {
      cp = joinSurrogates(cp, units[i + 1]);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
}

void appendWcharAsUtf16(std::u16string& out, std::wstring_view text) {
  out.reserve(out.size() + text.size());
  char16_t units[2];
  for (wchar_t wc : text) out.append(units, putCodePoint(units, static_cast<char32_t>(wc)));
}

}  // namespace qdr_internal
