// Fuzzes the UTF-16 reader and the UTF-8 encoders: no read past the units,
// well-formed UTF-16 is copied unchanged, and every unit sequence round-trips
// through the lenient UTF-8 codec.
#include "qdr_system/strings/CVxStringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned short> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const int count = static_cast<int>(units.size());

  CVxStringW copied;
  const bool wellFormed = CVxStringUtils::UTF16toW(units.data(), count, copied);
  const std::u16string input(units.begin(), units.end());
  if (wellFormed && copied.GetStdString() != input) std::abort();
  if (copied.GetStdString() != input.substr(0, copied.GetLength())) std::abort();

  // Up to the first 0 unit, as the NUL-terminated members read it.
  const std::u16string text = input.substr(0, input.find(u'\0'));
  CVxStringA utf8;
  CVxStringUtils::WtoUTF8(text.c_str(), utf8);
  CVxStringW back;
  if (!CVxStringUtils::UTF8toW(utf8.GetString(), back) || back.GetStdString() != text) std::abort();
  if (wellFormed && text.size() == input.size() &&
      CVxStringW::FromStdStringUtf8(CVxStringW(text).ToStdStringUtf8()).GetStdString() != text)
    std::abort();

  int needed = 0;
  CVxStringUtils::WtoUTF16(text.c_str(), nullptr, needed);
  std::vector<unsigned short> buffer(static_cast<std::size_t>(needed));
  if (!CVxStringUtils::WtoUTF16(text.c_str(), buffer.data(), needed) ||
      std::u16string(buffer.begin(), buffer.end() - 1) != text)
    std::abort();
  return 0;
}
