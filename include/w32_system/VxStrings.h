// VxStrings.h - the platform layer's text helpers: conversions between UTF-16
// and narrow text, number reading, case-insensitive comparison and 32-bit
// lengths.
//
// Narrow text is UTF-8 when a call's UTF-8 flag is set; otherwise it follows
// the host's LC_CTYPE: in the "C"/"POSIX" locale each byte 0x00-0xFF is the
// unit of the same value and units above 0xFF cannot be converted; in other
// locales glibc's multibyte conversion is used, with surrogate pairs joined
// before and split after. Case-insensitive comparison maps each unit through
// towlower (wide) or tolower (narrow) of the current locale. Numbers are read
// in the "C" locale whatever locale the host set. All calls are thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstddef>

// Converts `length` units of `text` (-1: up to and including its NUL) into
// narrow text. With a null `buffer` returns the bytes needed; otherwise writes
// at most `size` bytes and returns the bytes written. The terminator is
// converted (and counted) only for length -1. Returns 0 on failure: a unit
// that cannot be converted, a negative length other than -1, or a buffer that
// is too small (its contents are then unspecified). In UTF-8 mode a unit that
// is not part of a valid surrogate pair becomes U+FFFD.
W32_API int VX_WChar2Char(const vxwchar* text, int length, char* buffer, int size, bool utf8);

// The reverse: `length` bytes of narrow `text` (-1: with its NUL) into UTF-16
// units, with the same rules for the buffer and the result. In UTF-8 mode an
// invalid sequence becomes U+FFFD; in other locales an invalid sequence fails.
W32_API int VX_Char2WChar(const char* text, int length, vxwchar* buffer, int size, bool utf8);

// Reads a decimal floating-point number ("C" locale, leading and trailing
// blanks allowed, also "inf" and "nan"). VX_E_NOTFOUND when the text is no
// number or has other text after it, VX_E_BADARG for null pointers; *value is
// set only on VX_OK. A value out of range gives +-HUGE_VAL or 0 as strtod does.
W32_API int VX_StringToDouble(const vxwchar* text, double* value);

// The number at the start of `text`, read as wcstod reads it but always in the
// "C" locale: leading blanks skipped, then a decimal or hexadecimal number,
// "inf" or "nan". *end (when not null) gets the first unit after the number,
// or `text` itself when there is none (the result is then 0). Null gives 0.
W32_API double VX_wcstod(const vxwchar* text, const vxwchar** end);

// The leading decimal integer of `text` (blanks, an optional sign, digits); 0
// when there is none; clamped to the int range. Null gives 0.
W32_API int VX_wtoi(const vxwchar* text);

// Case-insensitive comparison: 0 when equal, a negative or positive value when
// a sorts before or after b. Null sorts before every text and equals null.
W32_API int VX_stricmp(const char* a, const char* b);
W32_API int VX_strnicmp(const char* a, const char* b, std::size_t count);
W32_API int VX_wcsicmp(const vxwchar* a, const vxwchar* b);
W32_API int VX_wcsnicmp(const vxwchar* a, const vxwchar* b, std::size_t count);

// The length of a NUL-terminated text as an unsigned 32-bit count (0 for
// null). It saturates at INT_MAX, so callers that keep it in an int
// (`int n = strlen32(s);`) get the same value as those that keep it unsigned.
W32_API unsigned int strlen32(const char* text);
W32_API unsigned int wcslen32(const vxwchar* text);
