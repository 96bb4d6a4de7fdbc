// Fuzz target: typed time texts and the time text writers. The input's first
// bytes choose the value, unit, decimals and buffer size; the rest is the
// text, as UTF-16 units. Buffers carry guard units that must stay untouched.
#include "qdr_system/units/SVxND_TimeUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void check(bool condition, const char* broken) {
  if (condition) return;
  std::fprintf(stderr, "broken invariant: %s\n", broken);
  __builtin_trap();
}

void quiet(void*, const SVxDiagRecord&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  VX_SetDiagSink(&quiet, nullptr);
  if (size < 12) return 0;
  double value = 0;
  std::memcpy(&value, data, 8);
  // The unit runs from 0 to 19, the decimals from -2 to 37 and the buffer size from 0 to 47, so
  // negative decimals and an empty buffer are covered too.
  const unsigned unit = data[8] % 20;
  const int decimals = static_cast<int>(data[9] % 40) - 2;
  const unsigned __int64 bufferSize = data[10] % 48;
  data += 12;
  size -= 12;

  // The extra unit stays 0 as terminator. With 5 bytes left the vector holds 3 units: two are
  // filled, and the odd last byte is dropped.
  std::vector<vxwchar> text(size / 2 + 1, 0);
  for (std::size_t i = 0; i + 1 < size; i += 2) text[i / 2] = static_cast<vxwchar>(data[i] | data[i + 1] << 8);
  double parsed = 0;
  unsigned parsedUnit = unit;
  SVxND_TimeUtils::ParseTimeString(text.data(), parsed, parsedUnit, 0);
  check(text.back() == 0, "the text lost its terminator");
  // An untouched unit may be anything up to 19; one the parser changed must be below 4.
  check(parsedUnit == unit || parsedUnit < 4, "the parsed unit is no unit");

  void (*const writers[])(vxwchar*, unsigned __int64, double, unsigned, int, int) = {
      &SVxND_TimeUtils::TimeDoubleToTimeStringWithoutUnit, &SVxND_TimeUtils::TimeDoubleToTimeString,
      &SVxND_TimeUtils::TimeDoubleToTimeStringHMS};
  for (auto* writer : writers) {
    // The raw value may be NaN, infinite or huge; the remainder brings finite ones into a
    // non-negative, bounded range.
    for (double v : {value, parsed, std::fabs(std::fmod(value, 3.1556952e13))}) {
      std::vector<vxwchar> buffer(bufferSize + 4, u'#');
      // Two guard units lie on each side. For size 5 the writer may touch indices 2 to 6, while 0,
      // 1, 7 and 8 must keep their '#'.
      writer(buffer.data() + 2, bufferSize, v, unit, 0, decimals);
      check(buffer[0] == u'#' && buffer[1] == u'#', "written before the buffer");
      check(buffer[bufferSize + 2] == u'#' && buffer[bufferSize + 3] == u'#', "written past the buffer");
      // A buffer of size 0 has no room for a terminator, so only its guards are checked.
      if (bufferSize) {
        bool terminated = false;
        for (unsigned __int64 i = 0; i < bufferSize; ++i) terminated |= buffer[i + 2] == 0;
        check(terminated, "no terminator inside the buffer");
      }
    }
  }
  VX_SetDiagSink(nullptr, nullptr);
  return 0;
}
