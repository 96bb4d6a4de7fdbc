// VxLocaleTime.h - the locale's date and time texts and patterns, and the
// family's calendar record with its 64-bit file-time form.
//
// The locale is the user's (QLocale::system()) unless a host or test names
// one with VX_SetLocaleName. Dates use the locale's short date form, times its
// time form with seconds and without a zone. Buffer sizes count UTF-16 units
// including the terminating NUL; a buffer that is too small gives VX_E_BADARG
// and is left unchanged. Thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstdint>

// A calendar date and time of day (month 1-12, day of week 0 = Sunday).
struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

// Names the locale of the calls below ("de_DE", "en_US", "C", ... as QLocale
// reads them); null or empty: the user's locale again.
W32_API void VX_SetLocaleName(const vxwchar* name);

// Writes the locale's date text of *st into `date` and its time text into
// `time`, each only when its buffer is given (null and 0 otherwise). The day
// of week is not looked at. VX_E_BADARG for a date or time that does not
// exist (the buffers are then unchanged).
W32_API int VX_FormatLocaleDateTime(const SYSTEMTIME* st, vxwchar* date, int dateSize, vxwchar* time, int timeSize);

// Writes the locale's date and time patterns in the strftime language
// ("%d.%m.%y", "%H:%M:%S"; "%-d" for a number without leading zero, "%p" for
// AM/PM, other text with "%" doubled), each only when its buffer is given.
W32_API int VX_GetLocaleDateTimeFormat(vxwchar* dateFormat, int dateSize, vxwchar* timeFormat, int timeSize);

// The 64-bit file time: 100-nanosecond ticks since 1601-01-01 00:00:00.
// VX_SystemTimeToFileTime gives VX_E_BADARG for fields out of range (year
// 1601-30827, a day the month does not have, hour 24 or more, ...);
// VX_FileTimeToSystemTime fills the day of week and gives VX_E_BADARG for
// times of 2^63 ticks or more.
W32_API int VX_SystemTimeToFileTime(const SYSTEMTIME* st, unsigned __int64* fileTime);
W32_API int VX_FileTimeToSystemTime(unsigned __int64 fileTime, SYSTEMTIME* st);
