// VxUnitScan.cpp - vector length and difference scans over unit arrays.
#include "strings/VxUnitScan.h"

#include "qdr_system/strings/CVxStringUtils_testing.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QDR_UNIT_SCAN_X86 1
#endif

namespace qdr_internal {

namespace {
std::atomic<bool> baselineOnly{false};
}  // namespace

bool baselineVectorsOnly() { return baselineOnly.load(std::memory_order_relaxed); }

void StringsBaselineVectorsForTest(bool baseline) { baselineOnly.store(baseline, std::memory_order_relaxed); }

#ifdef QDR_UNIT_SCAN_X86

bool hasAvx2() {
  // The CPU model is set up here too: this may run before the constructors.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return has && !baselineVectorsOnly();
}

namespace {

// The aligned loads below may read bytes after the terminator inside the
// aligned block that holds it (the block never crosses a page); the address
// and thread checkers would take those bytes for an access of the text.
#define QDR_READS_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))

// The NUL bits of the aligned 16-byte block at `at`, two a unit.
QDR_READS_WHOLE_BLOCKS inline unsigned nulBitsSse2(const char* at) {
  const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, _mm_setzero_si128())));
}

QDR_READS_WHOLE_BLOCKS std::size_t utf16LengthSse2(const char16_t* text) {
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  const auto* block = reinterpret_cast<const char*>(address & ~std::uintptr_t{15});
  const unsigned first = nulBitsSse2(block) >> (address & 15);
  if (first != 0) return static_cast<std::size_t>(__builtin_ctz(first)) / 2;
  for (block += 16;; block += 16) {
    const unsigned bits = nulBitsSse2(block);
    if (bits != 0)
      return (static_cast<std::size_t>(block - reinterpret_cast<const char*>(text)) +
              static_cast<std::size_t>(__builtin_ctz(bits))) /
             2;
  }
}

#define QDR_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The NUL bits of the aligned 64-byte block at `at`, two a unit.
QDR_AVX2 QDR_READS_WHOLE_BLOCKS std::uint64_t nulBitsAvx2(const char* at) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_cmpeq_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(at)), zero);
  const __m256i high = _mm256_cmpeq_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(at + 32)), zero);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32);
}

__attribute__((target("avx2"))) QDR_READS_WHOLE_BLOCKS std::size_t utf16LengthAvx2(const char16_t* text) {
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  // 64-byte blocks: both halves lie in the page of the block's first byte.
  const auto* block = reinterpret_cast<const char*>(address & ~std::uintptr_t{63});
  const std::uint64_t first = nulBitsAvx2(block) >> (address & 63);
  if (first != 0) return static_cast<std::size_t>(__builtin_ctzll(first)) / 2;
  for (block += 64;; block += 64) {
    const std::uint64_t bits = nulBitsAvx2(block);
    if (bits != 0)
      return (static_cast<std::size_t>(block - reinterpret_cast<const char*>(text)) +
              static_cast<std::size_t>(__builtin_ctzll(bits))) /
             2;
  }
}

// The first stop (a differing unit, or a NUL of a) in a[0..n) against b, as a
// unit index, n when there is none. kUnit is the unit's size in bytes.
template <std::size_t kUnit>
std::size_t firstStopSse2(const char* a, const char* b, std::size_t n) {
  const std::size_t bytes = n * kUnit;
  const __m128i zero = _mm_setzero_si128();
  // Bits set where the units agree and are not NUL.
  const auto goodBits = [&](std::size_t at) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    const __m128i same = kUnit == 2 ? _mm_cmpeq_epi16(va, vb) : _mm_cmpeq_epi8(va, vb);
    const __m128i nul = kUnit == 2 ? _mm_cmpeq_epi16(va, zero) : _mm_cmpeq_epi8(va, zero);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(nul, same)));
  };
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32)
    if ((goodBits(i) & goodBits(i + 16)) != 0xFFFF) break;
  for (; i + 16 <= bytes; i += 16) {
    const unsigned good = goodBits(i);
    if (good != 0xFFFF) return (i + static_cast<std::size_t>(__builtin_ctz(~good))) / kUnit;
  }
  if (bytes >= 16) {
    // The last block, overlapping units already known good.
    const unsigned good = goodBits(bytes - 16);
    return good == 0xFFFF ? n : (bytes - 16 + static_cast<std::size_t>(__builtin_ctz(~good))) / kUnit;
  }
  return n;  // not reached: callers give at least one block
}

// Bytes set where the units at `at` agree and are not NUL.
template <std::size_t kUnit>
QDR_AVX2 __m256i goodAvx2(const char* a, const char* b, std::size_t at) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
  const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
  const __m256i same = kUnit == 2 ? _mm256_cmpeq_epi16(va, vb) : _mm256_cmpeq_epi8(va, vb);
  const __m256i nul = kUnit == 2 ? _mm256_cmpeq_epi16(va, zero) : _mm256_cmpeq_epi8(va, zero);
  return _mm256_andnot_si256(nul, same);
}

QDR_AVX2 std::uint32_t bitsAvx2(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

template <std::size_t kUnit>
__attribute__((target("avx2"))) std::size_t firstStopAvx2(const char* a, const char* b, std::size_t n) {
  const std::size_t bytes = n * kUnit;
  std::size_t i = 0;
  for (; i + 128 <= bytes; i += 128) {
    const __m256i all =
        _mm256_and_si256(_mm256_and_si256(goodAvx2<kUnit>(a, b, i), goodAvx2<kUnit>(a, b, i + 32)),
                         _mm256_and_si256(goodAvx2<kUnit>(a, b, i + 64), goodAvx2<kUnit>(a, b, i + 96)));
    if (bitsAvx2(all) != 0xFFFFFFFFu) break;
  }
  for (; i + 32 <= bytes; i += 32) {
    const std::uint32_t g = bitsAvx2(goodAvx2<kUnit>(a, b, i));
    if (g != 0xFFFFFFFFu) return (i + static_cast<std::size_t>(__builtin_ctz(~g))) / kUnit;
  }
  if (bytes >= 32) {
    // The last block, overlapping units already known good.
    const std::uint32_t g = bitsAvx2(goodAvx2<kUnit>(a, b, bytes - 32));
    return g == 0xFFFFFFFFu ? n : (bytes - 32 + static_cast<std::size_t>(__builtin_ctz(~g))) / kUnit;
  }
  return firstStopSse2<kUnit>(a, b, n);
}

template <std::size_t kUnit>
std::size_t firstStopVector(const char* a, const char* b, std::size_t n) {
  return hasAvx2() && n * kUnit >= 64 ? firstStopAvx2<kUnit>(a, b, n) : firstStopSse2<kUnit>(a, b, n);
}

}  // namespace

#endif

namespace {

template <class C>
std::size_t firstStopByUnit(const C* a, const C* b, std::size_t n) {
  std::size_t i = 0;
  while (i < n && a[i] == b[i] && a[i] != 0) ++i;
  return i;
}

}  // namespace

#ifdef QDR_UNIT_SCAN_X86

std::size_t utf16Length(const char16_t* text) {
  if ((reinterpret_cast<std::uintptr_t>(text) & 1) != 0) {
    // Units at odd addresses do not line up with the vector lanes; each is
    // read bytewise.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = 0;
    while ((bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    return n;
  }
  return hasAvx2() ? utf16LengthAvx2(text) : utf16LengthSse2(text);
}

// Below one vector the walk is quicker.
std::size_t firstDifferenceOrNul(const char16_t* a, const char16_t* b, std::size_t n) {
  if (n < 8) return firstStopByUnit(a, b, n);
  return firstStopVector<2>(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), n);
}

std::size_t firstDifferenceOrNul(const char* a, const char* b, std::size_t n) {
  if (n < 16) return firstStopByUnit(a, b, n);
  return firstStopVector<1>(a, b, n);
}

#else

bool hasAvx2() { return false; }

std::size_t utf16Length(const char16_t* text) {
  const char16_t* p = text;
  while (*p != 0) ++p;
  return static_cast<std::size_t>(p - text);
}

std::size_t firstDifferenceOrNul(const char16_t* a, const char16_t* b, std::size_t n) {
  return firstStopByUnit(a, b, n);
}
std::size_t firstDifferenceOrNul(const char* a, const char* b, std::size_t n) { return firstStopByUnit(a, b, n); }

#endif

}  // namespace qdr_internal
