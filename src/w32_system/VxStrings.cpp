// VxStrings.cpp - text conversions, number reading, comparison and lengths.
#include "w32_system/VxStrings.h"

#include "VxInternal.h"
#include "w32_system/internal/VxText.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace qdr_internal::w32 {

namespace {

// The code point at text[i], joining a surrogate pair (i moves past it); a
// unit outside a valid pair comes back as itself.
char32_t nextCodePoint(const vxwchar* text, std::size_t length, std::size_t& i) {
  char32_t cp = text[i++];
  // The bound is tested before the next unit is read, so a high surrogate at the very end comes
  // back alone.
  if (isHighSurrogate(cp) && i < length && isLowSurrogate(text[i])) cp = joinSurrogates(cp, text[i++]);
  return cp;
}

}  // namespace

void appendUtf8(std::string& out, const vxwchar* text, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    char32_t cp = nextCodePoint(text, length, i);
    // UTF-8 has no form for a lone surrogate, so it is written as U+FFFD.
    if (isSurrogate(cp)) cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  AppendUtf8AsUtf16(out, text, Unconvertible::Replace, ReplaceEach::Sequence);
  return out;
}

bool copyOut(std::u16string_view text, vxwchar* buffer, std::size_t size) {
  // `size` is tested for zero first, since `size - 1` would otherwise wrap to a huge value. On
  // failure nothing is written.
  if (!buffer || size == 0 || text.size() > size - 1) return false;
  std::memcpy(buffer, text.data(), text.size() * sizeof(vxwchar));
  buffer[text.size()] = 0;
  return true;
}

}  // namespace qdr_internal::w32

namespace {

using qdr_internal::w32::appendUtf8;
using qdr_internal::w32::Unconvertible;

// An invalid UTF-8 sequence (its lead with the continuation bytes read after
// it) becomes one U+FFFD.
void appendUtf16(std::u16string& out, const char* text, std::size_t length) {
  qdr_internal::w32::AppendUtf8AsUtf16(out, std::string_view(text, length), Unconvertible::Replace,
                                       qdr_internal::w32::ReplaceEach::Sequence);
}

// Unlike the UTF-8 path, which replaces what it cannot convert, the locale conversions fail as a
// whole, and convertText then returns 0.
bool wideToLocale(std::string& out, const vxwchar* text, std::size_t length) {
  return qdr_internal::w32::AppendUtf16AsNarrow(out, std::u16string_view(text, length), Unconvertible::Fail);
}

bool localeToWide(std::u16string& out, const char* text, std::size_t length) {
  return qdr_internal::w32::AppendNarrowAsUtf16(out, std::string_view(text, length), Unconvertible::Fail);
}

// The count to report, or 0 when the result does not fit an int or the buffer.
template <typename Unit, typename Text>
int deliver(const Text& converted, Unit* buffer, int size) {
  if (converted.size() > static_cast<std::size_t>(INT_MAX)) return 0;
  int count = static_cast<int>(converted.size());
  // A null buffer asks for the needed size. No NUL is added here: the result ends in one only if
  // the converted source did.
  if (!buffer) return count;
  if (size < count) return 0;
  if (count > 0) std::memcpy(buffer, converted.data(), converted.size() * sizeof(Unit));
  return count;
}

}  // namespace

namespace {

// The shared frame of both directions: the source's extent (-1: with its
// NUL), the conversion, and the delivery into the caller's buffer.
template <typename Out, typename In, typename Text>
int convertText(const In* text, int length, Out* buffer, int size, bool utf8,
                void (*appendUtf)(Text&, const In*, std::size_t), bool (*appendLocale)(Text&, const In*, std::size_t)) {
  if (!text || length < -1) return 0;
  // With -1, "abc" counts as 4 units and the result includes the terminator; with 3 it does not. A
  // length of 0 yields 0, the same value as a failure.
  std::size_t units = length == -1 ? std::char_traits<In>::length(text) + 1 : static_cast<std::size_t>(length);
  Text converted;
  if (utf8) {
    appendUtf(converted, text, units);
  } else if (!appendLocale(converted, text, units)) {
    return 0;
  }
  return deliver(converted, buffer, size);
}

}  // namespace

int VX_WChar2Char(const vxwchar* text, int length, char* buffer, int size, bool utf8) {
  return convertText(text, length, buffer, size, utf8, &appendUtf8, &wideToLocale);
}

int VX_Char2WChar(const char* text, int length, vxwchar* buffer, int size, bool utf8) {
  return convertText(text, length, buffer, size, utf8, &appendUtf16, &localeToWide);
}

double VX_wcstod(const vxwchar* text, const vxwchar** end) {
  // Set before the null test, so the caller gets a defined `end` on every path.
  if (end) *end = text;
  if (!text) return 0;
  // The number's characters are ASCII: a wider unit ends the narrow copy and
  // the number with it, so offsets in the copy are offsets in the text.
  std::string narrow;
  for (std::size_t i = 0; text[i] != 0 && text[i] < 0x80; ++i) narrow += static_cast<char>(text[i]);
  char* stop = nullptr;
  // The "C" locale keeps '.' as the decimal point whatever the program's locale is.
  const double parsed = strtod_l(narrow.c_str(), &stop, qdr_internal::w32::CLocale());
  // For "1.5" followed by a euro sign the copy is "1.5", and `end` lands on offset 3. If no number
  // was read, `end` equals `text`, which VX_StringToDouble relies on.
  if (end) *end = text + (stop - narrow.c_str());
  return parsed;
}

// The whole text must be a number, apart from trailing white space: "2.5 " is accepted, "2.5x"
// gives VX_E_NOTFOUND. `*value` is written only on success.
int VX_StringToDouble(const vxwchar* text, double* value) {
  if (!text || !value) return VX_E_BADARG;
  const vxwchar* end = text;
  const double parsed = VX_wcstod(text, &end);
  if (end == text) return VX_E_NOTFOUND;
  while (*end != 0 && qdr_internal::w32::isCSpace(*end)) ++end;
  if (*end != 0) return VX_E_NOTFOUND;
  *value = parsed;
  return VX_OK;
}

int VX_wtoi(const vxwchar* text) {
  // Stays 0 for null text; a value outside int's range is clamped.
  long long value = 0;
  if (text) qdr_internal::w32::readLeadingIntegerC(text, value);
  return qdr_internal::w32::clampToInt(value);
}

namespace {

// Folds one UTF-16 unit at a time by the current locale, so letters that need a surrogate pair are
// not folded.
int lowerUnit(char16_t c) { return static_cast<int>(std::towlower(static_cast<wint_t>(c))); }
// tolower is undefined for negative values other than EOF, so bytes from 0x80 up must go through
// unsigned char.
int lowerByte(char c) { return std::tolower(static_cast<unsigned char>(c)); }

template <typename Unit, typename Lower>
int compareNoCase(const Unit* a, const Unit* b, std::size_t count, Lower lower) {
  // A null pointer sorts before any text, and two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (std::size_t i = 0; i < count; ++i) {
    int la = lower(a[i]);
    int lb = lower(b[i]);
    if (la != lb) return la < lb ? -1 : 1;
    // The folded units are equal at this point, so a NUL in `a` means that both texts end here.
    // "ab" against "abc" has already returned -1, as 0 is less than 'c'.
    if (a[i] == 0) return 0;
  }
  return 0;
}

}  // namespace

// SIZE_MAX stands for no limit, so the comparison ends at a difference or the NUL.
int VX_stricmp(const char* a, const char* b) { return compareNoCase(a, b, SIZE_MAX, lowerByte); }
int VX_strnicmp(const char* a, const char* b, std::size_t count) { return compareNoCase(a, b, count, lowerByte); }
int VX_wcsicmp(const vxwchar* a, const vxwchar* b) { return compareNoCase(a, b, SIZE_MAX, lowerUnit); }
int VX_wcsnicmp(const vxwchar* a, const vxwchar* b, std::size_t count) { return compareNoCase(a, b, count, lowerUnit); }

namespace {

// Caps at INT_MAX rather than UINT_MAX, so the result also fits a signed int.
unsigned int saturate32(std::size_t length) {
  return length > static_cast<std::size_t>(INT_MAX) ? static_cast<unsigned int>(INT_MAX)
                                                    : static_cast<unsigned int>(length);
}

}  // namespace

unsigned int strlen32(const char* text) { return text ? saturate32(std::strlen(text)) : 0; }
// Counts UTF-16 units, so a surrogate pair counts as 2; null gives 0.
unsigned int wcslen32(const vxwchar* text) { return text ? saturate32(std::char_traits<char16_t>::length(text)) : 0; }
