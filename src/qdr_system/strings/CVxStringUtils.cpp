// CVxStringUtils.cpp - the lenient codec, the UTF-8 check, joining and number reading.
#include "qdr_system/strings/CVxStringUtils.h"

#include "strings/VxTextCodec.h"

#include "w32_system/internal/VxText.h"

#include <climits>
#include <cstring>

namespace {

using qdr_internal::w32::clampToInt;
using qdr_internal::w32::isHighSurrogate;
using qdr_internal::w32::isLowSurrogate;
using qdr_internal::w32::readLeadingIntegerC;

}  // namespace

bool CVxStringUtils::UTF8toW(const char* source, CVxStringW& target) { return UTF8toWn(source, target, UINT_MAX); }

// The length stops at the first NUL or after n bytes, so a source without a terminator needs n
// readable bytes. A null source empties the target and counts as success.
bool CVxStringUtils::UTF8toWn(const char* source, CVxStringW& target, unsigned int n) {
  std::u16string out;
  bool ok = true;
  if (source)
    ok = qdr_internal::appendUtf8Lenient(out, reinterpret_cast<const unsigned char*>(source), strnlen(source, n));
  // Assigned on failure too: the target then holds whatever the codec had appended, not its old
  // text.
  target = std::move(out);
  return ok;
}

// Returns true on every path. Lone surrogates are passed on with EncodeAsIs, where
// CVxStringW::ToStdStringUtf8 throws for them.
bool CVxStringUtils::WtoUTF8(const char16_t* source, CVxStringA& target) {
  std::string out;
  if (source)
    qdr_internal::appendUtf8(out, std::u16string_view(source, qdr_internal::utf16Length(source)),
                             qdr_internal::LoneSurrogate::EncodeAsIs);
  target = std::move(out);
  return true;
}

// A count of -1 means the source ends at a NUL; 0 and other negative counts give an empty target
// and true. A positive count may take in NUL units.
bool CVxStringUtils::UTF16toW(const unsigned short* source, int count, CVxStringW& target) {
  std::u16string out;
  std::size_t n = 0;
  if (source && count == -1) {
    while (source[n] != 0) ++n;
  } else if (source && count > 0) {
    n = static_cast<std::size_t>(count);
  }
  out.reserve(n);
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned u = source[i];
    // Pairs are consumed whole below, so a low surrogate met here has no partner. The test of i +
    // 1 comes first to keep the look-ahead inside n. For 0041 D800 0042 the loop stops at D800,
    // leaving "A" in the target and returning false.
    if (isLowSurrogate(u) || (isHighSurrogate(u) && (i + 1 >= n || !isLowSurrogate(source[i + 1])))) {
      ok = false;
      break;
    }
    out.push_back(static_cast<char16_t>(u));
    if (isHighSurrogate(u)) out.push_back(static_cast<char16_t>(source[++i]));
  }
  target = std::move(out);
  return ok;
}

// Meant for two calls: with a null buffer, size receives the units needed including the terminator
// (4 for "abc"); with a buffer, size is its capacity and is left unchanged.
bool CVxStringUtils::WtoUTF16(const char16_t* source, unsigned short* buffer, int& size) {
  const std::size_t length = source ? std::char_traits<char16_t>::length(source) : 0;
  // Also keeps the + 1 for the terminator from overflowing int.
  if (length >= static_cast<std::size_t>(INT_MAX)) return false;  // no int size can hold it
  const int needed = static_cast<int>(length) + 1;
  if (!buffer) {
    size = needed;
    return true;
  }
  if (size < needed) return false;
  for (std::size_t i = 0; i < length; ++i) buffer[i] = source[i];
  // Clears the whole rest of the buffer, not just one terminator, so size must never exceed the
  // real capacity.
  std::fill(buffer + length, buffer + size, static_cast<unsigned short>(0));
  return true;
}

bool CVxStringUtils::utf8_check_is_valid(const char* text) {
  if (!text) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const std::size_t n = std::strlen(text);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Number of continuation bytes the lead byte asks for: E2 82 AC starts with E2 and needs two.
    std::size_t need;
    if ((b & 0xE0) == 0xC0)
      need = 1;
    else if ((b & 0xF0) == 0xE0)
      need = 2;
    else if (b >= 0xF0 && b <= 0xF7)
      need = 3;
    else
      return false;  // a stray continuation byte or F8-FF
    // ED followed by A0-BF would decode to D800-DFFF; ED A0 80, for instance, is D800.
    if (b == 0xED && i + 1 < n && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF) return false;  // a surrogate
    // Rejects a sequence cut off by the end of the text, and so keeps the loop below from reading
    // past it.
    if (n - i - 1 < need) return false;
    for (std::size_t k = 1; k <= need; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += need + 1;
  }
  return true;
}

CVxStringW CVxStringUtils::Join(const std::vector<CVxStringW>& items, const CVxStringW& separator) {
  if (items.size() == 1) return items.front();
  std::u16string out;
  std::size_t total = 0;
  for (const CVxStringW& item : items) total += item.GetLength() + separator.GetLength();
  // The total counts one separator too many, which only makes the reservation slightly larger than
  // needed.
  out.reserve(total);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(separator.GetStdString());
    out.append(items[i].GetStdString());
  }
  return CVxStringW(std::move(out));
}

// The reader's result is not consulted: value is overwritten even when the text holds no number.
// The wide overloads keep the old value in that case. The return value is true either way.
bool CVxStringUtils::ToNumber(CVxStringA text, int& value) {
  long long v = 0;
  readLeadingIntegerC(text.GetString(), v);
  value = clampToInt(v);
  return true;
}

bool CVxStringUtils::ToNumber(CVxStringA text, unsigned int& value) {
  long long v = 0;
  readLeadingIntegerC(text.GetString(), v);
  value = static_cast<unsigned int>(clampToInt(v));  // a negative number keeps its bits
  return true;
}

bool CVxStringUtils::ToNumber(CVxStringW text, int& value) {
  long long v = 0;
  if (readLeadingIntegerC(text.GetString(), v)) value = clampToInt(v);
  return true;
}

// Clamps the magnitude first and applies the sign afterwards, modulo 2^32: -1 gives 4294967295,
// and -5000000000 is clamped to 4294967295 and then negated to 1.
bool CVxStringUtils::ToNumber(CVxStringW text, unsigned int& value) {
  long long v = 0;
  if (!readLeadingIntegerC(text.GetString(), v)) return true;
  // Negating in unsigned arithmetic is defined even for the smallest long long, where -v would
  // overflow.
  const unsigned long long magnitude =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const unsigned int clamped = magnitude > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(magnitude);
  value = v < 0 ? 0U - clamped : clamped;
  return true;
}

const char* CVxStringUtils::GuessEncoding(const void*, unsigned int) { return ""; }
const char* CVxStringUtils::GuessEncoding(CVxStringW) { return ""; }
bool CVxStringUtils::Binary2Wide(const void*, unsigned int, CVxStringW&, const char*) { return false; }
bool CVxStringUtils::Wide2Binary(const char16_t*, CVxStringA&, const char*) { return false; }
