// VxTextCodec.h - the conversions behind the string classes: narrow text in
// the host's LC_CTYPE, and the UTF-8 encoder and decoders. Private to the
// strings area (the encoder is offered to the library in strings/internal/Utf8.h).
#pragma once

#include "strings/internal/Utf8.h"
#include "strings/VxUnitScan.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qdr_internal {

// The platform toolkit's narrow-text conversions (w32_system/internal/VxText.h)
// under the strings' rule, Unconvertible::Stop:
//
// Appends the host multibyte text as UTF-16 (each byte as its unit in the
// "C" locale, glibc in other locales, characters above U+FFFF split into
// surrogate pairs). Stops at the first byte sequence that does not convert,
// keeping what came before; returns false then.
bool appendNarrowAsWide(std::u16string& out, std::string_view bytes);

// Appends the UTF-16 text in the host multibyte encoding (surrogate pairs
// joined first); the whole text is converted, however many bytes it needs.
// Stops at the first unit that does not convert (a unit above 0xFF in the
// "C" locale, a lone surrogate or an unmappable character elsewhere), keeping
// what came before; returns false then.
bool appendWideAsNarrow(std::string& out, std::u16string_view units);

// The library's lenient UTF-8 state machine over exactly `length` bytes
// (the callers stop at a NUL first). Appends to `out`; false when a stray
// continuation byte was met.
bool appendUtf8Lenient(std::u16string& out, const unsigned char* bytes, std::size_t length);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no
// cut sequences), the toolkit's decoder; false at the first fault, with
// `out` then as it was.
bool appendUtf8Strict(std::u16string& out, std::string_view bytes);

}  // namespace qdr_internal
