// DateTimeInternal.h - what the date-time sources share: the day number, the
// calendar tables, the process's zone settings, the current time and the one
// wcsftime routine. Internal.
#pragma once

#include "qdr_system/strings/CVxStringW.h"

#include <climits>
#include <cstdint>
#include <ctime>

namespace qdr_time {

inline constexpr int64_t kMsPerDay = 86'400'000;
inline constexpr int64_t kMsPerHour = 3'600'000;
// The day number of 1970-01-01.
inline constexpr int64_t kUnixEpochDay = 2'440'587;
inline constexpr int64_t kInvalidTime = INT64_MAX;

// Calls tzset once for the process, so that the runtime has read the zone
// settings before `timezone` is read.
void ensureZoneLoaded();
// Seconds west of UTC of the local standard time (glibc's `timezone`).
long localStandardWest();
// Seconds east of UTC of the local standard time.
inline int localStandardOffset() { return static_cast<int>(-localStandardWest()); }

// The runtime's conversions; false when they fail.
bool localTime(int64_t seconds, tm& out);
bool utcTime(int64_t seconds, tm& out);

// Milliseconds since 1970 UTC of the platform clock, and the local
// broken-down current time (false when the conversion fails).
int64_t nowMs();
bool localNow(tm& out);

// Floor division and the non-negative remainder.
inline int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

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
// The date of a day number >= -1.
void dateOfDayNumber(int64_t dayNo, int& day, int& mon, int64_t& year);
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
#define QDR_CHECK_VALID(value) qdr_time::checkValid((value).IsValid(), __FILE__, __LINE__)

// Reports a value that would leave the 64-bit range.
void reportOutOfRange(const char* file, int line);

// The one routine for wcsftime: the text of `format` (UTF-16) for `fields`,
// formatted into 4096 wide characters. A result of 0 characters is reported
// ("strftime() failed") and gives "".
CVxStringW wideStrftime(const char16_t* format, const tm& fields);

}  // namespace qdr_time
