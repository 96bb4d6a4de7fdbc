// CVxStringUtils.h - the library's own lenient UTF-8 / UTF-16 codec, a UTF-8
// check, joining and number reading.
//
// Unlike CVxStringW::FromStdStringUtf8/ToStdStringUtf8, these members never
// throw: they are lenient with ill-formed input and report problems through
// their bool result, keeping everything they decoded. No member writes or
// skips a byte-order mark. A null source pointer counts as an empty text. No
// state and no locks: any thread may call them for distinct targets.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringW.h"

#include <vector>

class QDR_API CVxStringUtils {
 public:
  CVxStringUtils() = default;
  CVxStringUtils(const CVxStringUtils&) = default;
  // No data: the assignments do nothing.
  CVxStringUtils& operator=(const CVxStringUtils&) { return *this; }
  CVxStringUtils& operator=(CVxStringUtils&&) { return *this; }

  // Empties the target and appends the decoded NUL-terminated UTF-8 source;
  // true unless a stray continuation byte was met. Lenient: an ASCII byte
  // inside a sequence is appended and the sequence goes on; an unfinished
  // sequence before a new lead byte is dropped; bytes F8-FF are ignored;
  // overlong forms and surrogate values up to U+FFFF are taken as they decode;
  // U+10000-U+10FFFF become a surrogate pair; values above U+10FFFF become
  // U+FFFD.
  static bool UTF8toW(const char* source, CVxStringW& target);
  // As UTF8toW, reading at most n bytes (fewer when a NUL comes first).
  // Neither checks the text: an undecodable byte (a cut sequence, F8-FF) is
  // dropped and the result is still true (false only for a stray
  // continuation byte), so a caller that must refuse bad UTF-8 decodes with
  // the strict CVxStringW::FromStdStringUtf8 first.
  static bool UTF8toWn(const char* source, CVxStringW& target, unsigned int n);
  // Empties the target and appends the UTF-8 of the source: a well-formed
  // surrogate pair becomes one 4-byte sequence, a lone surrogate is encoded
  // by itself in 3 bytes. Always true.
  static bool WtoUTF8(const char16_t* source, CVxStringA& target);
  // Empties the target and copies `count` units (-1: up to the first 0 unit;
  // any other count below 1 gives true and an empty target). Stops and gives
  // false at a lone low surrogate, a high surrogate not followed by a low one,
  // or a high surrogate as the last unit; the target keeps what came before.
  static bool UTF16toW(const unsigned short* source, int count, CVxStringW& target);
  // With a null buffer: size = length + 1, true. Otherwise false (nothing
  // written) when size < length + 1, else copies the source and fills the rest
  // of the `size` units with 0, true.
  static bool WtoUTF16(const char16_t* source, unsigned short* buffer, int& size);
  // Lead bytes need their continuation bytes (the text must not end first);
  // stray continuation bytes, F8-FF and ED A0-BF (surrogates) are invalid.
  // Overlong forms and F4 90+/F5-F7 sequences pass. Null or empty is valid.
  static bool utf8_check_is_valid(const char* text);
  // The items with the separator between each two.
  static CVxStringW Join(const std::vector<CVxStringW>& items, const CVxStringW& separator);

  // atol of the text ("C" locale: leading white space, a sign, digits up to
  // the first non-digit, 0 without digits), clamped to the int range as a
  // 32-bit long clamps. Always true.
  static bool ToNumber(CVxStringA text, int& value);
  // The same value stored in the unsigned (a negative number keeps its bits).
  static bool ToNumber(CVxStringA text, unsigned int& value);
  // scanf "%d" of the wide text: the value keeps its old content when no
  // number is read; out-of-range values clamp to the int range. Always true.
  static bool ToNumber(CVxStringW text, int& value);
  // scanf "%u": an unsigned decimal (a '-' sign negates modulo 2^32);
  // out-of-range values clamp to UINT_MAX; unchanged when no number is read.
  static bool ToNumber(CVxStringW text, unsigned int& value);
  // Plain texts would fit both string kinds: these pick the right one.
  static bool ToNumber(const char* text, int& value) { return ToNumber(CVxStringA(text), value); }
  static bool ToNumber(const char* text, unsigned int& value) { return ToNumber(CVxStringA(text), value); }
  static bool ToNumber(const char16_t* text, int& value) { return ToNumber(CVxStringW(text), value); }
  static bool ToNumber(const char16_t* text, unsigned int& value) { return ToNumber(CVxStringW(text), value); }

  // Placeholders: always the empty text (a static "", never freed) or false,
  // changing nothing.
  static const char* GuessEncoding(const void* data, unsigned int size);
  static const char* GuessEncoding(CVxStringW text);
  static bool Binary2Wide(const void* data, unsigned int size, CVxStringW& target, const char* encoding);
  static bool Wide2Binary(const char16_t* text, CVxStringA& target, const char* encoding);
};
