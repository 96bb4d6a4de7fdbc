// VxText.cpp - the "C" locale test and object, and the "C"-locale numbers
// shared by both libraries.
#include "w32_system/internal/VxText.h"

#include "w32_system/VxFormat.h"
#include "w32_system/VxStrings.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <langinfo.h>

namespace w32_internal {

bool IsCLocaleCtype() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

locale_t CLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

double ReadDoubleC(const char16_t* text) {
  return VX_wcstod(text, nullptr);
}

namespace {

bool sameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

template <class String, class Char>
void appendRoundTrip(String& out, double value, const Char* format, const Char* exact) {
  const std::size_t start = out.size();
  VX_FormatAppend(out, format, value);
  const std::u16string text(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
  if (sameDouble(ReadDoubleC(text.c_str()), value)) return;
  out.resize(start);
  VX_FormatAppend(out, exact, value);
}

}  // namespace

void AppendRoundTripDouble(std::string& out, double value, const char* format) {
  appendRoundTrip(out, value, format, "%.17g");
}

void AppendRoundTripDouble(std::u16string& out, double value, const char16_t* format) {
  appendRoundTrip(out, value, format, u"%.17g");
}

}  // namespace w32_internal
