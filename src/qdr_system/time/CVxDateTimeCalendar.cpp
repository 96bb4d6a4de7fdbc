// CVxDateTimeCalendar.cpp - calendar rules of the date-time: leap years and
// month lengths, week numbers, navigation, the daylight-saving country and
// tables, and the free month and week-day steps.
#include "qdr_system/time/CVxDateTime.h"

#include "time/DateTimeInternal.h"

using namespace qdr_internal::datetime;

namespace {

bool isWeekDay(CVxDateTime::WeekDay weekday) {
  return weekday >= CVxDateTime::Sunday && weekday <= CVxDateTime::Saturday;
}

// Stops the navigation methods before an invalid week day enters their modulo arithmetic. A
// failure is reported here, so callers just return without reporting again.
bool checkWeekDay(CVxDateTime::WeekDay weekday) {
  if (isWeekDay(weekday)) return true;
  VX_REPORT(u"weekday == Inv_WeekDay", u"invalid weekday");
  return false;
}

// Months count from 0, as in tm_mon, so 11 is the last accepted value and a calendar-style 12 is
// rejected.
bool checkMonth(int month) {
  if (month >= 0 && month < CVxDateTime::MONTHS_IN_YEAR) return true;
  VX_REPORT(u"month >= MONTHS_IN_YEAR", u"invalid month");
  return false;
}

bool supportedCalendar(CVxDateTime::Calendar cal) {
  if (cal == CVxDateTime::Gregorian || cal == CVxDateTime::Julian) return true;
  VX_REPORT(u"true", u"unsupported calendar");
  return false;
}

// Resolves the marker year. When the clock cannot be read, GetCurrentYear returns kCurrentYear
// itself, so the result can still be the marker.
int currentYearOr(int year) { return year == CVxDateTime::kCurrentYear ? CVxDateTime::GetCurrentYear() : year; }

// The value of 01:00 UTC of the last Sunday of the month: the European
// change instant (01:00 of that date's wall clock read as UTC).
CVxDateTime europeanChange(int year, int month) {
  CVxDateTime result;
  int64_t dayNo = dayNumber(monthLength(year, month), month, year);
  // Week days count from Sunday = 0, so subtracting the week day steps back to the Sunday on or
  // before the month's last day. March 2021 ends on a Wednesday (3), which gives 31 - 3 = 28
  // March.
  dayNo -= weekDayOfDayNumber(dayNo);
  int64_t value = 0;
  // The product is formed in 128 bits so that an extreme year cannot overflow before fitTime
  // checks it. If it does not fit, the default-constructed result is returned.
  if (fitTime(static_cast<__int128>(dayNo - kUnixEpochDay) * kMsPerDay + kMsPerHour, value)) result.SetValue(value);
  return result;
}

// Local midnight of a date, plus some hours; the invalid value on failure.
CVxDateTime localMidnightPlus(unsigned day, int month, int year, int hours) {
  CVxDateTime result;
  int64_t value = 0;
  // The hours are added only once midnight is known. They are elapsed milliseconds after midnight,
  // not a wall-clock hour set on the date.
  if (localMidnight(day, month, year, value) && addTime(value, hours * kMsPerHour, value)) result.SetValue(value);
  return result;
}

// The day of the month of the n-th (n >= 1) or last (n < 1) Sunday.
unsigned sundayOf(int year, int month, bool last) {
  const unsigned day = last ? monthLength(year, month) : 1;
  const int w = weekDayOfDayNumber(dayNumber(day, month, year));
  // The last Sunday lies w days before the month's end: 31 October 1990 is a Wednesday (3), giving
  // 28. The first lies (7 - w) % 7 days after the 1st. The remainder keeps a month that starts on
  // Sunday, such as April 1990, at day 1 instead of day 8.
  return last ? day - static_cast<unsigned>(w) : day + static_cast<unsigned>((7 - w) % 7);
}

}  // namespace

// --- leap years and lengths -------------------------------------------------

bool CVxDateTime::IsLeapYear(int year, Calendar cal) {
  year = currentYearOr(year);
  if (cal == Gregorian) return isLeapGregorian(year);
  // The Julian rule has no century exception, so 1900 is a leap year here but not under the
  // Gregorian rule.
  if (cal == Julian) return year % 4 == 0;
  VX_REPORT(u"true", u"unknown calendar");
  return false;
}

// Returns 0 for a bad month, which no real month has, so callers can use it as the failure mark.
// The month is checked before the year marker is resolved.
unsigned short CVxDateTime::GetNumOfDaysInMonth(int year, int mon) {
  if (mon < 0 || mon >= MONTHS_IN_YEAR) {
    VX_REPORT(u"!(mon >= 0 && mon < MONTHS_IN_YEAR)", u"invalid month");
    return 0;
  }
  return monthLength(currentYearOr(year), mon);
}

unsigned short CVxDateTime::GetNumberOfDays(int year, Calendar cal) {
  if (!supportedCalendar(cal)) return 0;
  return isLeapGregorian(currentYearOr(year)) ? 366 : 365;
}

unsigned short CVxDateTime::GetNumberOfDays(Month month, int year, Calendar cal) {
  if (!checkMonth(month) || !supportedCalendar(cal)) return 0;
  return monthLength(currentYearOr(year), month);
}

// Failure is signalled by returning kCurrentYear, the same marker that callers pass in to ask for
// the current year.
int CVxDateTime::GetCurrentYear(Calendar cal) {
  tm now{};
  if (cal != Gregorian) {
    VX_REPORT(u"true", u"unsupported calendar");
    return kCurrentYear;
  }
  if (!localNow(now)) {
    VX_REPORT(u"tm==NULL", u"localtime() failed");
    return kCurrentYear;
  }
  return now.tm_year + 1900;
}

CVxDateTime::Month CVxDateTime::GetCurrentMonth(Calendar cal) {
  tm now{};
  if (cal != Gregorian) {
    VX_REPORT(u"true", u"unsupported calendar");
    return Inv_Month;
  }
  if (!localNow(now)) {
    VX_REPORT(u"tm==NULL", u"localtime() failed");
    return Inv_Month;
  }
  // The cast relies on Month using the same zero-based numbering as tm_mon.
  return static_cast<Month>(now.tm_mon);
}

// --- week numbers -------------------------------------------------------------

unsigned short CVxDateTime::GetWeekOfYear(WeekFlags flags, const TimeZone& tz) const {
  if (flags == Default_First) flags = GetCountry() == Country_USA ? Sunday_First : Monday_First;
  Tm t = GetTm(tz);
  if (t.mon == Inv_Month) return 0;  // reported by GetTm
  const int dayOfYear = daysBefore(t.year, t.mon) + t.mday;
  int w = t.GetWeekDay();
  // Turns Sunday = 0 into Monday = 0: Sunday becomes 6 and Monday becomes 0.
  if (flags != Sunday_First) w = (w + 6) % 7;
  // Adding 7 before the division keeps the dividend positive in the first days of January. With
  // Monday first, 1 January 2020 (Wednesday, w = 2) gives (1 - 2 + 7) / 7 = 0, and Monday 6
  // January gives 13 / 7 = 1.
  const int k = (dayOfYear - w + 7) / 7;
  const int firstOfYear = weekDayOfDayNumber(dayNumber(1, January, GetTm().year));
  // A year starting on Wednesday or Thursday gets one added, so the two 2020 dates above become
  // weeks 1 and 2. A year starting on Friday gets nothing added, so with Monday first 1 January
  // 2021 is week 0.
  return static_cast<unsigned short>(firstOfYear == Wednesday || firstOfYear == Thursday ? k + 1 : k);
}

unsigned short CVxDateTime::GetWeekOfMonth(WeekFlags flags, const TimeZone& tz) const {
  const Tm t = GetTm(tz);
  if (t.mon == Inv_Month) return 0;
  CVxDateTime first;
  int64_t value = 0;
  if (!localMidnight(1, t.mon, t.year, value)) return 0;
  first.SetValue(value);
  // The added one makes the week holding the 1st number 1. With Monday first, 6 January 2020 gives
  // 2 - 1 + 1 = 2.
  int r = GetWeekOfYear(flags, Local) - first.GetWeekOfYear(flags, Local) + 1;
  if (r < 0) r += isLeapGregorian(int64_t{t.year} - 1) ? 53 : 52;
  return static_cast<unsigned short>(r);
}

// --- navigation ---------------------------------------------------------------

bool CVxDateTime::SetToWeekDay(WeekDay weekday, int n, Month month, int year) {
  // A positive n counts from the start of the month and a negative one from its end, -1 being the
  // last such week day. An n of 0 steps past the month's end and so fails the landing check. All
  // work is done on a local value, so a failure leaves this object unchanged. Success sets it to a
  // date found from local midnight, dropping its former time of day.
  if (!checkWeekDay(weekday)) return false;
  if (year == kCurrentYear || month == Inv_Month) {
    tm now{};
    if (!localNow(now)) {
      VX_REPORT(u"tm==NULL", u"localtime() failed");
      return false;
    }
    if (year == kCurrentYear) year = now.tm_year + 1900;
    if (month == Inv_Month) month = static_cast<Month>(now.tm_mon);
  }
  if (!checkMonth(month)) return false;
  CVxDateTime t;
  int64_t value = 0;
  const bool fromEnd = n < 1;
  if (!localMidnight(fromEnd ? monthLength(year, month) : 1, month, year, value)) return false;
  t.SetValue(value);
  const int w = t.GetWeekDay();
  // floorMod finds the nearest matching day inside the month, then whole weeks are added. For the
  // fourth Thursday of November 2021 the 1st is a Monday, so 3 + 21 = 24 days lead to the 25th.
  // For the last Friday, the 30th is a Tuesday, so floorMod(2 - 5, 7) = 4 days back lead to the
  // 26th. Widening n to 64 bits first keeps its negation and the product from overflowing.
  const int64_t days =
      fromEnd ? -(floorMod(w - weekday, 7) + 7 * (-int64_t{n} - 1)) : floorMod(weekday - w, 7) + 7 * (int64_t{n} - 1);
  if (!t.MoveDays(days)) return false;
  // The same month of the same year: far counts must not land in another year.
  const Tm landed = t.GetTm();
  // Also turns down a count the month does not have, such as a fifth Monday in a month with four.
  if (landed.mon != month || landed.year != year) return false;
  m_time = t.m_time;
  return true;
}

bool CVxDateTime::SetToLastWeekDay(WeekDay weekday, Month month, int year) {
  return SetToWeekDay(weekday, -1, month, year);
}

// A failed search yields a default-constructed value, not the original date. GetLastMonthDay,
// GetYearDay and the next, previous and same-week getters differ: they return the copy as it
// stands.
CVxDateTime CVxDateTime::GetWeekDay(WeekDay weekday, int n, Month month, int year) const {
  CVxDateTime copy(*this);
  return copy.SetToWeekDay(weekday, n, month, year) ? copy : CVxDateTime();
}

CVxDateTime CVxDateTime::GetLastWeekDay(WeekDay weekday, Month month, int year) const {
  return GetWeekDay(weekday, -1, month, year);
}

CVxDateTime& CVxDateTime::SetToLastMonthDay(Month month, int year) {
  if (year == kCurrentYear || month == Inv_Month) {
    // Here the markers stand for the value's own month and year.
    if (!QDR_CHECK_VALID(*this)) return *this;
    const Tm t = GetTm();
    if (t.mon == Inv_Month) return *this;
    if (year == kCurrentYear) year = t.year;
    if (month == Inv_Month) month = t.mon;
  }
  if (!checkMonth(month)) return *this;
  int64_t value = 0;
  // The value changes only if the midnight can be computed. On success the former time of day is
  // lost.
  if (localMidnight(monthLength(year, month), month, year, value)) m_time = value;
  return *this;
}

CVxDateTime CVxDateTime::GetLastMonthDay(Month month, int year) const {
  CVxDateTime copy(*this);
  return copy.SetToLastMonthDay(month, year);
}

CVxDateTime& CVxDateTime::SetToNextWeekDay(WeekDay weekday) {
  if (!checkWeekDay(weekday) || !QDR_CHECK_VALID(*this)) return *this;
  const int w = GetWeekDay();
  // A value already on the wanted day stays put instead of jumping a week. From Friday (5) to
  // Monday (1), floorMod(-4, 7) = 3 days forward.
  if (weekday != w) MoveDays(floorMod(weekday - w, 7));
  return *this;
}

CVxDateTime CVxDateTime::GetNextWeekDay(WeekDay weekday) const {
  CVxDateTime copy(*this);
  return copy.SetToNextWeekDay(weekday);
}

CVxDateTime& CVxDateTime::SetToPrevWeekDay(WeekDay weekday) {
  if (!checkWeekDay(weekday) || !QDR_CHECK_VALID(*this)) return *this;
  const int w = GetWeekDay();
  // The operands are swapped compared with SetToNextWeekDay, so the distance is measured
  // backwards: from Monday (1) to Friday (5), floorMod(-4, 7) = 3 days back.
  if (weekday != w) MoveDays(-floorMod(w - weekday, 7));
  return *this;
}

CVxDateTime CVxDateTime::GetPrevWeekDay(WeekDay weekday) const {
  CVxDateTime copy(*this);
  return copy.SetToPrevWeekDay(weekday);
}

CVxDateTime& CVxDateTime::SetToWeekDayInSameWeek(WeekDay weekday) {
  if (!checkWeekDay(weekday) || !QDR_CHECK_VALID(*this)) return *this;
  const int w = GetWeekDay();
  // No modulo here, so the move may go either way and the week runs from Sunday to Saturday. From
  // a Wednesday, Sunday is three days back and Saturday three days ahead.
  if (weekday != w) MoveDays(int64_t{weekday} - w);
  return *this;
}

CVxDateTime CVxDateTime::GetWeekDayInSameWeek(WeekDay weekday) const {
  CVxDateTime copy(*this);
  return copy.SetToWeekDayInSameWeek(weekday);
}

bool CVxDateTime::SetToTheWeek(unsigned short week, WeekDay weekday) {
  if (!checkWeekDay(weekday) || !QDR_CHECK_VALID(*this)) return false;
  // The year is read before m_time is overwritten, because the final check needs the original one.
  const int year = GetTm().year;
  int64_t value = 0;
  if (!localMidnight(4, January, year, value)) return false;
  m_time = value;
  SetToWeekDayInSameWeek(weekday);
  MoveDays(int64_t{week} * 7);
  // The moves can carry the date out of the year, for instance with a large week count. The caller
  // then gets false.
  return GetTm().year == year;
}

CVxDateTime CVxDateTime::GetWeek(unsigned short week, WeekDay weekday) const {
  CVxDateTime copy(*this);
  return copy.SetToTheWeek(week, weekday) ? copy : CVxDateTime();
}

CVxDateTime& CVxDateTime::SetToYearDay(unsigned short yday) {
  if (!QDR_CHECK_VALID(*this)) return *this;
  const int year = GetTm().year;
  // Year days count from 1, so 0 is refused, and 366 is accepted only in a leap year.
  if (!(0 < yday && yday <= (isLeapGregorian(year) ? 366 : 365))) {
    VX_REPORT(u"!((0 < yday) && (yday <= GetNumberOfDays(year)))", u"invalid year day");
    return *this;
  }
  // Looks for the month whose range of year days holds yday. Day 60 is 1 March in 2021, where 59
  // days precede March, but 29 February in 2020. The loop stops at December without testing it, so
  // daysBefore is never asked for a month after December.
  int month = January;
  while (month < December && !(daysBefore(year, month) < yday && yday <= daysBefore(year, month + 1))) ++month;
  int64_t value = 0;
  if (localMidnight(yday - daysBefore(year, month), month, year, value)) m_time = value;
  return *this;
}

CVxDateTime CVxDateTime::GetYearDay(unsigned short yday) const {
  CVxDateTime copy(*this);
  return copy.SetToYearDay(yday);
}

// --- daylight saving ------------------------------------------------------------

// The country is one shared word, read and written without a lock: relaxed
// atomic loads and stores cost what plain ones do, and every writer of the
// guess stores the same result.
CVxDateTime::Country CVxDateTime::GetCountry() {
  // A known country is returned at once, whether set by SetCountry or guessed earlier. Storing
  // Country_Unknown through SetCountry therefore makes the next call guess again.
  const Country known = ms_country.load(std::memory_order_relaxed);
  if (known != Country_Unknown) return known;
  tm now{};
  Country guess = Country_USA;
  if (localNow(now)) {
    // %Z gives the abbreviation in force now, so both the winter and the summer name of each zone
    // must be listed. Any other name, or a failed clock read, leaves the guess at Country_USA.
    const CVxStringW zone = wideStrftime(u"%Z", now);
    if (zone == u"WET" || zone == u"WEST") {
      guess = Country_WET;
    } else if (zone == u"CET" || zone == u"CEST") {
      guess = Country_CentralEurope;
    } else if (zone == u"MSK" || zone == u"MSD") {
      guess = Country_Russia;
    }
  }
  ms_country.store(guess, std::memory_order_relaxed);
  return guess;
}

void CVxDateTime::SetCountry(Country country) { ms_country.store(country, std::memory_order_relaxed); }

bool CVxDateTime::IsWestEuropeanCountry(Country country) {
  if (country == Country_Default) country = GetCountry();
  // A range test on the enumerators: reordering or inserting countries changes the answer.
  // GetBeginDST and GetEndDST depend on the order in the same way.
  return country >= Country_CentralEurope && country <= Country_WET;
}

bool CVxDateTime::IsDSTApplicable(int year, Country country) {
  year = currentYearOr(year);
  if (country == Country_Default) country = GetCountry();
  // Countries other than these two have a single threshold, true from 1951 on. The year ranges
  // below apply to Country_WET and Country_USA alone: 1918 to 1919, 1942 to 1945, and 1966
  // onwards.
  if (country != Country_WET && country != Country_USA) return year > 1950;
  if (year < 1918) return false;
  if (year <= 1919) return true;
  if (year <= 1941) return false;
  if (year <= 1945) return true;
  return year >= 1966;
}

CVxDateTime CVxDateTime::GetBeginDST(int year, Country country) {
  // Year and country are resolved before IsDSTApplicable is called, so the check and the tables
  // below work on the same pair. A year without daylight saving yields a default-constructed
  // value, which IsDST tests with IsValid.
  year = currentYearOr(year);
  if (country == Country_Default) country = GetCountry();
  if (!IsDSTApplicable(year, country)) return CVxDateTime();
  if (country >= Country_CentralEurope && country <= Country_Russia) return europeanChange(year, March);
  // Countries outside the European range and other than the USA get a fixed date at local
  // midnight, whatever its week day.
  if (country != Country_USA) return localMidnightPlus(30, March, year, 0);
  switch (year) {
    case 1918:
    case 1919:
    case 1943:
    case 1944:
    case 1945: return localMidnightPlus(1, January, year, 0);
    case 1942: return localMidnightPlus(2, February, year, 0);
    case 1974: return localMidnightPlus(6, January, year, 0);
    case 1975: return localMidnightPlus(23, February, year, 0);
    default: return localMidnightPlus(sundayOf(year, April, year < 1986), April, year, 2);
  }
}

CVxDateTime CVxDateTime::GetEndDST(int year, Country country) {
  // Takes the same branches in the same order as GetBeginDST. IsDST uses the two results as one
  // interval, so a country moved to another branch in one must be moved in the other.
  year = currentYearOr(year);
  if (country == Country_Default) country = GetCountry();
  if (!IsDSTApplicable(year, country)) return CVxDateTime();
  if (country >= Country_CentralEurope && country <= Country_Russia) return europeanChange(year, October);
  if (country != Country_USA) return localMidnightPlus(26, October, year, 0);
  switch (year) {
    case 1918:
    case 1919:
    case 1943:
    case 1944: return localMidnightPlus(31, December, year, 0);
    case 1945: return localMidnightPlus(30, September, year, 0);
    // Two hours after local midnight on the month's last Sunday: 28 October in 1990.
    default: return localMidnightPlus(sundayOf(year, October, true), October, year, 2);
  }
}

// Three-way result: 1 for daylight saving, 0 for standard time, -1 when it cannot be told. A
// caller that treats it as a bool would take -1 for true.
int CVxDateTime::IsDST(Country country) const {
  if (country != Country_Default) {
    VX_REPORT(u"country != Country_Default", u"country support not implemented");
    return -1;
  }
  if (!QDR_CHECK_VALID(*this)) return -1;
  // Inside the standard range the C library's zone data decides. Outside it the answer comes from
  // the country tables, so the two paths can follow different rules.
  if (IsInStdRange()) {
    tm fields{};
    ensureZoneLoaded();
    if (!localTime(m_time / kMsPerSecond, fields)) {
      VX_REPORT(u"tm==NULL", u"localtime() failed");
      return -1;
    }
    // The C library uses a negative tm_isdst for "not known"; here that counts as 0, not as -1.
    return fields.tm_isdst > 0 ? 1 : 0;
  }
  const int year = GetTm().year;
  // A year for which the tables have no daylight saving gives -1 rather than 0.
  if (!IsDSTApplicable(year, Country_Default)) return -1;
  const CVxDateTime begin = GetBeginDST(year, Country_Default);
  const CVxDateTime end = GetEndDST(year, Country_Default);
  if (!begin.IsValid() || !end.IsValid()) return -1;
  return IsBetween(begin, end) ? 1 : 0;
}

// --- free steps -------------------------------------------------------------------

namespace {

// Whether a month or week day can step; the marker and anything beyond it
// are reported.
template <typename Enum>
bool canStep(Enum value, Enum marker, const char16_t* condition, const char16_t* message) {
  // The lower bound matters as well as the marker: a negative value cast into the enum is refused
  // and left as it was.
  if (value >= 0 && value < marker) return true;
  VX_REPORT(condition, message);
  return false;
}

bool canStepMonth(CVxDateTime::Month month) {
  return canStep(month, CVxDateTime::Inv_Month, u"!(m < CVxDateTime::Inv_Month)", u"invalid month");
}

bool canStepWeekDay(CVxDateTime::WeekDay weekday) {
  return canStep(weekday, CVxDateTime::Inv_WeekDay, u"!(wd < CVxDateTime::Inv_WeekDay)", u"invalid week day");
}

}  // namespace

void vxNextMonth(CVxDateTime::Month& month) {
  // Adds one without wrapping round to January, so a caller that wants a cycle must reset the
  // month itself.
  if (canStepMonth(month)) month = static_cast<CVxDateTime::Month>(month + 1);
}

void vxPrevMonth(CVxDateTime::Month& month) {
  // January is handled apart because subtracting one would give -1, which is no enumerator. It
  // becomes Inv_Month, so a loop running backwards can end on that marker, and a further step is
  // reported and changes nothing.
  if (canStepMonth(month))
    month = month == CVxDateTime::January ? CVxDateTime::Inv_Month : static_cast<CVxDateTime::Month>(month - 1);
}

void vxNextWDay(CVxDateTime::WeekDay& weekday) {
  if (canStepWeekDay(weekday)) weekday = static_cast<CVxDateTime::WeekDay>(weekday + 1);
}

void vxPrevWDay(CVxDateTime::WeekDay& weekday) {
  // Sunday steps back to Inv_WeekDay rather than to Saturday, matching vxPrevMonth.
  if (canStepWeekDay(weekday))
    weekday =
        weekday == CVxDateTime::Sunday ? CVxDateTime::Inv_WeekDay : static_cast<CVxDateTime::WeekDay>(weekday - 1);
}
