// VxTextCodec.cpp - narrow text in the host's LC_CTYPE and the UTF-8 codecs.
#include "strings/VxTextCodec.h"

#include <langinfo.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qdr_internal {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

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
  cp -= 0x10000;
  d[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  d[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Widens the leading run of ASCII bytes, 16 at a time; returns its length.
// It may write up to 16 units past the run (within [d, d + n)), which the
// caller overwrites.
std::size_t widenAsciiRun(const unsigned char* p, std::size_t n, char16_t* d) {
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

// Narrows the leading run of units below 0x80, 16 at a time; returns its
// length. It may write up to 16 bytes past the run (within [d, d + n)).
std::size_t narrowAsciiRun(const char16_t* s, std::size_t n, unsigned char* d) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero)) == 0xFFFF) {
      i += 16;  // all 16 units are ASCII
      continue;
    }
    // Two mask bits per unit: set where the unit has a bit above 0x7F.
    const unsigned asciiA = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero)));
    const unsigned asciiB = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, high), zero)));
    const unsigned other = ~(asciiA | (asciiB << 16));
    if (other != 0) return i + static_cast<std::size_t>(__builtin_ctz(other)) / 2;
    i += 16;
  }
#endif
  while (i < n && s[i] < 0x80) {
    d[i] = static_cast<unsigned char>(s[i]);
    ++i;
  }
  return i;
}

}  // namespace

std::size_t utf16Length(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

bool isByteLocale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

bool appendNarrowAsWide(std::u16string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (isByteLocale()) {
    const std::size_t old = out.size();
    out.resize(old + n);
    for (std::size_t i = 0; i < n; ++i) out[old + i] = p[i];
    return true;
  }
  std::mbstate_t state{};
  std::size_t i = 0;
  char16_t units[2];
  while (i < n) {
    if (p[i] < 0x80 && std::mbsinit(&state)) {
      // Every locale glibc ships keeps ASCII as is.
      out.push_back(p[i++]);
      continue;
    }
    wchar_t wc = 0;
    const std::size_t r = std::mbrtowc(&wc, bytes.data() + i, n - i, &state);
    if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2) || r == 0) return r == 0;
    const auto cp = static_cast<char32_t>(wc);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.append(units, putCodePoint(units, cp));
    i += r;
  }
  return true;
}

bool appendWideAsNarrow(std::string& out, std::u16string_view units) {
  const std::size_t n = units.size();
  if (isByteLocale()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (units[i] > 0xFF) return false;
      out.push_back(static_cast<char>(units[i]));
    }
    return true;
  }
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = units[i];
    if (cp < 0x80 && std::mbsinit(&state)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (isHighSurrogate(cp) && i + 1 < n && isLowSurrogate(units[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
      return false;
    }
    const std::size_t r = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
    if (r == static_cast<std::size_t>(-1)) return false;
    out.append(bytes, r);
  }
  return true;
}

bool appendUtf8(std::string& out, std::u16string_view units, LoneSurrogate lone) {
  const std::size_t n = units.size();
  const char16_t* s = units.data();
  out.reserve(out.size() + n);  // exact for ASCII; more text grows the string as it goes
  // Encoded through a stack block, so the string is never zero-filled ahead.
  constexpr std::size_t kBlock = 4096;
  unsigned char block[kBlock];
  bool ok = true;
  std::size_t i = 0;
  while (i < n && ok) {
    unsigned char* d = block;
    unsigned char* const end = block + kBlock - 4;  // room for the longest sequence
    while (i < n && d < end) {
      char32_t u = s[i];
      if (u < 0x80) {
        const std::size_t run = narrowAsciiRun(s + i, std::min<std::size_t>(n - i, static_cast<std::size_t>(end - d)), d);
        i += run;
        d += run;
        continue;
      }
      if (u < 0x800) {
        d[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
        d[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        d += 2;
        ++i;
        continue;
      }
      if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(s[i + 1])) {
        const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        d[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        d[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        d[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        d[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        d += 4;
        i += 2;
        continue;
      }
      if (isHighSurrogate(u) || isLowSurrogate(u)) {
        if (lone == LoneSurrogate::Refuse) {
          ok = false;
          break;
        }
        if (lone == LoneSurrogate::Replace) u = kReplacementChar;
      }
      d[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      d[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      d[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      d += 3;
      ++i;
    }
    out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(d - block));
  }
  return ok;
}

bool appendUtf8Lenient(std::u16string& out, const unsigned char* bytes, std::size_t length) {
  out.reserve(out.size() + length);  // every byte gives at most one unit (4 bytes give at most 2)
  constexpr std::size_t kBlock = 2048;
  char16_t block[kBlock];
  int pending = 0;
  char32_t accumulator = 0;
  bool ok = true;
  std::size_t i = 0;
  while (i < length) {
    char16_t* d = block;
    char16_t* const end = block + kBlock - 2;  // room for a surrogate pair
    while (i < length && d < end) {
      const unsigned char b = bytes[i];
      if (b < 0x80) {
        // An ASCII byte is appended whatever the state: a pending sequence
        // goes on with the next continuation byte.
        const std::size_t run = widenAsciiRun(bytes + i, std::min<std::size_t>(length - i, static_cast<std::size_t>(end - d)), d);
        i += run;
        d += run;
        continue;
      }
      // Shortcuts for whole two- and three-byte sequences met outside a
      // sequence: the state machine would give the same unit.
      if (pending <= 0 && (b & 0xE0) == 0xC0 && i + 1 < length && (bytes[i + 1] & 0xC0) == 0x80) {
        *d++ = static_cast<char16_t>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
        pending = 0;
        accumulator = 0;
        i += 2;
        continue;
      }
      if (pending <= 0 && (b & 0xF0) == 0xE0 && i + 2 < length && (bytes[i + 1] & 0xC0) == 0x80 &&
          (bytes[i + 2] & 0xC0) == 0x80) {
        *d++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
        pending = 0;
        accumulator = 0;
        i += 3;
        continue;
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
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t old = out.size();
  out.resize(old + n);
  char16_t* const base = out.data() + old;
  char16_t* d = base;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      const std::size_t run = widenAsciiRun(p + i, n - i, d);
      i += run;
      d += run;
      continue;
    }
    std::size_t need;
    char32_t cp, minimum;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F, minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F, minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (n - i - 1 < need) return false;
    for (std::size_t k = 1; k <= need; ++k) {
      const unsigned char c = p[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    d += putCodePoint(d, cp);
    i += need + 1;
  }
  out.resize(old + static_cast<std::size_t>(d - base));
  return true;
}

}  // namespace qdr_internal
