// Fuzzes CVxDateTime::Format with a fuzzed format, value and zone: no write
// or read out of bounds on either path, and inside the standard range
// (without "%l") the text is exactly what the runtime's wcsftime gives for
// the same fields, as the header promises.
//
// Input: byte 0 picks the value's form (bit 0: folded into the standard
// range) and the zone (bits 1-2: local, UTC, a fixed offset from bytes 9-12,
// the local standard offset given as a number); bytes 1-8 the value, bytes
// 9-12 the offset; the rest is the format as UTF-16 units, two bytes each.
#include "qdr_system/time/CVxDateTime.h"
#include "w32_system/VxDiag.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

namespace {

void quiet(void*, const SVxDiagRecord&) {}

constexpr int64_t kStdRangeEnd = 2'147'483'647'000;  // first value past the standard range
constexpr std::size_t kHeader = 13;

template <typename T>
T read(const uint8_t* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// The runtime's text for the fields; false when the format or the text
// cannot pass unchanged between UTF-16 and wchar_t (surrogates, planes).
bool runtimeText(const std::u16string& format, const tm& fields, std::u16string& out) {
  std::wstring wide;
  for (char16_t unit : format) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
    wide += static_cast<wchar_t>(unit);
  }
  wchar_t buffer[4096];
  const std::size_t n = std::wcsftime(buffer, 4096, wide.c_str(), &fields);
  out.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (buffer[i] > 0xFFFF) return false;
    out += static_cast<char16_t>(buffer[i]);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    VX_SetDiagSink(&quiet, nullptr);
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
  }();
  (void)installed;
  if (size < kHeader) return 0;
  const uint8_t mode = data[0];
  int64_t ms = read<int64_t>(data + 1);
  if (mode & 1) ms = static_cast<int64_t>(static_cast<uint64_t>(ms) % static_cast<uint64_t>(kStdRangeEnd));
  CVxDateTime::TimeZone zone;
  switch ((mode >> 1) & 3) {
    case 0: zone = CVxDateTime::TimeZone(CVxDateTime::Local); break;
    case 1: zone = CVxDateTime::TimeZone(CVxDateTime::GMT0); break;
    case 2: zone = CVxDateTime::TimeZone(read<int32_t>(data + 9) % 200'000); break;
    default: zone = CVxDateTime::TimeZone(static_cast<int>(-::timezone)); break;
  }
  std::u16string format((size - kHeader) / 2, u'\0');
  if (!format.empty()) std::memcpy(format.data(), data + kHeader, format.size() * 2);
  format = format.substr(0, format.find(u'\0'));

  CVxDateTime value;
  value.SetValue(ms);
  const CVxStringW text = value.Format(format.c_str(), zone);
  if (!value.IsValid() || ms < 0 || ms >= kStdRangeEnd || format.empty() || format.find(u"%l") != std::u16string::npos)
    return 0;

  // The runtime path: the same conversion, then wcsftime of the whole format.
  int64_t seconds = ms / 1000;
  tm fields{};
  const time_t local = static_cast<time_t>(seconds);
  if (zone.GetOffset() == -::timezone) {
    if (!localtime_r(&local, &fields)) return 0;
  } else {
    seconds += zone.GetOffset();
    if (seconds < 0) return 0;  // the own path
    const time_t shifted = static_cast<time_t>(seconds);
    if (!gmtime_r(&shifted, &fields)) return 0;
  }
  std::u16string expected;
  if (!runtimeText(format, fields, expected)) return 0;
  if (text.GetStdString() != expected) std::abort();
  return 0;
}
