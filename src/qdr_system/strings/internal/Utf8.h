// Utf8.h - the strings' UTF-8 encoder and lenient decoder, for the library's
// other areas that write or read UTF-8 text. Internal to the library.
#pragma once

#include <string>
#include <string_view>

namespace qdr_internal {

// What the UTF-8 encoder does with a surrogate unit that is not part of a pair.
enum class LoneSurrogate { EncodeAsIs, Replace, Refuse };

// Appends the UTF-8 of the units; false (with the text before it appended)
// when a lone surrogate is met under LoneSurrogate::Refuse.
bool appendUtf8(std::string& out, std::u16string_view units, LoneSurrogate lone);

// The strict decoder, but each byte that starts no well-formed sequence
// becomes U+FFFD and decoding goes on with the next byte.
void appendUtf8Replacing(std::u16string& out, std::string_view bytes);

// UTF-16 to glibc's 32-bit wchar_t text and back, for the wide C runtime
// calls (wcsftime). Pairs are joined and split; a lone surrogate passes as its
// own value both ways, a value above U+10FFFF comes back as U+FFFD.
void appendUtf16AsWchar(std::wstring& out, std::u16string_view units);
void appendWcharAsUtf16(std::u16string& out, std::wstring_view text);

}  // namespace qdr_internal
