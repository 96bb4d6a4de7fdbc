// DateTimeInternal.cpp - the day number, calendar tables, zone settings,
// current time and the wcsftime routine of the date-time sources.
#include "time/DateTimeInternal.h"

#include "strings/internal/Utf8.h"
#include "w32_system/VxDiag.h"
#include "w32_system/VxTimeCounter.h"

#include <cwchar>
#include <string>

namespace qdr_internal::datetime {

namespace {

// The twelve months of a common year, then those of a leap year.
constexpr unsigned short kDaysInMonth[24] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31,
                                             31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of the year before each month, in the same two halves: March has 59 in a common year and 60
// in a leap year.
constexpr unsigned short kDaysBefore[24] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334,
                                            0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

// The month must already be checked as 0 to 11. March 2024 gives 2 + 12 = 14.
int tableIndex(int64_t year, int64_t mon) { return static_cast<int>(mon) + (isLeapGregorian(year) ? 12 : 0); }

}  // namespace

std::atomic<bool> g_zoneLoaded{false};

void loadZone() {
  ::tzset();
  // Stored after tzset, with release order, so that a thread whose acquire load in
  // ensureZoneLoaded sees true also sees the zone settings.
  g_zoneLoaded.store(true, std::memory_order_release);
}

int64_t nowMs() { return VX_GetCurrentTimeMs(); }

bool localNow(tm& out) {
  ensureZoneLoaded();
  // Floor division keeps times before 1970 in the right second: -1 ms belongs to second -1, not 0.
  return localTime(floorDiv(nowMs(), kMsPerSecond), out);
}

bool isLeapGregorian(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned short monthLength(int64_t year, int64_t mon) {
  return mon >= 0 && mon < 12 ? kDaysInMonth[tableIndex(year, mon)] : 0;
}

unsigned short daysBefore(int64_t year, int64_t mon) {
  return mon >= 0 && mon < 12 ? kDaysBefore[tableIndex(year, mon)] : 0;
}

bool hasDayNumber(int64_t day, int64_t mon, int64_t year, bool report) {
  constexpr int64_t kYear = -4713, kMonth = 10, kDay = 24;
  // Compares year, month and day in turn; months count from 0, so 10 is November.
  if (year > kYear || (year == kYear && mon > kMonth) || (year == kYear && mon == kMonth && day >= kDay)) return true;
  if (!report) return false;
  VX_REPORT(
      u"!( (year > JDN_0_YEAR) || ((year == JDN_0_YEAR) && (mon > JDN_0_MONTH)) || ((year == JDN_0_YEAR) "
      u"&& (mon == JDN_0_MONTH) && (day >= JDN_0_DAY)))",
      u"date out of range - can't convert to JDN");
  return false;
}

// Counts years from March, so January and February belong to the year before and the leap day
// falls last. Adding 4800 keeps y positive from the earliest date on, so the truncating divisions
// act as floors. (153 * m + 2) / 5 is the days before month m: 0, 31, 61 and so on. 1 January 1970
// has y = 6769 and m = 10 and gives 2440587; 24 November -4713 gives -1.
int64_t dayNumber(int64_t day, int64_t mon, int64_t year) {
  const int64_t a = mon < 2 ? 1 : 0;
  const int64_t y = year + 4800 - a;
  const int64_t m = mon + 1 + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32046;
}

// The file and line come from the caller through QDR_CHECK_VALID, so the report names the place of
// use and not this function.
bool checkValid(bool valid, const char* file, int line) {
  if (!valid) VX_REPORT_AT(file, line, u"!(IsValid())", u"invalid CVxDateTime");
  return valid;
}

void reportOutOfRange(const char* file, int line) {
  VX_REPORT_AT(file, line, u"!(result < INT64_MAX)", u"date out of range");
}

CVxStringW wideStrftime(const char16_t* format, const tm& fields, bool reportEmpty) {
  std::wstring wideFormat;
  qdr_internal::appendUtf16AsWchar(wideFormat, format);
  wchar_t buffer[4096];
  const std::size_t n = std::wcsftime(buffer, 4096, wideFormat.c_str(), &fields);
  // wcsftime returns 0 both for a text that does not fit and for one that is truly empty, such as
  // %p in a locale without AM and PM texts; callers expecting the latter clear reportEmpty.
  if (n == 0) {
    if (reportEmpty) VX_REPORT(u"true", u"strftime() failed");
    return CVxStringW();
  }
  std::u16string out;
  qdr_internal::appendWcharAsUtf16(out, std::wstring_view(buffer, n));
  return CVxStringW(std::move(out));
}

}  // namespace qdr_internal::datetime
