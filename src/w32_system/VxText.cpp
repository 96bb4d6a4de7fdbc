// VxText.cpp - the "C" locale test and object, the string forms of the
// narrow-text conversion, the strict UTF-8 decoder, and the "C"-locale
// numbers shared by both libraries.
#include "w32_system/internal/VxText.h"

#include "w32_system/VxFormat.h"
#include "w32_system/VxStrings.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <langinfo.h>

namespace qdr_internal::w32 {

bool IsCLocaleCtype() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

locale_t CLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool AppendNarrowAsUtf16(std::u16string& out, std::string_view bytes, Unconvertible rule) {
  const std::size_t old = out.size();
  out.reserve(old + bytes.size());  // each byte gives at most one unit (a pair takes four bytes)
  const bool ok = decodeNarrow(bytes, rule, [&](char16_t unit) { out.push_back(unit); });
  if (!ok && rule == Unconvertible::Fail) out.resize(old);
  return ok;
}

bool AppendUtf16AsNarrow(std::string& out, std::u16string_view units, Unconvertible rule) {
  const std::size_t old = out.size();
  out.reserve(old + units.size());
  const bool ok = encodeNarrow(units, rule, [&](char byte) { out.push_back(byte); });
  if (!ok && rule == Unconvertible::Fail) out.resize(old);
  return ok;
}

bool AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes, Unconvertible rule, ReplaceEach each) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t old = out.size();
  out.resize(old + n);  // each byte gives at most one unit
  char16_t* const base = out.data() + old;
  char16_t* d = base;
  bool ok = true;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      const std::size_t run = widenAsciiRun(p + i, n - i, d);
      i += run;
      d += run;
      continue;
    }
    std::size_t need = 0;
    char32_t cp = 0, minimum = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F, minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F, minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07, minimum = 0x10000;
    }
    // The lead and the continuation bytes that follow it, up to `need`.
    std::size_t used = 1;
    while (used <= need && i + used < n && (p[i + used] & 0xC0) == 0x80) cp = (cp << 6) | (p[i + used++] & 0x3F);
    if (need != 0 && used == need + 1 && cp >= minimum && cp <= 0x10FFFF && !isSurrogate(cp)) {
      if (cp >= 0x10000) {
        *d++ = highSurrogateOf(cp);
        *d++ = lowSurrogateOf(cp);
      } else {
        *d++ = static_cast<char16_t>(cp);
      }
      i += used;
      continue;
    }
    ok = false;
    if (rule != Unconvertible::Replace) break;
    *d++ = u'\uFFFD';
    i += each == ReplaceEach::Byte ? 1 : used;
  }
  if (!ok && rule == Unconvertible::Fail) d = base;
  out.resize(old + static_cast<std::size_t>(d - base));
  return ok || rule == Unconvertible::Replace;
}

double ReadDoubleC(const char16_t* text) { return VX_wcstod(text, nullptr); }

const char* ReadDecimalC(const char* first, const char* last, double& value) {
  double parsed = 0.0;
  const auto result = std::from_chars(first, last, parsed);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars gives no value here; strtod gives +-HUGE_VAL or +-0.
    const std::string number(first, result.ptr);
    value = ::strtod_l(number.c_str(), nullptr, CLocale());
    return result.ptr;
  }
  if (result.ec != std::errc()) return first;
  value = parsed;
  return result.ptr;
}

namespace {

bool sameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The form and precision of a format "%.<p>f", "%.<p>e" or "%.<p>g" with p
// up to 60; false for any other format.
template <class Char>
bool plainFormat(const Char* format, std::chars_format& form, int& precision) {
  if (format[0] != Char('%') || format[1] != Char('.')) return false;
  const Char* p = format + 2;
  precision = 0;
  for (; *p >= Char('0') && *p <= Char('9'); ++p) {
    precision = precision * 10 + (*p - Char('0'));
    if (precision > 60) return false;
  }
  if (p == format + 2 || p[1] != 0) return false;
  if (*p == Char('f'))
    form = std::chars_format::fixed;
  else if (*p == Char('e'))
    form = std::chars_format::scientific;
  else if (*p == Char('g'))
    form = std::chars_format::general;
  else
    return false;
  return true;
}

template <class String, class Char>
void appendRoundTrip(String& out, double value, const Char* format, const Char* exact, RoundTripFallback fallback) {
  std::chars_format form{};
  int precision = 0;
  if (std::isfinite(value) && plainFormat(format, form, precision)) {
    // to_chars with a precision writes what printf writes for the same
    // conversion in the "C" locale, without the formatter's set-up, and
    // from_chars reads it back as strtod does.
    char text[400];  // a fixed double below 1e309 with up to 60 decimals
    const auto written = std::to_chars(text, text + sizeof text, value, form, precision);
    double back = 0.0;
    if (std::from_chars(text, written.ptr, back).ptr == written.ptr && sameDouble(back, value)) {
      out.append(text, written.ptr);
      return;
    }
    const auto end = fallback == RoundTripFallback::Exact17g
                         ? std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr
                         : std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
    return;
  }
  const std::size_t start = out.size();
  VX_FormatAppend(out, format, value);
  const std::u16string text(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
  if (sameDouble(ReadDoubleC(text.c_str()), value)) return;
  out.resize(start);
  if (fallback == RoundTripFallback::Exact17g) {
    VX_FormatAppend(out, exact, value);
    return;
  }
  char shortest[32];
  const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
  out.append(shortest, end);
}

}  // namespace

void AppendRoundTripDouble(std::string& out, double value, const char* format, RoundTripFallback fallback) {
  appendRoundTrip(out, value, format, "%.17g", fallback);
}

void AppendRoundTripDouble(std::u16string& out, double value, const char16_t* format, RoundTripFallback fallback) {
  appendRoundTrip(out, value, format, u"%.17g", fallback);
}

}  // namespace qdr_internal::w32
