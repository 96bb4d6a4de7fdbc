// JsonText.h - the character rules and scanners behind the text-backed JSON
// classes. Internal to the library.
//
// Every scanner takes a pointer into a NUL-terminated buffer and stops at the
// first NUL, which begins no value: the buffers of CVxStringW end in one, so a
// scan never reads past the text. The scanners that skip long runs also take
// `end`, the buffer's terminating NUL, and read blocks of units only before it. Lengths fit an int because texts of 2^31
// units or more never reach the scanners.
#pragma once

#include "qdr_system/strings/CVxStringW.h"
#include "w32_system/internal/VxText.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdr_internal::json {

// Texts this long or longer are refused: positions are signed 32-bit.
inline constexpr std::uint64_t kMaxTextLength = std::uint64_t{1} << 31;

// The "C" locale's white space and digits, whatever locale the host set.
inline bool isWhite(char16_t c) { return qdr_internal::w32::isCSpace(c); }
inline bool isDigit(char16_t c) { return qdr_internal::w32::isCDigit(c); }
inline bool isHexDigit(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

inline int scanWhite(const char16_t* p) {
  const char16_t* q = p;
  while (isWhite(*q)) ++q;
  return static_cast<int>(q - p);
}

// The length of the valid escape sequence at p (p[0] is a backslash): 2 for
// \" \\ \/ \b \f \n \r \t, 6 for \u and four hexadecimal digits, else 0.
inline int escapeLength(const char16_t* p) {
  switch (p[1]) {
    case u'"':
    case u'\\':
    case u'/':
    case u'b':
    case u'f':
    case u'n':
    case u'r':
    case u't': return 2;
    case u'u': return isHexDigit(p[2]) && isHexDigit(p[3]) && isHexDigit(p[4]) && isHexDigit(p[5]) ? 6 : 0;
    default: return 0;
  }
}

// The messages of the parse functions, as the family's callers know them.
inline constexpr char16_t kUnbalancedQuotes[] = u"Unballanced quotation marks";
inline constexpr char16_t kBadEscape[] = u"Unrecognized escape sequence";
inline constexpr char16_t kNoFractionDigits[] = u"Number parse erorr: a number must follow decimal point!";
inline constexpr char16_t kNoExponentDigits[] = u"Number parse error: a number must follow exponent sign!";
inline constexpr char16_t kUnbalancedArray[] = u"Unballanced brackets while parsing Array";
inline constexpr char16_t kUnbalancedObject[] = u"Unballanced braces while parsing Object";
inline constexpr char16_t kArrayExpectedValue[] = u"Expected value while parsing Array!";
inline constexpr char16_t kArrayExpectedSeparator[] = u"Expected ',' or ']' while parsing Array!";
inline constexpr char16_t kObjectExpectedName[] = u"Expected '\"' while parsing Object!";
inline constexpr char16_t kObjectExpectedColon[] = u"Expected ':' while parsing Object!";
inline constexpr char16_t kObjectExpectedValue[] = u"Expected value while parsing Object!";
inline constexpr char16_t kObjectExpectedSeparator[] = u"Expected ',' or '}' while parsing Object!";
inline constexpr char16_t kUnbalancedBrackets[] = u"Unballanced brackets";
inline constexpr char16_t kUnbalancedBraces[] = u"Unballanced braces";
// A value nesting deeper than kMaxTreeDepth: walking it would cost depth x size.
inline constexpr char16_t kTooDeep[] = u"Nesting too deep";
// reformat's result would not fit the 32-bit positions.
inline constexpr char16_t kTooLarge[] = u"Result too large";

// A message replaces what the error output held; a null output takes none.
inline void setError(CVxStringW* error, const char16_t* message) {
  if (error) *error = message;
}

// "null" in any ASCII letter case: 4, else 0.
int scanNull(const char16_t* p);
// "true" (4) or "false" (5) in any ASCII letter case, else 0.
int scanBool(const char16_t* p, bool* value);
// A JSON number: its length, 0, or -1 with the message. `integer` (may be
// null) tells whether it has neither fraction nor exponent.
int scanNumber(const char16_t* p, bool* integer, CVxStringW* error);
// The double of a number text that scanNumber measured ("C" rules, correctly
// rounded; past the double range ±infinity, below it ±0).
double numberValue(const char16_t* p, int length);
// The int of an integer number text; false (value untouched) outside the int range.
bool integerValue(const char16_t* p, int length, int* value);
// A string with its quotes: its length, 0, or -1 with the message.
int scanString(const char16_t* p, const char16_t* end, CVxStringW* error);
// "[" ... "]" or "{" ... "}" with strings skipped: its length, 0 or -1. A
// value nesting more than `maxDepth` levels (arrays and objects together, its
// own bracket the first) gives -1 with kTooDeep.
int scanArray(const char16_t* p, const char16_t* end, int maxDepth, CVxStringW* error);
int scanObject(const char16_t* p, const char16_t* end, int maxDepth, CVxStringW* error);
// The first value kind found: its length, 0 when none begins here, -1 when
// one begins but is malformed or too deep (its message written).
int scanValue(const char16_t* p, const char16_t* end, int maxDepth, CVxStringW* error);

// Appends the text as the content of a JSON string: '"', units below U+0020
// and lone surrogates escaped, a backslash that begins no valid escape
// doubled, everything else (valid escapes included) as written.
void appendEscaped(std::u16string& out, const char16_t* text, std::size_t length);

// The number of blanks for `level` indents of `width`, in 64 bits: 0 when the
// product is below 1.
inline std::int64_t indentUnits(std::int64_t level, int width) {
  const std::int64_t units = level * width;
  return units > 0 ? units : 0;
}

}  // namespace qdr_internal::json
