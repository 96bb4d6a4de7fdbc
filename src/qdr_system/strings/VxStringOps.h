// VxStringOps.h - the search, edit and compare logic shared by CVxStringW
// (char16_t) and CVxStringA (char). Internal to the library.
//
// Each function works on the held standard string and follows the index rules
// of the wide string; the classes convert their own index types before the
// call. Case mapping is towlower/towupper on each unit (wide) and
// tolower/toupper on each byte (narrow), in the current locale.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstddef>
#include <cwctype>
#include <string>
#include <string_view>
#include <type_traits>

#include "strings/VxUnitScan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qdr_internal {

template <class C>
struct CharCase;

template <>
struct CharCase<char16_t> {
  static char16_t lower(char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); }
  static char16_t upper(char16_t c) { return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c))); }
};

template <>
struct CharCase<char> {
  // Bytes go to tolower as unsigned values: glibc maps a negative char the
  // same way, and unsigned values keep the call defined.
  static char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
  static char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
};

template <class C>
using Str = std::basic_string<C>;

template <class C>
inline constexpr std::size_t npos = Str<C>::npos;

template <class C>
std::size_t textLength(const C* text) {
  return text ? std::char_traits<C>::length(text) : 0;
}

// A text that may be null, as a view (null is the empty text).
template <class C>
std::basic_string_view<C> viewOf(const C* text) {
  return text ? std::basic_string_view<C>(text) : std::basic_string_view<C>();
}

// Ordinal walk of two NUL-terminated texts on unsigned units (optionally
// case-mapped); -1, 0 or 1.
template <class C, bool NoCase>
int walkCompare(const C* a, const C* b) {
  using U = std::make_unsigned_t<C>;
  for (;; ++a, ++b) {
    C ca = *a, cb = *b;
    if constexpr (NoCase) {
      ca = CharCase<C>::lower(ca);
      cb = CharCase<C>::lower(cb);
    }
    if (ca != cb) return static_cast<U>(ca) < static_cast<U>(cb) ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// The comparison against a text that may be null: a null text equals the
// empty string and ranks above every non-empty string.
template <class C, bool NoCase = false>
int compareWithText(const C* self, const C* text) {
  if (!text) return self[0] == 0 ? 0 : -1;
  return walkCompare<C, NoCase>(self, text);
}

template <class C>
int compareStrings(const Str<C>& a, const Str<C>& b) {
  // The vector scan finds where the walk decides (or, past the shorter
  // string's end, the walk reads on to its terminator).
  const std::size_t skip = firstDifferenceOrNul(a.data(), b.data(), std::min(a.size(), b.size()));
  return walkCompare<C, false>(a.c_str() + skip, b.c_str() + skip);
}

// The part of a string before its first NUL.
template <class C>
std::basic_string_view<C> untilNul(const Str<C>& s) {
  const C* p = std::char_traits<C>::find(s.data(), s.size(), C(0));
  return std::basic_string_view<C>(s.data(), p ? static_cast<std::size_t>(p - s.data()) : s.size());
}

template <class C>
Str<C> lowered(std::basic_string_view<C> v) {
  Str<C> out(v);
  for (C& c : out) c = CharCase<C>::lower(c);
  return out;
}

inline long long indexOrNotFound(std::size_t pos) {
  return pos == std::string::npos ? -1 : static_cast<long long>(pos);
}

// --- search -----------------------------------------------------------

// The first index >= from at which needle[0..n) starts in hay[0..size), or
// npos: the result of std::basic_string_view::find. Bytes go to the standard
// search (memchr); 16-bit units are filtered 16 starts at a time on their
// first and last unit, since char_traits<char16_t>::find walks unit by unit.
// Reads only inside both ranges.
template <class C>
std::size_t findUnits(const C* hay, std::size_t size, const C* needle, std::size_t n, std::size_t from) {
  if constexpr (sizeof(C) != 2) {
    return std::basic_string_view<C>(hay, size).find(needle, from, n);
  } else {
    if (n == 0) return from <= size ? from : npos<C>;
    if (from >= size || size - from < n) return npos<C>;
    const std::size_t starts = size - n + 1;  // the starts at which the needle fits
    std::size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
    const __m128i last = _mm_set1_epi16(static_cast<short>(needle[n - 1]));
    // Starts i..i+15 all fit, so the loads of the last units end at hay[size - 1].
    const auto candidates = [&](std::size_t at) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + n - 1));
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
    };
    for (; starts - i >= 16; i += 16) {
      unsigned mask = candidates(i) | (candidates(i + 8) << 16);  // two bits a start
      while (mask != 0) {
        const std::size_t k = static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
        if (std::char_traits<C>::compare(hay + i + k, needle, n) == 0) return i + k;
        mask &= ~(3u << (2 * k));
      }
    }
#endif
    for (; i < starts; ++i)
      if (hay[i] == needle[0] && std::char_traits<C>::compare(hay + i, needle, n) == 0) return i;
    return npos<C>;
  }
}

template <class C>
std::size_t findIn(const Str<C>& s, std::basic_string_view<C> needle, std::size_t from) {
  return findUnits(s.data(), s.size(), needle.data(), needle.size(), from);
}

template <class C>
long long findText(const Str<C>& s, const C* text, long long start) {
  if (!text || start < 0 || static_cast<unsigned long long>(start) > s.size()) return -1;
  return indexOrNotFound(findIn<C>(s, text, static_cast<std::size_t>(start)));
}

template <class C>
long long findTextNoCase(const Str<C>& s, const C* text, long long start) {
  if (start < 0 || static_cast<unsigned long long>(start) > s.size()) return -1;
  const Str<C> needle = lowered<C>(viewOf(text));
  return indexOrNotFound(findIn<C>(lowered<C>(s), needle, static_cast<std::size_t>(start)));
}

template <class C>
long long findChar(const Str<C>& s, C ch, unsigned long long start) {
  if (start >= s.size()) return -1;
  return indexOrNotFound(s.find(ch, static_cast<std::size_t>(start)));
}

template <class C>
long long findCharNoCase(const Str<C>& s, C ch, unsigned long long start) {
  const C want = CharCase<C>::lower(ch);
  for (std::size_t i = static_cast<std::size_t>(std::min<unsigned long long>(start, s.size())); i < s.size(); ++i)
    if (CharCase<C>::lower(s[i]) == want) return static_cast<long long>(i);
  return -1;
}

template <class C>
long long findOneOf(const Str<C>& s, const C* set, unsigned long long start) {
  if (!set || !set[0] || start >= s.size()) return -1;
  return indexOrNotFound(s.find_first_of(set, static_cast<std::size_t>(start)));
}

template <class C>
long long reverseFind(const Str<C>& s, C ch, long long start) {
  if (s.empty()) return -1;
  const std::size_t from =
      start < 0 ? s.size() - 1 : std::min<std::size_t>(static_cast<std::size_t>(start), s.size() - 1);
  return indexOrNotFound(s.rfind(ch, from));
}

template <class C>
long long reverseFindNoCase(const Str<C>& s, C ch, long long start) {
  if (start < 0 || static_cast<unsigned long long>(start) >= s.size()) return -1;
  const C want = CharCase<C>::lower(ch);
  for (std::size_t i = s.size() - 1 - static_cast<std::size_t>(start) + 1; i-- > 0;)
    if (CharCase<C>::lower(s[i]) == want) return static_cast<long long>(i);
  return -1;
}

// --- substrings -------------------------------------------------------

template <class C>
Str<C> left(const Str<C>& s, unsigned long long n) {
  if (n >= s.size()) return Str<C>(untilNul(s));
  return s.substr(0, static_cast<std::size_t>(n));
}

template <class C>
Str<C> right(const Str<C>& s, unsigned long long n) {
  if (n >= s.size()) return Str<C>(untilNul(s));
  return s.substr(s.size() - static_cast<std::size_t>(n));
}

template <class C>
Str<C> mid(const Str<C>& s, unsigned long long start, long long count) {
  if (s.empty() || count == 0 || start >= s.size()) return Str<C>();
  const std::size_t rest = s.size() - static_cast<std::size_t>(start);
  const std::size_t n = count < 0 ? rest : std::min<std::size_t>(rest, static_cast<std::size_t>(count));
  return s.substr(static_cast<std::size_t>(start), n);
}

// --- editing ----------------------------------------------------------

template <class C>
void insertText(Str<C>& s, const C* text, unsigned long long pos, long long count) {
  if (!text || pos > s.size()) return;
  const std::size_t len = textLength(text);
  const std::size_t n =
      (count < 0 || static_cast<unsigned long long>(count) > len) ? len : static_cast<std::size_t>(count);
  s.insert(static_cast<std::size_t>(pos), text, n);  // handles text inside s
}

template <class C>
void eraseAt(Str<C>& s, unsigned long long pos, long long count) {
  if (pos > s.size()) return;
  s.erase(static_cast<std::size_t>(pos), count < 0 ? npos<C> : static_cast<std::size_t>(count));
}

template <class C>
void deleteLeft(Str<C>& s, unsigned long long n) {
  if (n >= s.size())
    s.clear();
  else
    s.erase(0, static_cast<std::size_t>(n));
}

template <class C>
void deleteRight(Str<C>& s, unsigned long long n) {
  if (n >= s.size())
    s.clear();
  else
    s.erase(s.size() - static_cast<std::size_t>(n));  // erase: only ever shrinks
}

template <class C>
void truncateAt(Str<C>& s, unsigned long long n) {
  if (n < s.size()) s.erase(static_cast<std::size_t>(n));
}

template <class C>
const C* trimSet(const C* set) {
  static constexpr C kSpace[] = {C(' '), C(0)};
  return set ? set : kSpace;
}

template <class C>
void trimLeft(Str<C>& s, const C* set) {
  set = trimSet(set);
  if (!set[0]) return;
  const std::size_t p = s.find_first_not_of(set);
  if (p == npos<C>)
    s.clear();
  else
    s.erase(0, p);
}

template <class C>
void trimRight(Str<C>& s, const C* set) {
  set = trimSet(set);
  if (!set[0]) return;
  const std::size_t p = s.find_last_not_of(set);
  if (p == npos<C>)
    s.clear();
  else
    s.erase(p + 1);
}

template <class C>
void makeLower(Str<C>& s) {
  for (C& c : s) c = CharCase<C>::lower(c);
}

template <class C>
void makeUpper(Str<C>& s) {
  for (C& c : s) c = CharCase<C>::upper(c);
}

template <class C>
std::size_t removeAll(Str<C>& s, C ch) {
  return std::erase(s, ch);
}

// Replaces every occurrence of `search` by `replacement`, in one pass over the
// original text: the inserted text is never searched again, the text after
// it is. The result is built aside, so `search` and `replacement` may point
// into `s` and the string is unchanged should memory run out.
template <class C, bool NoCase>
std::size_t replaceAll(Str<C>& s, const C* search, const C* replacement) {
  const std::size_t searchLength = textLength(search);
  if (searchLength == 0) return 0;
  const std::basic_string_view<C> repl = viewOf(replacement);
  const Str<C> needle = NoCase ? lowered<C>({search, searchLength}) : Str<C>(search, searchLength);
  const Str<C> haystackLowered = NoCase ? lowered<C>(s) : Str<C>();
  const Str<C>& haystack = NoCase ? haystackLowered : s;

  std::size_t p = findIn<C>(haystack, needle, 0);
  if (p == npos<C>) return 0;
  Str<C> out;
  out.reserve(s.size() + (repl.size() > searchLength ? repl.size() - searchLength : 0) * 4);
  std::size_t from = 0, count = 0;
  while (p != npos<C>) {
    out.append(s, from, p - from);
    out.append(repl);
    ++count;
    from = p + searchLength;
    p = findIn<C>(haystack, needle, from);
  }
  out.append(s, from, npos<C>);
  s.swap(out);
  return count;
}

template <class C>
void replaceRange(Str<C>& s, std::size_t pos, std::size_t count, const C* text) {
  const Str<C> copy(viewOf(text));  // text may lie inside s
  s.replace(pos, count, copy);
}

template <class C>
void endInSlash(Str<C>& s) {
  if (s.empty() || s.back() != C('\\')) s.push_back(C('\\'));
}

// Copies min(length, size - 1) units through `map` and a NUL; returns the
// NUL's index; nothing for a null buffer or a size <= 0.
template <class C, class Out, class Map>
long long copyToBuffer(const Str<C>& s, Out* buffer, long long size, Map map) {
  if (!buffer || size <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(size - 1));
  for (std::size_t i = 0; i < n; ++i) buffer[i] = map(s[i]);
  buffer[n] = Out(0);
  return static_cast<long long>(n);
}

// --- numbers ("C" locale, whatever locale the host set) -----------------

template <class C>
void appendAscii(Str<C>& s, const char* first, const char* last) {
  for (; first != last; ++first) s.push_back(static_cast<C>(*first));
}

template <class C>
void appendInt(Str<C>& s, int value) {
  char buffer[16];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  appendAscii(s, buffer, r.ptr);
}

// Fixed notation with `precision` digits after the point (6 when negative).
template <class C>
void appendFixed(Str<C>& s, double value, int precision) {
  if (precision < 0) precision = 6;
  if (!std::isfinite(value)) {
    const char* text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    appendAscii(s, text, text + std::char_traits<char>::length(text));
    return;
  }
  // The integral part of a double has at most 309 digits.
  precision = std::min(precision, 1100);
  std::string buffer(static_cast<std::size_t>(precision) + 330, '\0');
  const auto r =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
  appendAscii(s, buffer.data(), r.ptr);
}

// --- concatenation and the free comparison operators --------------------

// left then right, reserving the sum of both lengths first.
template <class C>
Str<C> concat(std::basic_string_view<C> left, std::basic_string_view<C> right) {
  Str<C> out;
  out.reserve(left.size() + right.size());
  out.append(left).append(right);
  return out;
}

}  // namespace qdr_internal

// The eighteen comparison operators of a string class S over units C: two
// strings compare with Equals/Less/LessEqual, a string and a text with the
// null-text rule of compareWithText.
#define QDR_DEFINE_STRING_COMPARISONS(S, C)                                                                \
  bool operator==(const S& l, const S& r) { return l.Equals(r); }                                          \
  bool operator==(const S& l, const C* r) { return l.Equals(r); }                                          \
  bool operator==(const C* l, const S& r) { return r.Equals(l); }                                          \
  bool operator!=(const S& l, const S& r) { return !l.Equals(r); }                                         \
  bool operator!=(const S& l, const C* r) { return !l.Equals(r); }                                         \
  bool operator!=(const C* l, const S& r) { return !r.Equals(l); }                                         \
  bool operator<(const S& l, const S& r) { return l.Less(r); }                                             \
  bool operator<(const S& l, const C* r) { return qdr_internal::compareWithText(l.GetString(), r) < 0; }   \
  bool operator<(const C* l, const S& r) { return qdr_internal::compareWithText(r.GetString(), l) > 0; }   \
  bool operator<=(const S& l, const S& r) { return l.LessEqual(r); }                                       \
  bool operator<=(const S& l, const C* r) { return qdr_internal::compareWithText(l.GetString(), r) <= 0; } \
  bool operator<=(const C* l, const S& r) { return qdr_internal::compareWithText(r.GetString(), l) >= 0; } \
  bool operator>(const S& l, const S& r) { return !l.LessEqual(r); }                                       \
  bool operator>(const S& l, const C* r) { return qdr_internal::compareWithText(l.GetString(), r) > 0; }   \
  bool operator>(const C* l, const S& r) { return qdr_internal::compareWithText(r.GetString(), l) < 0; }   \
  bool operator>=(const S& l, const S& r) { return !l.Less(r); }                                           \
  bool operator>=(const S& l, const C* r) { return qdr_internal::compareWithText(l.GetString(), r) >= 0; } \
  bool operator>=(const C* l, const S& r) { return qdr_internal::compareWithText(r.GetString(), l) <= 0; }
