// TimeTestSupport.h - fixtures of the date-time tests: a fixed process zone
// (TZ with tzset, the daylight-saving country guessed again) and a fixed
// "now" through the platform's current-time clock.
#pragma once

#include "qdr_system/time/CVxDateTime.h"
#include "w32_system/VxTimeCounter.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qdr_test {

// Sets TZ for its lifetime and restores the previous setting.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    apply(zone);
  }
  ~ZoneScope() { apply(previous_ ? previous_->c_str() : nullptr); }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  static void apply(const char* zone) {
    if (zone) {
      ::setenv("TZ", zone, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    CVxDateTime::SetCountry(CVxDateTime::Country_Unknown);
  }
  std::optional<std::string> previous_;
};

// Makes "now" a fixed count of milliseconds since 1970 for its lifetime.
class NowScope {
 public:
  explicit NowScope(__int64 ms) {
    now() = ms;
    VX_SetCurrentTimeSource(&fixed);
  }
  ~NowScope() { VX_SetCurrentTimeSource(nullptr); }
  NowScope(const NowScope&) = delete;
  NowScope& operator=(const NowScope&) = delete;
  static void set(__int64 ms) { now() = ms; }

 private:
  static __int64& now() {
    static __int64 value = 0;
    return value;
  }
  static __int64 fixed() { return now(); }
};

// The value of a UTC date and time (proleptic Gregorian), for expectations
// that must not depend on the code under test.
inline __int64 utcMs(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
  // Days since 1970-01-01 (H. Hinnant's civil-from-days inverse).
  const int yy = y - (m <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(yy - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const __int64 days = static_cast<__int64>(era) * 146097 + static_cast<__int64>(doe) - 719468;
  return ((days * 24 + hh) * 60 + mm) * 60'000 + ss * 1000 + ms;
}

// "Y-MM-DD hh:mm:ss.mmm" of broken-down fields.
inline std::string text(const CVxDateTime::Tm& t) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.mon + 1, t.mday, t.hour, t.min,
                t.sec, t.msec);
  return buffer;
}

inline CVxDateTime fromMs(__int64 ms) {
  CVxDateTime t;
  t.SetValue(ms);
  return t;
}

}  // namespace qdr_test
