// VxFormat.h - the library's one formatter, with the family's legacy printf rules.
//
// In a wide (char16_t) format "%s" and "%c" take 16-bit text and "%hs", "%hc"
// and "%S" narrow text; in a narrow format "%s" is narrow and "%S" 16-bit text.
// "%I64d", "%I64u", "%I64x" are 64-bit; "%Id", "%Iu", "%Ix" pointer-sized;
// "%ld" and "%lu" are 32-bit (the platform's long); "%lld" is 64-bit.
// "%p" gives 16 upper-case hexadecimal digits without prefix. "%n" is not
// implemented (it writes nothing and consumes its argument). Numbers are
// formatted in the "C" locale whatever locale the host set, and floating point
// is correctly rounded, digit for digit as glibc's snprintf.
// A null text argument prints "(null)".
//
// Text of the other width is converted in the host's LC_CTYPE, and a text that
// cannot be converted fails the whole format, as the legacy runtime's did:
// - narrow text in a wide format ("%hs", "%S") with a byte sequence that is
//   invalid or incomplete in a multibyte locale (in the "C"/"POSIX" locale
//   every byte converts, as the unit of the same value);
// - 16-bit text in a narrow format ("%S", "%ls", "%ws") with a unit the locale
//   cannot represent: above 0xFF in the "C"/"POSIX" locale, a lone surrogate,
//   or a character the multibyte encoding lacks.
// The single-character forms ("%hc", "%C", "%lc") never fail: such a
// character prints as U+FFFD (wide format) or '?' (narrow format).
//
// Each call measures first and writes once: formatting into a string grows it
// at most once.
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstdarg>
#include <cstddef>
#include <string>

// What VX_FormatAppend(V) returns for a format that fails (see above).
inline constexpr std::size_t VX_FORMAT_FAILED = static_cast<std::size_t>(-1);

// Appends the formatted text to `out`; returns the number of units appended,
// or VX_FORMAT_FAILED with `out` unchanged.
W32_API std::size_t VX_FormatAppendV(std::u16string& out, const char16_t* format, va_list args);
W32_API std::size_t VX_FormatAppendV(std::string& out, const char* format, va_list args);
W32_API std::size_t VX_FormatAppend(std::u16string& out, const char16_t* format, ...);
W32_API std::size_t VX_FormatAppend(std::string& out, const char* format, ...);

// Writes the formatted, NUL-terminated text into `buffer`, which must be large
// enough (the family's unbounded form); returns the units written without the
// NUL, or -1 (an empty text written) for a format that fails.
W32_API int VX_swprintf(char16_t* buffer, const char16_t* format, ...);
// The bounded form: writes at most count - 1 units and a NUL; returns the
// length of the whole formatted text (as snprintf does), or -1 for a null
// format or one that fails (an empty text written when count > 0).
W32_API int VX_snwprintf(char16_t* buffer, std::size_t count, const char16_t* format, ...);
W32_API int VX_vsnwprintf(char16_t* buffer, std::size_t count, const char16_t* format, va_list args);
