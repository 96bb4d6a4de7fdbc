// Fuzzes the date-time readers: ParseFormat with a fuzzed format and text,
// ParseDate, ParseRfc822Date and the free-text VX_ParseDateTime. No read past
// the input, and every success leaves a valid value inside the text.
//
// Input: the first byte splits the rest into a format and a text (as UTF-16
// units taken two bytes each for the members, as bytes for the free-text
// parser).
#include "qdr_system/time/VxParser.h"
#include "w32_system/VxDiag.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void quiet(void*, const SVxDiagRecord&) {}

void check(const CVxDateTime& value, const char16_t* text, std::size_t length, const char16_t* end) {
  if (!end) return;
  if (end < text || end > text + length || !value.IsValid()) std::abort();
}

std::u16string units(const uint8_t* data, std::size_t size) {
  std::u16string out(size / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), data, out.size() * 2);
  return out.substr(0, out.find(u'\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (VX_SetDiagSink(&quiet, nullptr), setenv("TZ", "Europe/Berlin", 1) == 0);
  (void)installed;
  if (size < 1) return 0;
  const std::size_t split = std::min<std::size_t>(data[0], size - 1);
  const std::u16string format = units(data + 1, split);
  const std::u16string text = units(data + 1 + split, size - 1 - split);

  CVxDateTime value(int64_t{0});
  check(value, text.c_str(), text.size(), value.ParseFormat(text.c_str(), format.c_str(), CVxDateTime()));
  CVxDateTime date(int64_t{0});
  check(date, text.c_str(), text.size(), date.ParseDate(text.c_str()));
  CVxDateTime mail(int64_t{0});
  check(mail, text.c_str(), text.size(), mail.ParseRfc822Date(text.c_str()));
  CVxDateTime time(int64_t{0});
  check(time, text.c_str(), text.size(), time.ParseTime(text.c_str()));

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string narrow = bytes.substr(0, bytes.find('\0'));
  CVxDateTime free;
  const int used = VX_ParseDateTime(narrow.c_str(), &free);
  if (used < -1 || used > static_cast<int>(narrow.size()) || !free.IsValid()) std::abort();
  return 0;
}
