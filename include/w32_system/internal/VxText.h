// VxText.h - the text helpers both libraries share: UTF-16 surrogates, the
// one test for the "C" locale of the host's LC_CTYPE, the "C" locale object,
// and the numbers of the library's text forms (read and written in the "C"
// locale whatever the host set, doubles with the one round-trip rule).
// Internal to the two libraries (not installed).
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstddef>
#include <locale.h>
#include <string>

namespace w32_internal {

constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
// The code point of a high and a low surrogate.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }
// The two units of a code point above U+FFFF.
constexpr char16_t highSurrogateOf(char32_t cp) { return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)); }
constexpr char16_t lowSurrogateOf(char32_t cp) { return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)); }

// True while the calling thread's LC_CTYPE is the "C"/"POSIX" locale (codeset
// "ANSI_X3.4-1968"), where narrow text passes byte for unit. An unknown
// codeset is no "C" locale: its text goes through the C library's conversion.
W32_API bool IsCLocaleCtype();

// The "C" locale (made once, never freed), for the *_l functions.
W32_API locale_t CLocale();

// atof in the "C" locale over the text's leading ASCII (blanks skipped):
// 0.0 when it does not begin with a number.
W32_API double ReadDoubleC(const char16_t* text);

// Appends the double in `format` ("%.15f", "%.15g") when that text reads back
// to the same value (NaN for NaN), else in "%.17g", which always does: the one
// rule of the library's XML texts.
W32_API void AppendRoundTripDouble(std::string& out, double value, const char* format);
W32_API void AppendRoundTripDouble(std::u16string& out, double value, const char16_t* format);

}  // namespace w32_internal
