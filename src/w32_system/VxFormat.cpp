// VxFormat.cpp - the library's one formatter (legacy printf rules), over
// char16_t and char.
//
// One engine, templated on the character type, walks the format once per pass
// and writes into a bounded window while counting every unit. A call first
// formats into a stack buffer; only when the text does not fit is it measured
// and written a second time straight into its final place, so a string grows
// at most once. Numbers never follow the host's locale: integers and "%e",
// "%f", "%g" are written by the engine (std::to_chars, correctly rounded), the
// rarer floating-point forms by snprintf under a "C" locale_t.
#include "w32_system/VxFormat.h"

#include "w32_system/internal/VxText.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

constexpr std::size_t kFormatError = VX_FORMAT_FAILED;

using qdr_internal::w32::CLocale;

// Counts every unit and stores those that fit in [dst, dst + cap).
template <class Ch>
struct Window {
  Ch* dst;
  std::size_t cap;
  std::size_t len = 0;

  void put(Ch c) {
    if (len < cap) dst[len] = c;
    ++len;
  }
  void put(const Ch* s, std::size_t n) {
    if (len < cap) {
      std::size_t room = cap - len;
      std::memcpy(dst + len, s, (n < room ? n : room) * sizeof(Ch));
    }
    len += n;
  }
  void fill(Ch c, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && len < cap; ++i) dst[len++] = c;
    len += n - i;
  }
  // ASCII bytes (snprintf's output) as units of the same value.
  void putAscii(const char* s, std::size_t n) {
    if constexpr (sizeof(Ch) == 1) {
      put(reinterpret_cast<const Ch*>(s), n);
    } else {
      std::size_t i = 0;
      for (; i < n && len < cap; ++i) dst[len++] = static_cast<unsigned char>(s[i]);
      len += n - i;
    }
  }
};

struct Spec {
  bool minus = false, plus = false, space = false, hash = false, zero = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  enum Length { None, H, HH, L32, L64, LongDouble, Wide, Narrow } length = None;
  char conv = 0;
};

// Holds the va_list so that it can be passed by pointer on every ABI.
struct Args {
  va_list ap;
};

// What a text conversion does with what it cannot convert: a text fails the
// whole format (as the legacy runtime's did), a single character is replaced
// (U+FFFD or '?'). Both go through the host's LC_CTYPE (qdr_internal::w32).
using qdr_internal::w32::Unconvertible;

// Length of a text, reading at most `limit` units (a precision bounds the read:
// the text need not be terminated).
template <class T>
std::size_t boundedLength(const T* s, int limit) {
  std::size_t n = 0;
  if (limit < 0) {
    while (s[n]) ++n;
  } else {
    while (n < static_cast<std::size_t>(limit) && s[n]) ++n;
  }
  return n;
}

// Writes `count` units produced by `produce` (called with a per-unit callback)
// padded to the width.
template <class Ch, class Produce>
void padded(Window<Ch>& w, const Spec& spec, std::size_t count, Produce&& produce) {
  std::size_t pad =
      spec.width > 0 && static_cast<std::size_t>(spec.width) > count ? static_cast<std::size_t>(spec.width) - count : 0;
  if (!spec.minus) w.fill(Ch(' '), pad);
  produce();
  if (spec.minus) w.fill(Ch(' '), pad);
}

template <class Ch>
void writeSameWidthText(Window<Ch>& w, const Spec& spec, const Ch* s) {
  static const char kNull[] = "(null)";
  if (!s) {
    std::size_t n = spec.precision >= 0 && spec.precision < 6 ? static_cast<std::size_t>(spec.precision) : 6;
    padded(w, spec, n, [&] { w.putAscii(kNull, n); });
    return;
  }
  std::size_t n = boundedLength(s, spec.precision);
  padded(w, spec, n, [&] { w.put(s, n); });
}

// Text of the other width: converted through the host's LC_CTYPE. False when
// the conversion fails (only under Unconvertible::Fail).
template <class Ch, class Other>
bool writeOtherWidthText(Window<Ch>& w, const Spec& spec, const Other* s, Unconvertible rule) {
  if (!s) {
    writeSameWidthText<Ch>(w, spec, nullptr);
    return true;
  }
  std::size_t n = boundedLength(s, spec.precision);
  auto convert = [&](auto&& emit) {
    if constexpr (sizeof(Ch) == 2)
      return qdr_internal::w32::decodeNarrow(std::string_view(s, n), rule, emit);
    else
      return qdr_internal::w32::encodeNarrow(std::u16string_view(s, n), rule, emit);
  };
  std::size_t count = 0;
  if (spec.width > 0 && !spec.minus) {
    if (!convert([&](auto) { ++count; })) return false;
  } else if (spec.width > 0) {
    // Left-justified: count while writing.
    std::size_t start = w.len;
    if (!convert([&](auto c) { w.put(static_cast<Ch>(c)); })) return false;
    count = w.len - start;
    if (static_cast<std::size_t>(spec.width) > count) w.fill(Ch(' '), static_cast<std::size_t>(spec.width) - count);
    return true;
  }
  bool ok = true;
  padded(w, spec, count, [&] { ok = convert([&](auto c) { w.put(static_cast<Ch>(c)); }); });
  return ok;
}

template <class Ch>
void writeUnit(Window<Ch>& w, const Spec& spec, Ch c) {
  padded(w, spec, 1, [&] { w.put(c); });
}

// Hands one numeric conversion to snprintf under the "C" locale.
struct NumericSpec {
  char text[48];
};

void buildNumericSpec(NumericSpec& out, const Spec& spec, const char* length) {
  char* p = out.text;
  *p++ = '%';
  if (spec.minus) *p++ = '-';
  if (spec.plus) *p++ = '+';
  if (spec.space) *p++ = ' ';
  if (spec.hash) *p++ = '#';
  if (spec.zero) *p++ = '0';
  char* end = out.text + sizeof out.text - 8;
  if (spec.width >= 0) p = std::to_chars(p, end, spec.width).ptr;
  if (spec.precision >= 0) {
    *p++ = '.';
    p = std::to_chars(p, end, spec.precision).ptr;
  }
  while (*length) *p++ = *length++;
  *p++ = spec.conv;
  *p = 0;
}

template <class Ch, class Value>
bool writeNumber(Window<Ch>& w, const Spec& spec, const char* length, Value value) {
  NumericSpec ns;
  buildNumericSpec(ns, spec, length);
  char stack[128];
  locale_t previous = ::uselocale(CLocale());
  int n = std::snprintf(stack, sizeof stack, ns.text, value);
  if (n >= 0 && static_cast<std::size_t>(n) >= sizeof stack) {
    // Wide fields or long precisions only: the rare path may allocate.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    n = std::snprintf(big.data(), big.size(), ns.text, value);
    ::uselocale(previous);
    if (n < 0) return false;
    w.putAscii(big.data(), static_cast<std::size_t>(n));
    return true;
  }
  ::uselocale(previous);
  if (n < 0) return false;
  w.putAscii(stack, static_cast<std::size_t>(n));
  return true;
}

// Integer conversions (d i u x X o) are written here with printf's exact rules
// (precision, '#', '0', sign flags): they involve no rounding, and a call of
// snprintf per conversion would cost more than the whole text.
template <class Ch>
void writeInteger(Window<Ch>& w, const Spec& spec, unsigned long long magnitude, bool negative) {
  const bool isSigned = spec.conv == 'd' || spec.conv == 'i';
  const unsigned base = spec.conv == 'o' ? 8 : (spec.conv == 'x' || spec.conv == 'X') ? 16 : 10;
  const char* digitSet = spec.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  std::size_t n = 0;
  // Constant divisors: the compiler turns them into multiplications and shifts.
  char* end = digits + sizeof digits;
  if (base == 10) {
    for (unsigned long long v = magnitude; v != 0; v /= 10) *(end - 1 - n++) = static_cast<char>('0' + v % 10);
  } else if (base == 16) {
    for (unsigned long long v = magnitude; v != 0; v >>= 4) *(end - 1 - n++) = digitSet[v & 0xF];
  } else {
    for (unsigned long long v = magnitude; v != 0; v >>= 3) *(end - 1 - n++) = static_cast<char>('0' + (v & 7));
  }
  const char* first = digits + sizeof digits - n;

  char sign = 0;
  if (isSigned) sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
  const char* prefix = "";
  if (spec.hash && magnitude != 0 && base == 16) prefix = spec.conv == 'X' ? "0X" : "0x";
  const std::size_t prefixLength = std::strlen(prefix);

  // Leading zeros from the precision (at least one digit without one).
  std::size_t zeros = 0;
  const std::size_t precision = spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : 1;
  if (precision > n) zeros = precision - n;
  if (spec.hash && base == 8 && zeros == 0 && (n == 0 || *first != '0')) zeros = 1;

  std::size_t length = (sign ? 1 : 0) + prefixLength + zeros + n;
  std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > length
                        ? static_cast<std::size_t>(spec.width) - length
                        : 0;
  if (spec.zero && !spec.minus && spec.precision < 0) {
    zeros += pad;
    pad = 0;
  }
  if (!spec.minus) w.fill(Ch(' '), pad);
  if (sign) w.put(Ch(sign));
  w.putAscii(prefix, prefixLength);
  w.fill(Ch('0'), zeros);
  w.putAscii(first, n);
  if (spec.minus) w.fill(Ch(' '), pad);
}

// "%e", "%f", "%g" and their upper-case forms: std::to_chars gives exactly
// printf's digits in the "C" locale (correctly rounded) without snprintf's
// per-call set-up. The alternate form '#', hexadecimal floating point and
// long fields are left to snprintf.
template <class Ch>
bool writeDouble(Window<Ch>& w, const Spec& spec, double value) {
  std::chars_format format;
  switch (spec.conv) {
    case 'e':
    case 'E': format = std::chars_format::scientific; break;
    case 'f':
    case 'F': format = std::chars_format::fixed; break;
    case 'g':
    case 'G': format = std::chars_format::general; break;
    default: return writeNumber(w, spec, "", value);
  }
  if (spec.hash) return writeNumber(w, spec, "", value);
  const int precision = spec.precision < 0 ? 6 : spec.precision;
  char text[128];
  const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
  if (result.ec != std::errc()) return writeNumber(w, spec, "", value);
  const char* digits = text;
  std::size_t n = static_cast<std::size_t>(result.ptr - text);
  char sign = 0;
  if (*digits == '-') {
    sign = '-';
    ++digits;
    --n;
  } else if (spec.plus) {
    sign = '+';
  } else if (spec.space) {
    sign = ' ';
  }
  if (spec.conv == 'E' || spec.conv == 'F' || spec.conv == 'G')
    for (char* p = text; p != result.ptr; ++p)
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  const bool finite = std::isfinite(value);
  const std::size_t length = n + (sign ? 1 : 0);
  std::size_t pad = spec.width > 0 && static_cast<std::size_t>(spec.width) > length
                        ? static_cast<std::size_t>(spec.width) - length
                        : 0;
  std::size_t zeros = 0;
  if (spec.zero && !spec.minus && finite) {
    zeros = pad;
    pad = 0;
  }
  if (!spec.minus) w.fill(Ch(' '), pad);
  if (sign) w.put(Ch(sign));
  w.fill(Ch('0'), zeros);
  w.putAscii(digits, n);
  if (spec.minus) w.fill(Ch(' '), pad);
  return true;
}

// Reads a decimal field of the format; saturates instead of overflowing.
template <class Ch>
int readDecimal(const Ch*& f) {
  long value = 0;
  while (*f >= Ch('0') && *f <= Ch('9')) {
    if (value < INT_MAX) value = value * 10 + (*f - Ch('0'));
    ++f;
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Reads one conversion after its "%": flags, width and precision (taking
// "*" arguments), length and the conversion character, which `f` is left on
// (NUL when the format ends inside the conversion).
template <class Ch>
void parseConversion(const Ch*& f, Spec& spec, Args* args) {
  for (;; ++f) {
    if (*f == Ch('-'))
      spec.minus = true;
    else if (*f == Ch('+'))
      spec.plus = true;
    else if (*f == Ch(' '))
      spec.space = true;
    else if (*f == Ch('#'))
      spec.hash = true;
    else if (*f == Ch('0'))
      spec.zero = true;
    else
      break;
  }
  if (*f == Ch('*')) {
    int width = va_arg(args->ap, int);
    if (width < 0) {
      spec.minus = true;
      width = width == INT_MIN ? INT_MAX : -width;
    }
    spec.width = width;
    ++f;
  } else if (*f >= Ch('0') && *f <= Ch('9')) {
    spec.width = readDecimal(f);
  }
  if (*f == Ch('.')) {
    ++f;
    if (*f == Ch('*')) {
      int precision = va_arg(args->ap, int);
      spec.precision = precision < 0 ? -1 : precision;
      ++f;
    } else {
      spec.precision = readDecimal(f);
    }
  }
  switch (*f) {
    case Ch('h'):
      ++f;
      if (*f == Ch('h')) {
        spec.length = Spec::HH;
        ++f;
      } else {
        spec.length = Spec::H;
      }
      break;
    case Ch('l'):
      ++f;
      if (*f == Ch('l')) {
        spec.length = Spec::L64;
        ++f;
      } else {
        spec.length = Spec::L32;  // the platform's long is 32-bit
      }
      break;
    case Ch('I'):
      ++f;
      if (f[0] == Ch('6') && f[1] == Ch('4')) {
        f += 2;
        spec.length = Spec::L64;
      } else if (f[0] == Ch('3') && f[1] == Ch('2')) {
        f += 2;
        spec.length = Spec::None;
      } else {
        spec.length = Spec::L64;  // pointer-sized
      }
      break;
    case Ch('q'):
    case Ch('j'):
    case Ch('z'):
    case Ch('t'):
      ++f;
      spec.length = Spec::L64;
      break;
    case Ch('L'):
      ++f;
      spec.length = Spec::LongDouble;
      break;
    case Ch('w'):
      ++f;
      spec.length = Spec::Wide;
      break;
    default: break;
  }
}

// Whether the argument of %c/%C or %s/%S is 16-bit: the lower-case letter is
// the format's own width, the upper-case one the other; h, l and w choose.
bool isWideArgument(bool wideFormat, bool lowerCase, Spec::Length length) {
  if (length == Spec::H) return false;
  if (length == Spec::L32 || length == Spec::Wide) return true;
  return wideFormat == lowerCase;
}

// Writes one parsed conversion, taking its argument; `text` is the
// conversion's own text ("%" to `end`), kept for one the engine does not know.
// False when the number cannot be written or a text of the other width cannot
// be converted.
template <class Ch>
bool writeConversion(Window<Ch>& w, Spec& spec, Ch conv, const Ch* text, const Ch* end, Args* args) {
  constexpr bool kWide = sizeof(Ch) == 2;
  bool ok = true;
  switch (conv) {
    case Ch('d'):
    case Ch('i'): {
      long long v;
      if (spec.length == Spec::L64 || spec.length == Spec::LongDouble)
        v = va_arg(args->ap, long long);
      else if (spec.length == Spec::H)
        v = static_cast<short>(va_arg(args->ap, int));
      else if (spec.length == Spec::HH)
        v = static_cast<signed char>(va_arg(args->ap, int));
      else
        v = va_arg(args->ap, int);
      const bool negative = v < 0;
      writeInteger(w, spec, negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v),
                   negative);
      break;
    }
    case Ch('u'):
    case Ch('x'):
    case Ch('X'):
    case Ch('o'): {
      unsigned long long v;
      if (spec.length == Spec::L64 || spec.length == Spec::LongDouble)
        v = va_arg(args->ap, unsigned long long);
      else if (spec.length == Spec::H)
        v = static_cast<unsigned short>(va_arg(args->ap, unsigned));
      else if (spec.length == Spec::HH)
        v = static_cast<unsigned char>(va_arg(args->ap, unsigned));
      else
        v = va_arg(args->ap, unsigned);
      writeInteger(w, spec, v, false);
      break;
    }
    case Ch('e'):
    case Ch('E'):
    case Ch('f'):
    case Ch('F'):
    case Ch('g'):
    case Ch('G'):
    case Ch('a'):
    case Ch('A'):
      if (spec.length == Spec::LongDouble)
        ok = writeNumber(w, spec, "L", va_arg(args->ap, long double));
      else
        ok = writeDouble(w, spec, va_arg(args->ap, double));
      break;
    case Ch('p'): {
      const auto v = reinterpret_cast<std::uintptr_t>(va_arg(args->ap, void*));
      char digits[16];
      for (int i = 15, shift = 0; i >= 0; --i, shift += 4) digits[i] = "0123456789ABCDEF"[(v >> shift) & 0xF];
      padded(w, spec, 16, [&] { w.putAscii(digits, 16); });
      break;
    }
    case Ch('c'):
    case Ch('C'): {
      const bool wideUnit = isWideArgument(kWide, conv == Ch('c'), spec.length);
      const int value = va_arg(args->ap, int);
      if (wideUnit == kWide) {
        writeUnit(w, spec, static_cast<Ch>(value));
      } else if constexpr (kWide) {
        const char byte[2] = {static_cast<char>(value), 0};
        writeOtherWidthText(w, spec, byte, Unconvertible::Replace);
      } else {
        const char16_t unit[2] = {static_cast<char16_t>(value), 0};
        writeOtherWidthText(w, spec, unit, Unconvertible::Replace);
      }
      break;
    }
    case Ch('s'):
    case Ch('S'): {
      const bool wideText = isWideArgument(kWide, conv == Ch('s'), spec.length);
      if (wideText) {
        const char16_t* s = va_arg(args->ap, const char16_t*);
        if constexpr (kWide)
          writeSameWidthText<Ch>(w, spec, s);
        else
          ok = writeOtherWidthText(w, spec, s, Unconvertible::Fail);
      } else {
        const char* s = va_arg(args->ap, const char*);
        if constexpr (kWide)
          ok = writeOtherWidthText(w, spec, s, Unconvertible::Fail);
        else
          writeSameWidthText<Ch>(w, spec, s);
      }
      break;
    }
    case Ch('n'):
      // Never written to: a format must not be able to store into memory.
      (void)va_arg(args->ap, void*);
      break;
    default:
      // Unknown conversion: the text stays as it is and takes no argument.
      w.put(text, static_cast<std::size_t>(end - text));
      break;
  }
  return ok;
}

template <class Ch>
std::size_t formatInto(Window<Ch>& w, const Ch* f, Args* args) {
  while (*f) {
    if (*f != Ch('%')) {
      const Ch* run = f;
      while (*f && *f != Ch('%')) ++f;
      w.put(run, static_cast<std::size_t>(f - run));
      continue;
    }
    const Ch* start = f++;
    if (*f == Ch('%')) {
      w.put(Ch('%'));
      ++f;
      continue;
    }
    Spec spec;
    parseConversion(f, spec, args);
    const Ch conv = *f;
    if (conv == 0) {
      // A format ending inside a conversion: keep the text as it is.
      w.put(start, static_cast<std::size_t>(f - start));
      break;
    }
    ++f;
    spec.conv = static_cast<char>(conv);
    if (!writeConversion(w, spec, conv, start, f, args)) return kFormatError;
  }
  return w.len;
}

// Formats into `dst` (up to `cap` units, no terminator); returns the length of
// the whole text or kFormatError.
template <class Ch>
std::size_t formatBounded(Ch* dst, std::size_t cap, const Ch* format, va_list args) {
  Args copy;
  va_copy(copy.ap, args);
  Window<Ch> w{dst, cap};
  std::size_t n = formatInto(w, format, &copy);
  va_end(copy.ap);
  return n;
}

template <class Ch>
std::size_t appendFormatted(std::basic_string<Ch>& out, const Ch* format, va_list args) {
  if (!format) return 0;
  Ch stack[256];
  std::size_t n = formatBounded(stack, sizeof stack / sizeof stack[0], format, args);
  if (n == kFormatError) return kFormatError;
  if (n <= sizeof stack / sizeof stack[0]) {
    out.append(stack, n);
    return n;
  }
  // Too long for the stack: grow once to the measured size and write in place.
  const std::size_t old = out.size();
  out.resize(old + n);
  std::size_t again = formatBounded(out.data() + old, n, format, args);
  if (again != n) {
    out.resize(old);
    return kFormatError;
  }
  return n;
}

int toIntResult(std::size_t n) {
  return n == kFormatError || n > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(n);
}

}  // namespace

std::size_t VX_FormatAppendV(std::u16string& out, const char16_t* format, va_list args) {
  return appendFormatted(out, format, args);
}

std::size_t VX_FormatAppendV(std::string& out, const char* format, va_list args) {
  return appendFormatted(out, format, args);
}

std::size_t VX_FormatAppend(std::u16string& out, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::size_t n = appendFormatted(out, format, args);
  va_end(args);
  return n;
}

std::size_t VX_FormatAppend(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::size_t n = appendFormatted(out, format, args);
  va_end(args);
  return n;
}

int VX_vsnwprintf(char16_t* buffer, std::size_t count, const char16_t* format, va_list args) {
  if (!format || (!buffer && count > 0)) return -1;
  std::size_t n = formatBounded(buffer, count > 0 ? count - 1 : 0, format, args);
  if (count > 0) buffer[n == kFormatError ? 0 : (n < count - 1 ? n : count - 1)] = 0;
  return toIntResult(n);
}

int VX_snwprintf(char16_t* buffer, std::size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VX_vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int VX_swprintf(char16_t* buffer, const char16_t* format, ...) {
  if (!buffer || !format) return -1;
  va_list args;
  va_start(args, format);
  std::size_t n = formatBounded(buffer, static_cast<std::size_t>(-1) / sizeof(char16_t), format, args);
  va_end(args);
  buffer[n == kFormatError ? 0 : n] = 0;
  return toIntResult(n);
}
