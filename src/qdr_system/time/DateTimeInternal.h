// DateTimeInternal.h - what the date-time sources share: the day number, the
// calendar tables, the process's zone settings, the current time and the one
// wcsftime routine. Internal.
#pragma once

#include "qdr_system/strings/CVxStringW.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>

namespace qdr_internal::datetime {

inline constexpr int64_t kMsPerSecond = 1000;
inline constexpr int64_t kMsPerMinute = 60'000;
inline constexpr int64_t kMsPerHour = 3'600'000;
inline constexpr int64_t kMsPerDay = 86'400'000;
// The day number of 1970-01-01.
inline constexpr int64_t kUnixEpochDay = 2'440'587;
inline constexpr int64_t kInvalidTime = INT64_MAX;

// Set once tzset has run for the process.
extern std::atomic<bool> g_zoneLoaded;
void loadZone();

// Calls tzset once for the process, so that the runtime has read the zone
// settings before `timezone` is read.
inline void ensureZoneLoaded() {
  if (!g_zoneLoaded.load(std::memory_order_acquire)) loadZone();
}
// Seconds west of UTC of the local standard time (glibc's `timezone`).
inline long localStandardWest() {
  ensureZoneLoaded();
  return ::timezone;
}
// Seconds east of UTC of the local standard time.
inline int localStandardOffset() { return static_cast<int>(-localStandardWest()); }

// The runtime's conversions; false when they fail.
inline bool localTime(int64_t seconds, tm& out) {
  const time_t t = static_cast<time_t>(seconds);
  return ::localtime_r(&t, &out) != nullptr;
}
inline bool utcTime(int64_t seconds, tm& out) {
  const time_t t = static_cast<time_t>(seconds);
  return ::gmtime_r(&t, &out) != nullptr;
}

// Milliseconds since 1970 UTC of the platform clock, and the local
// broken-down current time (false when the conversion fails).
int64_t nowMs();
bool localNow(tm& out);

// The one reader of ASCII digits in the date-time sources: the run at p, at
// most `maxCount` digits (0: as many as there are), with its length and its
// value saturated at `ceiling` (below 2^60). No sign, no white space.
struct DigitRun {
  unsigned count;
  uint64_t value;
};
template <typename Char>
DigitRun readDigits(const Char* p, uint64_t ceiling, unsigned maxCount = 0) {
  DigitRun run{0, 0};
  while (p[run.count] >= Char('0') && p[run.count] <= Char('9') && (maxCount == 0 || run.count < maxCount)) {
    const uint64_t next = run.value * 10 + static_cast<uint64_t>(p[run.count] - Char('0'));
    run.value = next < ceiling ? next : ceiling;
    ++run.count;
  }
  return run;
}

// Floor division and the non-negative remainder.
inline int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t floorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;  // the product floorDiv(a, b) * b may leave the range
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

bool isLeapGregorian(int64_t year);
// Days of month 0-11 and days before it; 0 (no report) outside 0-11.
unsigned short monthLength(int64_t year, int64_t mon);
unsigned short daysBefore(int64_t year, int64_t mon);

// Whether the date lies on or after 24 November -4713 (the first day that
// has a day number); reported when it does not and `report` is set.
bool hasDayNumber(int64_t day, int64_t mon, int64_t year, bool report = true);
// The day number of a date on or after 24 November -4713 (day may lie past
// the month's end or be 0: the count is linear in it).
int64_t dayNumber(int64_t day, int64_t mon, int64_t year);
// The date of a day number >= -1 (mon 0-11, yday from 0): the same dates as
// the textbook inverse, but with multiplications in place of divisions.
// Inline: the own path of GetTm is this and little more.
struct CivilDate {
  int64_t year;
  int mon;
  int day;
  int yday;
};

// Days within about two million years of 1970: C. Neri and L. Schneider's
// 32-bit Euclidean affine form (the one <chrono> uses), shifted by 82 eras
// of 400 years so that every value is unsigned.
inline bool civilFromDaysNear(int64_t daysSince1970, CivilDate& date) {
  constexpr int64_t kShift = 82;
  constexpr int64_t kOffset = 719'468 + 146'097 * kShift;
  const int64_t n64 = daysSince1970 + kOffset;
  if (n64 < 0 || n64 > 1'000'000'000) return false;
  const auto n = static_cast<uint32_t>(n64);
  const uint32_t n1 = 4 * n + 3;
  const uint32_t century = n1 / 146'097;
  const uint32_t dayOfCentury = n1 % 146'097 / 4;
  const uint32_t n2 = 4 * dayOfCentury + 3;
  const uint64_t p2 = uint64_t{2'939'745} * n2;
  const auto yearOfCentury = static_cast<uint32_t>(p2 >> 32);
  const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2'939'745 / 4;  // from 1 March
  const uint32_t n3 = 2141 * dayOfYear + 197'913;
  const bool janFeb = dayOfYear >= 306;
  const uint32_t shiftedYear = 100 * century + yearOfCentury + (janFeb ? 1 : 0);
  date.year = static_cast<int64_t>(shiftedYear) - 400 * kShift;
  date.mon = static_cast<int>(janFeb ? (n3 >> 16) - 13 : (n3 >> 16) - 1);
  date.day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
  // March to December lie in year 100 * century + yearOfCentury.
  const bool leap = (yearOfCentury & 3) == 0 && (yearOfCentury != 0 || (century & 3) == 0);
  date.yday = static_cast<int>(janFeb ? dayOfYear - 306 : dayOfYear + 59 + (leap ? 1 : 0));
  return true;
}

// Any day number: whole 400-year eras counted from 1 March of year 0
// (H. Hinnant's civil_from_days) for days far from 1970.
inline CivilDate dateOfDayNumber(int64_t dayNo) {
  CivilDate date;
  if (civilFromDaysNear(dayNo - kUnixEpochDay, date)) return date;
  const int64_t z = dayNo - 1'721'119;
  const int64_t era = floorDiv(z, 146'097);
  const auto doe = static_cast<uint32_t>(z - era * 146'097);
  const uint32_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // from 1 March
  const uint32_t mp = (5 * doy + 2) / 153;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.mon = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
  const uint32_t yearOfEra = yoe + (mp >= 10 ? 1 : 0);
  date.year = era * 400 + yearOfEra;
  const bool leap = yearOfEra % 4 == 0 && (yearOfEra % 100 != 0 || yearOfEra % 400 == 0);
  date.yday = static_cast<int>(mp >= 10 ? doy - 306 : doy + 59 + (leap ? 1 : 0));
  return date;
}

// 0 = Sunday.
inline int weekDayOfDayNumber(int64_t dayNo) { return static_cast<int>(floorMod(dayNo + 2, 7)); }

// The value of local broken-down fields (the markers resolved first):
// through mktime for 1970 <= year < 2038, else the day number and the local
// standard offset. Refusals are reported; false then, and `out` untouched.
bool localFieldsToValue(unsigned day, int mon, int year, unsigned hour, unsigned minute, unsigned second,
                        unsigned millisecond, int64_t& out);
// mktime of a copy of the fields, times 1000; "mktime() failed" reported.
bool tmToValue(const tm& local, int64_t& out);
// Local midnight of a date (a refusal reported; false then).
inline bool localMidnight(unsigned day, int mon, int year, int64_t& out) {
  return localFieldsToValue(day, mon, year, 0, 0, 0, 0, out);
}
// a + b, false when the sum leaves the 64-bit range or is the invalid value.
inline bool addTime(int64_t a, int64_t b, int64_t& out) {
  return !__builtin_add_overflow(a, b, &out) && out != kInvalidTime;
}
// A value built in 128 bits, false when it does not fit a valid value.
inline bool fitTime(__int128 wide, int64_t& out) {
  if (wide >= static_cast<__int128>(kInvalidTime) || wide < static_cast<__int128>(INT64_MIN)) return false;
  out = static_cast<int64_t>(wide);
  return true;
}
// Reports an operation on the invalid value when `valid` is false; gives `valid`.
bool checkValid(bool valid, const char* file, int line);
#define QDR_CHECK_VALID(value) qdr_internal::datetime::checkValid((value).IsValid(), __FILE__, __LINE__)

// Reports a value that would leave the 64-bit range.
void reportOutOfRange(const char* file, int line);

// The one routine for wcsftime: the text of `format` (UTF-16) for `fields`,
// formatted into 4096 wide characters. A result of 0 characters gives "" and
// is reported ("strftime() failed") unless `reportEmpty` is false.
CVxStringW wideStrftime(const char16_t* format, const tm& fields, bool reportEmpty = true);
// The runtime locale's AM and PM texts (GetAmPmStrings); empty where the
// locale has none, reported only when `reportEmpty` is set.
void amPmTexts(CVxStringW* am, CVxStringW* pm, bool reportEmpty);

}  // namespace qdr_internal::datetime
