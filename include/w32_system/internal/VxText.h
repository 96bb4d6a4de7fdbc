// VxText.h - the text helpers both libraries share: UTF-16 surrogates, the
// one test for the "C" locale of the host's LC_CTYPE, the "C" locale object,
// the one conversion between narrow text in the host's LC_CTYPE and UTF-16,
// the one strict UTF-8 decoder, and the numbers of the library's text forms
// (read and written in the "C" locale whatever the host set, doubles with the
// one round-trip rule). Each conversion takes what it does with a character
// it cannot convert as a parameter, so that every caller keeps its own rule.
// Internal to the two libraries (not installed).
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cwchar>
#include <limits>
#include <type_traits>
#include <locale.h>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qdr_internal::w32 {

constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
// The code point of a high and a low surrogate.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// The two units of a code point above U+FFFF.
constexpr char16_t highSurrogateOf(char32_t cp) { return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)); }
constexpr char16_t lowSurrogateOf(char32_t cp) { return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)); }

// The "C" locale's character classes, whatever locale the host set: white
// space is ' ', '\t', '\n', '\v', '\f', '\r'; digits are '0'-'9'.
constexpr bool isCSpace(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }
constexpr bool isCDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The leading decimal integer of a NUL-terminated text as atol reads it in the
// "C" locale: white space, an optional sign, digits; reading stops at the
// first other unit. The magnitude saturates at 2^40, far above the 32-bit
// range, so callers can clamp. False (value untouched) when there are no digits.
template <class C>
bool readLeadingIntegerC(const C* p, long long& value) {
  using U = std::make_unsigned_t<C>;
  while (isCSpace(static_cast<U>(*p))) ++p;
  bool negative = false;
  if (*p == C('+') || *p == C('-')) negative = (*p++ == C('-'));
  if (!isCDigit(static_cast<U>(*p))) return false;
  constexpr long long kSaturated = 1LL << 40;
  long long magnitude = 0;
  for (; isCDigit(static_cast<U>(*p)); ++p)
    if (magnitude < kSaturated) magnitude = magnitude * 10 + (*p - C('0'));
  value = negative ? -magnitude : magnitude;
  return true;
}

// A 64-bit integer clamped to the int range.
constexpr int clampToInt(long long v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v)); }

// A double truncated toward zero into the integer type I, defined for every
// value: beyond I's range it saturates at I's limits, and NaN gives 0.
template <class I>
I saturatingCast(double value) {
  static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>);
  if (std::isnan(value)) return 0;
  // 2^digits is exact in a double and the first value above I's maximum.
  constexpr double upper = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
  if (!(value < upper)) return std::numeric_limits<I>::max();
  if constexpr (std::is_signed_v<I>) {
    if (value < -upper) return std::numeric_limits<I>::min();
  } else {
    if (value <= -1.0) return 0;
  }
  return static_cast<I>(value);
}

// True while the calling thread's LC_CTYPE is the "C"/"POSIX" locale (codeset
// "ANSI_X3.4-1968"), where narrow text passes byte for unit. An unknown
// codeset is no "C" locale: its text goes through the C library's conversion.
W32_API bool IsCLocaleCtype();

// Widens the leading run of ASCII bytes of p[0..n) into d, 16 at a time;
// returns its length. It may write up to 16 units past the run (within
// d[0..n)), which the caller overwrites.
inline std::size_t widenAsciiRun(const unsigned char* p, std::size_t n, char16_t* d) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(v, zero));
    const int mask = _mm_movemask_epi8(v);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && p[i] < 0x80) {
    d[i] = p[i];
    ++i;
  }
  return i;
}

// What a conversion does with a character it cannot convert.
enum class Unconvertible {
  Fail,     // the conversion fails: false (the string forms leave the text as it was)
  Replace,  // U+FFFD (into UTF-16) or '?' (into narrow text) stands for it, and the conversion goes on
  Stop,     // the text ends before it: what came before is kept, and false
};

// Narrow text in the host's LC_CTYPE as UTF-16, each unit handed to
// sink(char16_t). In the "C"/"POSIX" locale each byte is the unit of the same
// value. Elsewhere glibc decodes it (an ASCII byte in the initial shift state
// is that unit), a code point above U+FFFF becomes a surrogate pair, and an
// embedded NUL byte is the unit 0. A sequence that does not decode (invalid,
// cut short at the end, or no Unicode scalar value) follows `rule`: Replace
// gives U+FFFD for its first byte and goes on at the next byte (in the initial
// shift state); Fail and Stop return false there, what was emitted before it
// staying emitted. True when everything converted.
template <class Sink>
bool decodeNarrow(std::string_view bytes, Unconvertible rule, Sink&& sink);

// UTF-16 as narrow text in the host's LC_CTYPE, each byte handed to
// sink(char). In the "C"/"POSIX" locale a unit up to 0xFF is the byte of the
// same value. Elsewhere a surrogate pair is joined and glibc encodes the code
// point (a unit below 0x80 in the initial shift state is that byte). A unit
// that cannot be converted (above 0xFF in the "C" locale, a lone surrogate,
// a character the locale lacks) follows `rule` as in decodeNarrow, with '?'
// as the replacement.
template <class Sink>
bool encodeNarrow(std::u16string_view units, Unconvertible rule, Sink&& sink);

// The string forms: append the converted text to `out`; under
// Unconvertible::Fail a failed conversion leaves `out` as it was.
W32_API bool AppendNarrowAsUtf16(std::u16string& out, std::string_view bytes, Unconvertible rule);
W32_API bool AppendUtf16AsNarrow(std::string& out, std::u16string_view units, Unconvertible rule);

// What one U+FFFD of the UTF-8 decoder stands for.
enum class ReplaceEach {
  Byte,      // each byte that starts no well-formed sequence
  Sequence,  // a bad sequence's first byte with the continuation bytes read after it
};

// Strict UTF-8 (no overlong forms, surrogates, values above U+10FFFF or cut
// sequences) appended to `out` as UTF-16. What does not decode follows
// `rule`: Replace puts U+FFFD for it (as `each` says) and goes on; Fail
// leaves `out` as it was; Stop keeps what came before. False when something
// did not decode, except under Replace.
W32_API bool AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes, Unconvertible rule,
                               ReplaceEach each = ReplaceEach::Byte);

// The "C" locale (made once, never freed), for the *_l functions.
W32_API locale_t CLocale();

// atof in the "C" locale over the text's leading ASCII (blanks skipped):
// 0.0 when it does not begin with a number.
W32_API double ReadDoubleC(const char16_t* text);

// std::from_chars of the decimal number at the start of [first, last) ("C"
// rules, correctly rounded; no blanks, no leading '+'), with strtod's answer
// where the value lies beyond the double range: +-infinity when too large,
// +-0 when too small. Returns the end of the number, or `first` (value
// untouched) when none begins there.
W32_API const char* ReadDecimalC(const char* first, const char* last, double& value);

// What the round-trip rule writes when the first form does not read back.
enum class RoundTripFallback {
  Exact17g,  // "%.17g", which always reads back: the library's XML texts
  Shortest,  // the shortest text that reads back (std::to_chars): JSON
};

// Appends the double in `format` ("%.15f", "%.15g", "%.6f") when that text
// reads back to the same value (NaN for NaN), else in the fallback form.
W32_API void AppendRoundTripDouble(std::string& out, double value, const char* format,
                                   RoundTripFallback fallback = RoundTripFallback::Exact17g);
W32_API void AppendRoundTripDouble(std::u16string& out, double value, const char16_t* format,
                                   RoundTripFallback fallback = RoundTripFallback::Exact17g);

template <class Sink>
bool decodeNarrow(std::string_view bytes, Unconvertible rule, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (IsCLocaleCtype()) {
    for (std::size_t i = 0; i < n; ++i) sink(static_cast<char16_t>(p[i]));
    return true;
  }
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80 && std::mbsinit(&state)) {
      // Every locale glibc ships keeps ASCII as is.
      sink(static_cast<char16_t>(p[i++]));
      continue;
    }
    wchar_t wc = 0;
    std::size_t used = std::mbrtowc(&wc, bytes.data() + i, n - i, &state);
    if (used == 0) used = 1;  // an embedded NUL
    const auto cp = static_cast<char32_t>(wc);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || cp > 0x10FFFF ||
        isSurrogate(cp)) {
      if (rule != Unconvertible::Replace) return false;
      sink(u'\uFFFD');
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      sink(highSurrogateOf(cp));
      sink(lowSurrogateOf(cp));
    } else {
      sink(static_cast<char16_t>(cp));
    }
    i += used;
  }
  return true;
}

template <class Sink>
bool encodeNarrow(std::u16string_view units, Unconvertible rule, Sink&& sink) {
  const std::size_t n = units.size();
  if (IsCLocaleCtype()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (units[i] <= 0xFF) {
        sink(static_cast<char>(units[i]));
      } else {
        if (rule != Unconvertible::Replace) return false;
        sink('?');
      }
    }
    return true;
  }
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = units[i];
    if (cp < 0x80 && std::mbsinit(&state)) {
      sink(static_cast<char>(cp));
      continue;
    }
    std::size_t written = static_cast<std::size_t>(-1);
    if (isHighSurrogate(cp) && i + 1 < n && isLowSurrogate(units[i + 1])) {
      cp = joinSurrogates(cp, units[++i]);
      written = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
    } else if (!isSurrogate(cp)) {
      written = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
    }
    if (written == static_cast<std::size_t>(-1)) {
      if (rule != Unconvertible::Replace) return false;
      sink('?');
      state = std::mbstate_t{};
      continue;
    }
    for (std::size_t k = 0; k < written; ++k) sink(bytes[k]);
  }
  return true;
}

}  // namespace qdr_internal::w32
