// CVxJsonParse.cpp - measuring JSON values in a text, the two readers and the
// re-indenter.
#include "qdr_system/json/CVxJson.h"

#include "json/JsonText.h"
#include "w32_system/internal/VxText.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <system_error>

namespace qdr_internal::json {

namespace {

// ASCII letters without regard to case: `lower` is the lower-case form.
bool sameLetters(const char16_t* p, const char16_t* lower, int count) {
  for (int i = 0; i < count; ++i) {
    const char16_t c = p[i];  // stops at a NUL: it matches no letter
    if (c != lower[i] && c != lower[i] - (u'a' - u'A')) return false;
  }
  return true;
}

// A number's ASCII text in a small buffer (longer ones on the heap).
class NarrowNumber {
 public:
  NarrowNumber(const char16_t* p, int length) {
    char* out = m_small;
    if (length > static_cast<int>(sizeof m_small)) {
      m_large.resize(static_cast<std::size_t>(length));
      out = m_large.data();
    }
    for (int i = 0; i < length; ++i) out[i] = static_cast<char>(p[i]);  // digits, signs, '.', 'e': all ASCII
    m_first = out;
    m_last = out + length;
  }
  const char* first() const { return m_first; }
  const char* last() const { return m_last; }

 private:
  char m_small[64];
  std::string m_large;
  const char* m_first;
  const char* m_last;
};

}  // namespace

int scanNull(const char16_t* p) { return sameLetters(p, u"null", 4) ? 4 : 0; }

int scanBool(const char16_t* p, bool* value) {
  if (sameLetters(p, u"true", 4)) {
    if (value) *value = true;
    return 4;
  }
  if (sameLetters(p, u"false", 5)) {
    if (value) *value = false;
    return 5;
  }
  return 0;
}

int scanNumber(const char16_t* p, bool* integer, CVxStringW* error) {
  const char16_t* q = p;
  if (*q == u'-') ++q;
  if (*q == u'0') {
    ++q;  // a leading zero stands alone
  } else if (*q >= u'1' && *q <= u'9') {
    while (isDigit(*++q)) {}
  } else {
    return 0;
  }
  bool plain = true;
  if (*q == u'.') {
    if (!isDigit(*++q)) {
      setError(error, kNoFractionDigits);
      return -1;
    }
    while (isDigit(*++q)) {}
    plain = false;
  }
  if (*q == u'e' || *q == u'E') {
    ++q;
    if (*q == u'+' || *q == u'-') ++q;
    if (!isDigit(*q)) {
      setError(error, kNoExponentDigits);
      return -1;
    }
    while (isDigit(*++q)) {}
    plain = false;
  }
  if (integer) *integer = plain;
  return static_cast<int>(q - p);
}

double numberValue(const char16_t* p, int length) {
  const NarrowNumber text(p, length);
  double value = 0.0;
  qdr_internal::w32::ReadDecimalC(text.first(), text.last(), value);
  return value;
}

bool integerValue(const char16_t* p, int length, int* value) {
  // "-2147483648" is the longest int; no leading zeros reach here.
  if (length > 11) return false;
  const NarrowNumber text(p, length);
  int parsed = 0;
  const auto result = std::from_chars(text.first(), text.last(), parsed);
  if (result.ec != std::errc() || result.ptr != text.last()) return false;
  if (value) *value = parsed;
  return true;
}

namespace {

// The first unit at or after q that is one of Units or NUL; `end` points at
// the text's terminating NUL, so blocks of 8 units are read only before it.
template <char16_t... Units>
const char16_t* skipTo(const char16_t* q, const char16_t* end) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  while (end - q >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i hits = _mm_cmpeq_epi16(units, zero);
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(Units))))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask) return q + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    q += 8;
  }
#else
  (void)end;
#endif
  for (;; ++q) {
    const char16_t unit = *q;  // the terminating NUL ends the loop
    if (unit == 0 || ((unit == Units) || ...)) return q;
  }
}

}  // namespace

int scanString(const char16_t* p, const char16_t* end, CVxStringW* error) {
  if (*p != u'"') return 0;
  const char16_t* q = p + 1;
  for (;;) {
    q = skipTo<u'"', u'\\'>(q, end);
    const char16_t c = *q;
    if (c == u'"') return static_cast<int>(q - p + 1);
    if (c == u'\\') {
      const int escape = escapeLength(q);
      if (!escape) {
        setError(error, kBadEscape);
        return -1;
      }
      q += escape;
      continue;
    }
    setError(error, kUnbalancedQuotes);  // a NUL: the end of the text
    return -1;
  }
}

namespace {

// The brackets of one kind decide the length (the other kind passes as
// content). For the depth limit both kinds count: the kinds of the open
// brackets are kept as bits, and a closer counts only when it closes the
// innermost open one, so stray closers hide no depth.
int scanNested(const char16_t* p, const char16_t* end, char16_t open, char16_t close, const char16_t* unbalanced,
               int maxDepth, CVxStringW* error) {
  if (*p != open) return 0;
  maxDepth = std::min(maxDepth, kMaxTreeDepth);  // the bits below hold that many levels
  if (maxDepth < 1) {
    setError(error, kTooDeep);
    return -1;
  }
  int depth = 1;    // of this kind
  int nesting = 1;  // of both kinds; bit n of `squares` tells whether level n is a "["
  std::uint64_t squares[kMaxTreeDepth / 64 + 1] = {};
  const auto square = [&squares](int level) { return (squares[level / 64] >> (level % 64) & 1) != 0; };
  if (open == u'[') squares[0] = 2;
  const char16_t* q = p + 1;
  for (;;) {
    q = skipTo<u'"', u'[', u']', u'{', u'}'>(q, end);
    const char16_t c = *q;
    switch (c) {
      case u'"': {
        const int length = scanString(q, end, error);
        if (length < 0) return -1;
        q += length;
        continue;
      }
      case u'[':
      case u'{':
        if (c == open) ++depth;
        if (++nesting > maxDepth) {
          setError(error, kTooDeep);
          return -1;
        }
        if (c == u'[') {
          squares[nesting / 64] |= std::uint64_t{1} << (nesting % 64);
        } else {
          squares[nesting / 64] &= ~(std::uint64_t{1} << (nesting % 64));
        }
        break;
      case u']':
      case u'}':
        if (c == close && --depth == 0) return static_cast<int>(q - p + 1);
        if (square(nesting) == (c == u']')) --nesting;
        break;
      default:
        setError(error, unbalanced);  // a NUL: the end of the text
        return -1;
    }
    ++q;
  }
}

}  // namespace

int scanArray(const char16_t* p, const char16_t* end, int maxDepth, CVxStringW* error) {
  return scanNested(p, end, u'[', u']', kUnbalancedArray, maxDepth, error);
}
int scanObject(const char16_t* p, const char16_t* end, int maxDepth, CVxStringW* error) {
  return scanNested(p, end, u'{', u'}', kUnbalancedObject, maxDepth, error);
}

// Each kind begins with its own units, so looking at the first one finds
// the same kind as trying null, bool, number, string, object and array in turn.
int scanValue(const char16_t* p, const char16_t* end, int maxDepth, CVxStringW* error) {
  switch (*p) {
    case u'n':
    case u'N': return scanNull(p);
    case u't':
    case u'T':
    case u'f':
    case u'F': return scanBool(p, nullptr);
    case u'"': return scanString(p, end, error);
    case u'{': return scanObject(p, end, maxDepth, error);
    case u'[': return scanArray(p, end, maxDepth, error);
    default: return scanNumber(p, nullptr, error);
  }
}

void appendEscaped(std::u16string& out, const char16_t* text, std::size_t length) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  auto appendUnicodeEscape = [&out](char16_t c) {
    const char16_t escape[] = {u'\\', u'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
    out.append(escape, 6);
  };
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    const bool surrogate = qdr_internal::w32::isSurrogate(c);
    if (c >= 0x20 && c != u'"' && c != u'\\' && !surrogate) continue;
    if (qdr_internal::w32::isHighSurrogate(c) && i + 1 < length && qdr_internal::w32::isLowSurrogate(text[i + 1])) {
      ++i;  // a pair stands as written
      continue;
    }
    if (c == u'\\') {
      // text is NUL-terminated (or continues): escapeLength stops at the first unit that does not fit.
      const int escape = i + 1 < length ? escapeLength(text + i) : 0;
      if (escape && i + static_cast<std::size_t>(escape) <= length) {
        i += static_cast<std::size_t>(escape) - 1;
        continue;
      }
    }
    out.append(text + plainStart, i - plainStart);
    plainStart = i + 1;
    switch (c) {
      case u'"': out.append(u"\\\""); break;
      case u'\\': out.append(u"\\\\"); break;
      case u'\b': out.append(u"\\b"); break;
      case u'\f': out.append(u"\\f"); break;
      case u'\n': out.append(u"\\n"); break;
      case u'\r': out.append(u"\\r"); break;
      case u'\t': out.append(u"\\t"); break;
      default: appendUnicodeEscape(c); break;
    }
  }
  out.append(text + plainStart, length - plainStart);
}

}  // namespace qdr_internal::json

namespace json = qdr_internal::json;

namespace {

// The text from the position on, and its terminating NUL; a position outside
// the text (or a text too long for 32-bit positions) reads as NUL.
struct Span {
  const char16_t* p;
  const char16_t* end;
};

Span textAt(const CVxStringW& text, int position) {
  static constexpr char16_t kNothing[1] = {0};
  if (position < 0 || text.GetLength() >= json::kMaxTextLength ||
      static_cast<unsigned __int64>(position) >= text.GetLength())
    return {kNothing, kNothing};
  return {text.GetString() + position, text.GetString() + text.GetLength()};
}

// Reuses the output's room: getters in loops hand out one string after another.
void setRaw(CVxStringW* raw, const char16_t* p, int length) {
  if (!raw) return;
  raw->Empty();
  raw->AddChars(p, length);
}

// The readers' items lie one level inside the container being read.
constexpr int kItemDepth = kMaxTreeDepth - 1;

// A whole text from its first non-white unit, for the readers.
Span firstUnit(const CVxStringW& text) {
  Span span = textAt(text, 0);
  span.p += json::scanWhite(span.p);
  return span;
}

}  // namespace

int CVxJson::parseWhitespaces(const CVxStringW& text, int position) {
  return json::scanWhite(textAt(text, position).p);
}

int CVxJson::parseFinalNull(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* /*error*/) {
  const char16_t* p = textAt(text, position).p;
  const int length = json::scanNull(p);
  if (length > 0) setRaw(raw, p, length);
  return length;
}

int CVxJson::parseFinalBool(const CVxStringW& text, int position, CVxStringW* raw, bool* value, CVxStringW* /*error*/) {
  const char16_t* p = textAt(text, position).p;
  const int length = json::scanBool(p, value);
  if (length > 0) setRaw(raw, p, length);
  return length;
}

int CVxJson::parseFinalNumber(const CVxStringW& text, int position, CVxStringW* raw, double* value, bool* isInteger,
                              CVxStringW* error) {
  const char16_t* p = textAt(text, position).p;
  bool integer = false;
  const int length = json::scanNumber(p, &integer, error);
  if (length <= 0) return length;
  setRaw(raw, p, length);
  if (value) *value = json::numberValue(p, length);
  if (isInteger) *isInteger = integer;
  return length;
}

int CVxJson::parseFinalString(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* value,
                              CVxStringW* error) {
  const auto [p, end] = textAt(text, position);
  const int length = json::scanString(p, end, error);
  if (length <= 0) return length;
  setRaw(raw, p, length);
  setRaw(value, p + 1, length - 2);
  return length;
}

int CVxJson::parseArray(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error) {
  const auto [p, end] = textAt(text, position);
  const int length = json::scanArray(p, end, kMaxTreeDepth, error);
  if (length > 0) setRaw(raw, p, length);
  return length;
}

int CVxJson::parseObject(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error) {
  const auto [p, end] = textAt(text, position);
  const int length = json::scanObject(p, end, kMaxTreeDepth, error);
  if (length > 0) setRaw(raw, p, length);
  return length;
}

int CVxJson::parseValue(const CVxStringW& text, int position, CVxStringW* raw, CVxStringW* error) {
  const auto [p, end] = textAt(text, position);
  const int length = json::scanValue(p, end, kMaxTreeDepth, error);
  if (length <= 0) return 0;
  setRaw(raw, p, length);
  return length;
}

bool CVxJson::readArrayFromString(const CVxStringW& text, CVxJsonArray* target, CVxStringW* error) {
  const Span span = firstUnit(text);
  const char16_t* p = span.p;
  const char16_t* const end = span.end;
  if (*p != u'[') return false;
  if (!target) return true;
  std::vector<CVxStringW>& items = target->m_items;
  // The text may be one of the target's own items (an array read into
  // itself): appending would move it away under the reader, so the items are
  // gathered apart and appended once the text is done with.
  const std::less<const CVxStringW*> less;
  if (!items.empty() && !less(&text, items.data()) && less(&text, items.data() + items.size())) {
    CVxJsonArray apart;
    if (!readArrayFromString(text, &apart, error)) return false;
    items.reserve(items.size() + apart.m_items.size());
    for (CVxStringW& item : apart.m_items) items.push_back(std::move(item));
    return true;
  }
  const std::size_t count = items.size();
  auto fail = [&](const char16_t* message) {
    if (message) json::setError(error, message);
    items.resize(count);  // the target as it was
    return false;
  };
  ++p;
  p += json::scanWhite(p);
  if (*p == u']') return true;
  // Most nested arrays are short: one allocation instead of three growths.
  if (items.capacity() - count < 4) items.reserve(count + 4);
  for (;;) {
    const int length = json::scanValue(p, end, kItemDepth, error);
    // A malformed value has left its own message.
    if (length <= 0) return fail(length == 0 ? json::kArrayExpectedValue : nullptr);
    const char16_t* item = p;
    p += length;
    p += json::scanWhite(p);
    const char16_t next = *p;
    if (next != u']' && next != u',') return fail(json::kArrayExpectedSeparator);
    items.emplace_back(std::u16string(item, static_cast<std::size_t>(length)));
    if (next == u']') return true;
    ++p;
    p += json::scanWhite(p);
  }
}

bool CVxJson::readObjectFromString(const CVxStringW& text, CVxJsonObject* target, CVxStringW* error) {
  const Span span = firstUnit(text);
  const char16_t* p = span.p;
  const char16_t* const end = span.end;
  if (*p != u'{') return false;
  if (!target) return true;
  CVxJsonObject::Members& members = target->m_members;
  // The text may be a member of the target (an object read into itself): map
  // nodes stay where they are while others are added, and a failed read
  // removes only the nodes it added, so the text is never moved or freed.
  // Undoing a failed read: an empty target is emptied again, else the members
  // this read added are removed.
  const bool wasEmpty = members.empty();
  std::vector<CVxJsonObject::Members::iterator> added;
  auto fail = [&](const char16_t* message) {
    if (message) json::setError(error, message);
    if (wasEmpty) {
      members.clear();
    } else {
      for (const auto& it : added) members.erase(it);
    }
    return false;
  };
  ++p;
  p += json::scanWhite(p);
  if (*p == u'}') return true;
  for (;;) {
    const int nameLength = json::scanString(p, end, error);
    if (nameLength <= 0) return fail(nameLength == 0 ? json::kObjectExpectedName : nullptr);
    const char16_t* name = p + 1;
    p += nameLength;
    p += json::scanWhite(p);
    if (*p != u':') return fail(json::kObjectExpectedColon);
    ++p;
    p += json::scanWhite(p);
    const int length = json::scanValue(p, end, kItemDepth, error);
    if (length <= 0) return fail(length == 0 ? json::kObjectExpectedValue : nullptr);
    const char16_t* value = p;
    p += length;
    p += json::scanWhite(p);
    const char16_t next = *p;
    if (next != u'}' && next != u',') return fail(json::kObjectExpectedSeparator);
    // Texts that toString wrote list their names in order: the hint makes each insertion one comparison.
    const std::size_t before = members.size();
    const auto it =
        members.try_emplace(members.end(), CVxStringW(std::u16string(name, static_cast<std::size_t>(nameLength - 2))),
                            std::u16string(value, static_cast<std::size_t>(length)));
    if (members.size() != before && !wasEmpty) added.push_back(it);
    if (next == u'}') return true;
    ++p;
    p += json::scanWhite(p);
  }
}

CVxStringW CVxJson::makeIndentWithSpaces(int level, int width) {
  const std::int64_t units = json::indentUnits(level, width);
  if (static_cast<std::uint64_t>(units) >= json::kMaxTextLength) return CVxStringW();
  return CVxStringW(std::u16string(static_cast<std::size_t>(units), u' '));
}

CVxStringW CVxJson::reformat(const CVxStringW& text, CVxStringW* error, int width) {
  auto fail = [error](const char16_t* message) {
    if (message) json::setError(error, message);
    return CVxStringW();
  };
  if (text.GetLength() >= json::kMaxTextLength) return fail(json::kTooLarge);  // the result is no shorter
  const char16_t* p = text.GetString();
  const char16_t* const end = p + text.GetLength();
  std::u16string out;
  out.reserve(static_cast<std::size_t>(end - p) + static_cast<std::size_t>(end - p) / 4);
  std::int64_t braces = 0;
  std::int64_t brackets = 0;
  while (p < end) {
    const char16_t c = *p;
    switch (c) {
      case u'"': {
        const int length = json::scanString(p, end, error);
        if (length < 0) return fail(nullptr);
        out.append(p, static_cast<std::size_t>(length));
        p += length;
        continue;
      }
      case u'{':
      case u'[': (c == u'{' ? braces : brackets) += 1; break;
      case u'}':
        if (--braces < 0) return fail(json::kUnbalancedBraces);
        break;
      case u']':
        if (--brackets < 0) return fail(json::kUnbalancedBrackets);
        break;
      case u'\n': {
        out.push_back(c);
        ++p;
        while (p < end && json::isWhite(*p)) ++p;
        const char16_t next = p < end ? *p : u'\0';
        const std::int64_t level = braces + brackets - (next == u'}' || next == u']' ? 1 : 0);
        const std::int64_t units = json::indentUnits(std::min<std::int64_t>(level, kMaxIndentLevel), width);
        if (static_cast<std::uint64_t>(units) >= json::kMaxTextLength - out.size()) return fail(json::kTooLarge);
        out.append(static_cast<std::size_t>(units), u' ');
        continue;
      }
      default: break;
    }
    out.push_back(c);
    ++p;
  }
  return CVxStringW(std::move(out));
}
