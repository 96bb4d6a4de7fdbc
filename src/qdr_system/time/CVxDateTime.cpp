// CVxDateTime.cpp - the date-time value: construction, the two conversion
// paths, setters, the current time, zones, Julian days, arithmetic and
// comparisons.
#include "qdr_system/time/CVxDateTime.h"

#include "time/DateTimeInternal.h"

#include <cmath>

using namespace qdr_internal::datetime;

// Holds a point in time as one signed 64-bit count of milliseconds from the Unix epoch in UTC, and
// turns it into calendar fields and back. Values inside the standard range go through the C
// runtime, which knows daylight saving; the rest are worked out from day numbers and a fixed zone
// offset. Field setters read the local fields, change one and send the whole set back through the
// same check and conversion. Sums are made in 128 bits and narrowed by fitTime, and a failure is
// reported rather than thrown, so callers have to look at the value or the returned flag.
const int64_t CVxDateTime::TIME_T_FACTOR = kMsPerSecond;
std::atomic<CVxDateTime::Country> CVxDateTime::ms_country{CVxDateTime::Country_Unknown};
const CVxDateTime g_DefaultDateTime;

namespace {

constexpr const char16_t* kInvalidMessage = u"invalid CVxDateTime";

// What a failing operation that returns a reference hands out: an invalid
// object of the calling thread, made invalid again on every failure, so that
// a write through it harms nobody.
CVxDateTime& failedResult() {
  thread_local CVxDateTime invalid;
  invalid.SetValue(kInvalidTime);
  return invalid;
}

// The value of t seconds; false outside the range of valid values.
bool valueOfSeconds(int64_t seconds, int64_t& out) {
  // Widened before the multiplication, so that a huge count of seconds reaches the range check
  // whole instead of overflowing 64 bits first.
  return fitTime(static_cast<__int128>(seconds) * kMsPerSecond, out);
}

bool valueOfJulianDate(double jd, int64_t& out) {
  // kUnixEpochDay + 0.5 is the Julian date of value 0. Doubles of that size lie about 0.04 ms
  // apart, so a whole millisecond may arrive slightly low; the 1e-8 day (0.864 ms) keeps the
  // truncation of a date after the epoch from dropping to the millisecond before.
  const double ms = std::trunc((jd - (kUnixEpochDay + 0.5) + 1e-8) * static_cast<double>(kMsPerDay));
  // 2^63 is exact in a double; every double below it fits.
  if (!std::isfinite(ms) || ms >= 9223372036854775808.0 || ms < -9223372036854775808.0) return false;
  // The inner cast is defined only because NaN, the infinities and everything outside 64 bits were
  // turned away above.
  return fitTime(static_cast<__int128>(static_cast<int64_t>(ms)), out);
}

// The own path: fields from the day number and the fixed offset.
CVxDateTime::Tm ownPathTm(int64_t value, int offsetSeconds) {
  CVxDateTime::Tm t;
  int64_t dayNo = 0, ms = 0;
  int64_t shifted = 0;
  if (!__builtin_add_overflow(value, int64_t{offsetSeconds} * kMsPerSecond, &shifted)) {
    // Floor division keeps the time of day non-negative before the epoch: value -1 with offset 0
    // gives day -1 and 86,399,999 ms, which is 23:59:59.999 of the day before. Plain division
    // would give day 0 and -1 ms.
    dayNo = floorDiv(shifted, kMsPerDay);
    ms = floorMod(shifted, kMsPerDay);
  } else {
    // Near the ends of the count: split first, then add the offset.
    const int64_t rest = floorMod(value, kMsPerDay) + int64_t{offsetSeconds} * kMsPerSecond;
    // The rest may fall below zero or pass a full day, so its own floor carries into the day. At
    // 00:30 with an offset of -3600 s the rest is -1,800,000 ms: one day back, and 84,600,000 ms
    // is 23:30.
    dayNo = floorDiv(value, kMsPerDay) + floorDiv(rest, kMsPerDay);
    ms = floorMod(rest, kMsPerDay);
  }
  dayNo += kUnixEpochDay;
  // The caller gets a default Tm here; setLocalField, ResetTime and Add recognise a failed
  // conversion by its month being Inv_Month.
  if (dayNo < -1) {
    VX_REPORT(u"jdn <= -2", u"JDN out of range");
    return t;
  }
  const CivilDate date = dateOfDayNumber(dayNo);
  t.mday = static_cast<unsigned short>(date.day);
  t.mon = static_cast<CVxDateTime::Month>(date.mon);
  t.year = static_cast<int>(date.year);  // at most about 292 million
  // Below 86,400,000 after floorMod, so 32 bits hold it. For example 45,296,789 splits into
  // 12:34:56.789.
  const auto msOfDay = static_cast<uint32_t>(ms);
  t.hour = static_cast<unsigned short>(msOfDay / kMsPerHour);
  t.min = static_cast<unsigned short>(msOfDay / kMsPerMinute % 60);
  t.sec = static_cast<unsigned short>(msOfDay / kMsPerSecond % 60);
  t.msec = static_cast<unsigned short>(msOfDay % kMsPerSecond);
  t.yday = static_cast<unsigned short>(date.yday);
  return t;
}

// Seconds 60 and 61 pass, as the C library's tm allows for leap seconds. They roll over in the
// conversion: 10:00:61 is stored as 10:01:01. The arguments are unsigned, so no lower bounds are
// needed.
bool isTimeOfDay(unsigned hour, unsigned minute, unsigned second, unsigned millisecond) {
  return hour < 24 && second < 62 && minute < 60 && millisecond < 1000;
}

}  // namespace

namespace qdr_internal::datetime {

namespace {

// mktime of a copy of the fields, in whole seconds; false when it fails.
bool mktimeSeconds(const tm& local, int64_t& seconds) {
  // mktime rewrites its argument into normal form, so it works on a copy: the caller's fields stay
  // as they are, and the normalised ones serve the check for -1 below.
  tm copy = local;
  const time_t result = ::mktime(&copy);
  if (result == static_cast<time_t>(-1)) {
    // -1 is also 1969-12-31 23:59:59 UTC: a success then normalised the copy
    // to exactly that local time.
    tm check{};
    // In a zone one hour east of UTC, 1970-01-01 00:59:59 gives -1 as a real result, and the copy
    // then matches what localTime(-1) returns. Any other content means that mktime failed.
    if (!(localTime(-1, check) && check.tm_year == copy.tm_year && check.tm_mon == copy.tm_mon &&
          check.tm_mday == copy.tm_mday && check.tm_hour == copy.tm_hour && check.tm_min == copy.tm_min &&
          check.tm_sec == copy.tm_sec))
      return false;
  }
  seconds = result;
  return true;
}

// The whole seconds of the standard range, the span GetTm reads through the
// runtime.
constexpr int64_t kStdRangeLastSecond = 2'147'483'646;

}  // namespace

bool tmToValue(const tm& local, int64_t& out) {
  int64_t seconds = 0;
  // The conversion to a value runs only after mktime succeeded, so a failed mktime leaves out
  // untouched. The result is in whole seconds; a caller with milliseconds adds them itself.
  const bool ok = mktimeSeconds(local, seconds) && valueOfSeconds(seconds, out);
  if (!ok) VX_REPORT(u"true", u"mktime() failed");
  return ok;
}

// Turns local fields into a value: checks the time, fills in a current year or month, checks the
// day, then converts by mktime or by day number. A refusal by these checks leaves out untouched,
// which is why a setter given bad fields keeps its old value.
bool localFieldsToValue(unsigned day, int mon, int year, unsigned hour, unsigned minute, unsigned second,
                        unsigned millisecond, int64_t& out) {
  if (!isTimeOfDay(hour, minute, second, millisecond)) {
    VX_REPORT(u"!( hour < 24 && second < 62 && minute < 60 && millisec < 1000 )",
              u"Invalid time in CVxDateTime::Set()");
    return false;
  }
  // Has to come before the day check, because the month's length can only be looked up for a real
  // month and year.
  if (year == CVxDateTime::kCurrentYear || mon == CVxDateTime::Inv_Month) {
    tm now{};
    if (!localNow(now)) {
      VX_REPORT(u"tm==NULL", u"localtime() failed");
      return false;
    }
    if (year == CVxDateTime::kCurrentYear) year = now.tm_year + 1900;
    if (mon == CVxDateTime::Inv_Month) mon = now.tm_mon;
  }
  // Refused here rather than left to mktime, which would accept 29 February 2023 and quietly make
  // it 1 March.
  if (!(0 < day && day <= monthLength(year, mon))) {
    VX_REPORT(u"!( (0 < day) && (day <= GetNumberOfDays(month, year)))", u"Invalid date in CVxDateTime::Set()");
    return false;
  }
  // mktime serves the years 1970-2037, and the local dates of 1969 and 2038
  // whose result lies inside the standard range: GetTm reads those through
  // the runtime, so a value set there reads back as set (also in a zone with
  // summer time in January, up to the range's end on 19 January 2038).
  if (year >= 1969 && year <= 2038) {
    tm fields{};
    fields.tm_sec = static_cast<int>(second);
    fields.tm_min = static_cast<int>(minute);
    fields.tm_hour = static_cast<int>(hour);
    fields.tm_mday = static_cast<int>(day);
    fields.tm_mon = mon;
    fields.tm_year = year - 1900;
    // Lets the runtime find out whether summer time holds on that date. With 0, noon in July would
    // be taken as standard time and read back as 13:00 in a zone that has summer time.
    fields.tm_isdst = -1;
    int64_t seconds = 0;
    const bool converted = mktimeSeconds(fields, seconds);
    if (year >= 1970 && year < 2038) {
      if (!converted) {
        VX_REPORT(u"true", u"mktime() failed");
        return false;
      }
      out = seconds * kMsPerSecond + millisecond;  // a whole second of a year before 2038: no overflow
      return true;
    }
    // Decides the two edge years by the result. 31 December 1969 23:00 in a zone five hours west
    // is second 14,400 and is taken; June 1969 is negative and goes on to the day-number path.
    if (converted && seconds >= 0 && seconds <= kStdRangeLastSecond) {
      out = seconds * kMsPerSecond + millisecond;
      return true;
    }
  }
  if (!hasDayNumber(day, mon, year)) return false;
  // Local time plus the seconds west of UTC gives UTC, with standard time assumed all year. The
  // time of day is widened before the offset is added, so the sum can go negative in zones to the
  // east, and far years times kMsPerDay would not fit 64 bits.
  const __int128 wide =
      static_cast<__int128>(dayNumber(day, mon, year) - kUnixEpochDay) * kMsPerDay +
      (static_cast<__int128>((hour * 60 + minute) * 60 + second) + localStandardWest()) * kMsPerSecond + millisecond;
  if (!fitTime(wide, out)) {
    reportOutOfRange(__FILE__, __LINE__);
    return false;
  }
  return true;
}

}  // namespace qdr_internal::datetime

// --- TimeZone and Tm ----------------------------------------------------------

CVxDateTime::TimeZone::TimeZone(TZ code) : m_offset(0) {
  if (code == Local) {
    m_offset = localStandardOffset();
  } else if (code >= GMT_12 && code <= GMT12) {
    // Relies on the codes from GMT_12 to GMT12 being consecutive, one per hour; a code inserted
    // among them would shift the offsets. The half-hour zone therefore has its own branch: 9.5 *
    // 3600 = 34,200.
    m_offset = (code - GMT0) * 3600;
  } else if (code == GMT9_30) {
    m_offset = 34'200;
  } else {
    // The offset stays 0 for an unknown code, so the object then acts as GMT.
    VX_REPORT(u"true", u"unknown time zone");
  }
}

bool CVxDateTime::Tm::IsValid() const {
  return year != kCurrentYear && mon >= 0 && mon < MONTHS_IN_YEAR && mday >= 1 && mday <= monthLength(year, mon) &&
         hour < 24 && min < 60 && sec < 62 && msec < 1000;
}

void CVxDateTime::Tm::ComputeWeekDay() {
  if (mon >= 0 && mon < MONTHS_IN_YEAR && hasDayNumber(mday, mon, year, false)) {
    wday = static_cast<unsigned short>(weekDayOfDayNumber(dayNumber(mday, mon, year)));
  }
}

// wday serves as a cache: it is computed when it holds no weekday and then kept. Code that changes
// mday, mon or year directly must set wday back to Inv_WeekDay, as AddMonths and AddDays do, or
// the old weekday is returned.
CVxDateTime::WeekDay CVxDateTime::Tm::GetWeekDay() {
  if (wday >= Inv_WeekDay) ComputeWeekDay();
  return wday < Inv_WeekDay ? static_cast<WeekDay>(wday) : Inv_WeekDay;
}

// Counts months from 0 and floors, so going back crosses years correctly: February (1) minus 3 is
// -2, giving year - 1 and month 10, November. mday is not adjusted and may lie past the new
// month's end; the caller shortens it.
bool CVxDateTime::Tm::AddMonths(int months) {
  const int64_t total = int64_t{mon} + months;
  const int64_t newYear = int64_t{year} + floorDiv(total, 12);
  if (mon < 0 || mon >= MONTHS_IN_YEAR || newYear > INT_MAX || newYear <= INT_MIN) {
    VX_REPORT(u"!(mon >= 0 && mon < MONTHS_IN_YEAR)", u"logic error in AddMonths function");
    return false;
  }
  year = static_cast<int>(newYear);
  mon = static_cast<Month>(floorMod(total, 12));
  wday = Inv_WeekDay;
  return true;
}

bool CVxDateTime::Tm::AddDays(int64_t days) {
  // The day number walks the months at once; the result equals stepping
  // month by month, also for a day past its month's end.
  int64_t dayNo = 0;
  // The order of the tests matters: dayNumber is called only for fields that have one, and dayNo
  // is read only after the addition is known not to overflow. The lower bound is the one ownPathTm
  // keeps.
  bool ok = mon >= 0 && mon < MONTHS_IN_YEAR && year != kCurrentYear && hasDayNumber(mday, mon, year, false) &&
            !__builtin_add_overflow(dayNumber(mday, mon, year), days, &dayNo) && dayNo >= -1 &&
            dayNo < (int64_t{1} << 40);  // far beyond year 2^31
  CivilDate date{};
  if (ok) {
    date = dateOfDayNumber(dayNo);
    // Still needed after the bound above: 2^40 days are about 3.0 billion years, more than an int
    // year holds. No field is written before both tests pass.
    ok = date.year <= INT_MAX;
  }
  if (!ok) {
    VX_REPORT(u"!(mday > 0 && mday <= GetNumOfDaysInMonth(year, mon))", u"logic error in AddDays function");
    return false;
  }
  mday = static_cast<unsigned short>(date.day);
  mon = static_cast<Month>(date.mon);
  year = static_cast<int>(date.year);
  yday = static_cast<unsigned short>(date.yday);
  wday = Inv_WeekDay;
  return true;
}

// --- construction -----------------------------------------------------------

CVxDateTime::CVxDateTime(int64_t t) : m_time(kInvalidTime) {
  // The argument is in whole seconds, like time_t, not in the milliseconds that GetValue returns:
  // 1000 means 00:16:40 after the epoch, not one second.
  if (!valueOfSeconds(t, m_time)) reportOutOfRange(__FILE__, __LINE__);
}

CVxDateTime::CVxDateTime(double jd) : m_time(kInvalidTime) {
  if (!valueOfJulianDate(jd, m_time)) reportOutOfRange(__FILE__, __LINE__);
}

// Starts at 0 because Set leaves m_time alone when it refuses the fields; such an object then
// holds the epoch and is not marked invalid. The constructors from seconds and from a Julian date
// start out invalid instead.
CVxDateTime::CVxDateTime(const tm& local) : m_time(0) { Set(local); }
CVxDateTime::CVxDateTime(const Tm& local) : m_time(0) { Set(local); }

CVxDateTime::CVxDateTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short millisecond)
    : m_time(0) {
  Set(hour, minute, second, millisecond);
}

CVxDateTime::CVxDateTime(unsigned short day, Month month, int year, unsigned short hour, unsigned short minute,
                         unsigned short second, unsigned short millisecond)
    : m_time(0) {
  Set(day, month, year, hour, minute, second, millisecond);
}

// --- value ------------------------------------------------------------------

int64_t CVxDateTime::GetValue() const {
  QDR_CHECK_VALID(*this);
  return m_time;
}

int64_t CVxDateTime::GetTicks() const {
  if (!QDR_CHECK_VALID(*this)) return -1;
  // -1 stands for an invalid value as well as for one outside the standard range; callers who must
  // tell them apart ask IsValid first.
  return IsInStdRange() ? m_time / kMsPerSecond : -1;
}

// --- broken-down time -------------------------------------------------------

CVxDateTime::Tm CVxDateTime::GetTm(const TimeZone& tz) const {
  if (!IsValid()) {
    VX_REPORT(u"!IsValid()", kInvalidMessage);
    return Tm();
  }
  const int offset = tz.GetOffset();
  if (IsInStdRange()) {
    int64_t seconds = m_time / kMsPerSecond;
    tm fields{};
    bool converted = false;
    // The zone is matched by offset, not by code. On a host one hour east of UTC, a fixed zone of
    // the same offset is also read as local time and gets its summer time.
    if (offset == localStandardOffset()) {
      // Read as local time, the runtime's daylight saving included.
      if (!localTime(seconds, fields)) {
        VX_REPORT(u"tm==NULL", u"localtime() failed");
        return Tm();
      }
      converted = true;
    } else {
      seconds += offset;
      // The offset can push an early value below zero, for example second 3,600 in a zone five
      // hours west; such a value is left to ownPathTm.
      if (seconds >= 0) {
        if (!utcTime(seconds, fields)) {
          VX_REPORT(u"tm==NULL", u"gmtime() failed");
          return Tm();
        }
        converted = true;
      }
    }
    if (converted) {
      Tm t(fields, tz);
      // tm has no milliseconds, so they come from the value itself. Offsets are whole seconds and
      // do not change them.
      t.msec = static_cast<unsigned short>(m_time % kMsPerSecond);
      return t;
    }
  }
  return ownPathTm(m_time, offset);
}

CVxDateTime::WeekDay CVxDateTime::GetWeekDay(const TimeZone& tz) const { return GetTm(tz).GetWeekDay(); }

unsigned short CVxDateTime::GetDayOfYear(const TimeZone& tz) const {
  const Tm t = GetTm(tz);
  // Counted from 1, so 1 February is 31 + 1 = 32. FillTmStruct subtracts one because tm_yday
  // counts from 0.
  return static_cast<unsigned short>(daysBefore(t.year, t.mon) + t.mday);
}

bool CVxDateTime::FillTmStruct(tm* out, const TimeZone& tz) const {
  if (!out) return false;
  Tm t = GetTm(tz);
  // Subtracting 1900 from a lower year would overflow int. The test precedes the first write, so
  // the caller's struct is unchanged on false.
  if (t.year < INT_MIN + 1900) return false;
  *out = tm{};
  out->tm_sec = t.sec;
  out->tm_min = t.min;
  out->tm_hour = t.hour;
  out->tm_mday = t.mday;
  out->tm_mon = t.mon;
  out->tm_year = t.year - 1900;
  out->tm_wday = t.GetWeekDay();
  out->tm_yday = daysBefore(t.year, t.mon) + t.mday - 1;
  out->tm_isdst = -1;
  return true;
}

// --- setters ------------------------------------------------------------------

CVxDateTime& CVxDateTime::Set(unsigned short day, Month month, int year, unsigned short hour, unsigned short minute,
                              unsigned short second, unsigned short millisecond) {
  localFieldsToValue(day, month, year, hour, minute, second, millisecond, m_time);
  return *this;
}

CVxDateTime& CVxDateTime::Set(const Tm& local) {
  return Set(local.mday, local.mon, local.year, local.hour, local.min, local.sec, local.msec);
}

CVxDateTime& CVxDateTime::Set(const tm& local) {
  // On failure the caller gets the thread's invalid object, not this one, so calls chained onto
  // the result do not reach this object. The overload taking single fields returns *this either
  // way.
  if (!tmToValue(local, m_time)) return failedResult();
  return *this;
}

CVxDateTime& CVxDateTime::Set(unsigned short hour, unsigned short minute, unsigned short second,
                              unsigned short millisecond) {
  if (!isTimeOfDay(hour, minute, second, millisecond)) {
    VX_REPORT(u"!(hour < 24 && second < 62 && minute < 60 && millisec < 1000)", u"Invalid time in CVxDateTime::Set()");
    return *this;
  }
  tm now{};
  if (!localNow(now)) {
    VX_REPORT(u"tm==NULL", u"localtime() failed");
    return *this;
  }
  now.tm_hour = hour;
  now.tm_min = minute;
  now.tm_sec = second;
  // The runtime decides daylight saving for the new time of day: on the day
  // the clocks change, now's flag may not hold for it.
  now.tm_isdst = -1;
  int64_t value = 0;
  // Goes through a local variable so that a failed conversion keeps the old value.
  if (tmToValue(now, value)) m_time = value + millisecond;
  return *this;
}

CVxDateTime& CVxDateTime::Set(int64_t t) {
  if (!valueOfSeconds(t, m_time)) reportOutOfRange(__FILE__, __LINE__);
  return *this;
}

CVxDateTime& CVxDateTime::Set(double jd) {
  if (!valueOfJulianDate(jd, m_time)) reportOutOfRange(__FILE__, __LINE__);
  return *this;
}

namespace {

// Replaces one field of the local broken-down time and sets the value again.
template <typename Change>
CVxDateTime& setLocalField(CVxDateTime& value, Change change) {
  if (!QDR_CHECK_VALID(value)) return value;
  // The changed fields are checked as a whole by Set. Setting February on a 31st is therefore
  // refused and the value stays; to get from 31 January to 15 February, set the day first.
  CVxDateTime::Tm t = value.GetTm();
  if (t.mon == CVxDateTime::Inv_Month) return value;  // reported by GetTm
  change(t);
  return value.Set(t.mday, t.mon, t.year, t.hour, t.min, t.sec, t.msec);
}

}  // namespace

// kCurrentYear here, like Inv_Month in SetMonth, is not an error: localFieldsToValue replaces it
// with the present year or month.
CVxDateTime& CVxDateTime::SetYear(int year) {
  return setLocalField(*this, [year](Tm& t) { t.year = year; });
}
CVxDateTime& CVxDateTime::SetMonth(Month month) {
  return setLocalField(*this, [month](Tm& t) { t.mon = month; });
}
CVxDateTime& CVxDateTime::SetDay(unsigned short day) {
  return setLocalField(*this, [day](Tm& t) { t.mday = day; });
}
CVxDateTime& CVxDateTime::SetHour(unsigned short hour) {
  return setLocalField(*this, [hour](Tm& t) { t.hour = hour; });
}
CVxDateTime& CVxDateTime::SetMinute(unsigned short minute) {
  return setLocalField(*this, [minute](Tm& t) { t.min = minute; });
}
CVxDateTime& CVxDateTime::SetSecond(unsigned short second) {
  return setLocalField(*this, [second](Tm& t) { t.sec = second; });
}

CVxDateTime& CVxDateTime::SetMillisecond(unsigned short millisecond) {
  if (!QDR_CHECK_VALID(*this)) return *this;
  // Works on the count itself, without zone or runtime. The floor keeps the second right before
  // the epoch: -1 with 250 becomes -1000 + 250 = -750. There is no upper limit of 999, so 1500
  // carries into the next second.
  if (!fitTime(static_cast<__int128>(floorDiv(m_time, kMsPerSecond)) * kMsPerSecond + millisecond, m_time))
    reportOutOfRange(__FILE__, __LINE__);
  return *this;
}

CVxDateTime& CVxDateTime::ResetTime() {
  if (!QDR_CHECK_VALID(*this)) return *this;
  const Tm t = GetTm();
  if (t.mon == Inv_Month) return *this;
  // A value already at local midnight is left alone, which saves the trip through mktime.
  if (t.hour != 0 || t.min != 0 || t.sec != 0 || t.msec != 0) Set(t.mday, t.mon, t.year, 0, 0, 0, 0);
  return *this;
}

CVxDateTime& CVxDateTime::SetToCurrent() { return *this = Now(); }

// --- now ----------------------------------------------------------------------

CVxDateTime CVxDateTime::Now() {
  CVxDateTime now;
  // The count of the current second: the same as the local broken-down time
  // through mktime, without its ambiguity in the hour the clocks go back.
  if (!fitTime(static_cast<__int128>(floorDiv(nowMs(), kMsPerSecond)) * kMsPerSecond, now.m_time))
    reportOutOfRange(__FILE__, __LINE__);
  return now;
}

CVxDateTime CVxDateTime::UNow() {
  CVxDateTime now;
  // Keeps the milliseconds that Now cuts off.
  now.m_time = nowMs();
  QDR_CHECK_VALID(now);
  return now;
}

CVxDateTime CVxDateTime::Today() {
  CVxDateTime today;
  tm now{};
  if (!localNow(now)) {
    VX_REPORT(u"tm==NULL", u"localtime() failed");
    return today;
  }
  now.tm_hour = 0;
  now.tm_min = 0;
  now.tm_sec = 0;
  // Midnight may lie on the other side of a clock change than now.
  now.tm_isdst = -1;
  tmToValue(now, today.m_time);
  return today;
}

int64_t CVxDateTime::GetTimeNow() { return floorDiv(nowMs(), kMsPerSecond); }

tm* CVxDateTime::GetTmNow() {
  // One buffer per thread: the next call on the same thread overwrites it, so callers copy what
  // they want to keep and never free the pointer.
  thread_local tm now;
  return localNow(now) ? &now : nullptr;
}

// --- zones --------------------------------------------------------------------

CVxDateTime& CVxDateTime::MakeTimezone(const TimeZone& tz, bool noDST) {
  if (!QDR_CHECK_VALID(*this)) return *this;
  // The target offset minus the local standard offset. With the host at +1 h and the target at +3
  // h this is 10,800 - 3,600 = 7,200 s, and the value moves back two hours. The count itself
  // changes, so the result is another instant, and a second call shifts it again.
  int64_t shift = int64_t{tz.GetOffset()} + localStandardWest();
  // Only the runtime's path reads local time with daylight saving.
  if (!noDST && IsInStdRange() && IsDST(Country_Default) == 1) shift -= 3600;
  if (!fitTime(static_cast<__int128>(m_time) - static_cast<__int128>(shift) * kMsPerSecond, m_time))
    reportOutOfRange(__FILE__, __LINE__);
  return *this;
}

CVxDateTime CVxDateTime::ToTimezone(const TimeZone& tz, bool noDST) const {
  CVxDateTime copy(*this);
  copy.MakeTimezone(tz, noDST);
  return copy;
}

double CVxDateTime::GetJulianDayNumber() const {
  // The inverse of valueOfJulianDate. Julian days begin at noon, hence the half: value 0 gives
  // kUnixEpochDay + 0.5, and 43,200,000 ms later gives exactly kUnixEpochDay + 1.
  return static_cast<double>(m_time) / static_cast<double>(kMsPerDay) + (kUnixEpochDay + 0.5);
}

// --- arithmetic ---------------------------------------------------------------

CVxDateTime& CVxDateTime::Add(const CVxTimeSpan& span) {
  if (!QDR_CHECK_VALID(*this)) return *this;
  if (!fitTime(static_cast<__int128>(m_time) + span.GetValue(), m_time)) reportOutOfRange(__FILE__, __LINE__);
  return *this;
}

CVxDateTime& CVxDateTime::Subtract(const CVxTimeSpan& span) {
  if (!QDR_CHECK_VALID(*this)) return *this;
  if (!fitTime(static_cast<__int128>(m_time) - span.GetValue(), m_time)) reportOutOfRange(__FILE__, __LINE__);
  return *this;
}

CVxDateTime CVxDateTime::Add(const CVxTimeSpan& span) const {
  CVxDateTime copy(*this);
  // copy is not const, so this picks the overload that changes in place; on a const copy the
  // function would call itself without end.
  return copy.Add(span);
}

CVxDateTime CVxDateTime::Subtract(const CVxTimeSpan& span) const {
  CVxDateTime copy(*this);
  return copy.Subtract(span);
}

CVxTimeSpan CVxDateTime::Subtract(const CVxDateTime& other) const {
  if (!IsValid() || !other.IsValid()) {
    VX_REPORT(u"!(IsValid() && datetime.IsValid())", kInvalidMessage);
    // An invalid operand gives the same zero span as two equal times.
    return CVxTimeSpan(int64_t{0});
  }
  int64_t difference = 0;
  // Only operands of opposite sign can overflow, so comparing them tells which end to stop at,
  // instead of wrapping to a span of the wrong sign.
  if (__builtin_sub_overflow(m_time, other.m_time, &difference))
    difference = m_time > other.m_time ? INT64_MAX : INT64_MIN;
  return CVxTimeSpan(difference);
}

CVxDateTime& CVxDateTime::Add(const CVxDateSpan& span) {
  if (!QDR_CHECK_VALID(*this)) return *this;
  Tm t = GetTm();
  if (t.mon == Inv_Month) return *this;
  const int64_t year = int64_t{t.year} + span.GetYears();
  if (year > INT_MAX || year <= INT_MIN) {
    reportOutOfRange(__FILE__, __LINE__);
    return *this;
  }
  t.year = static_cast<int>(year);
  if (!t.AddMonths(span.GetMonths())) return *this;
  // 31 January plus one month is the last day of February.
  const unsigned short length = monthLength(t.year, t.mon);
  // Runs after years and months and before days. 30 January 2023 plus one month and one day is 28
  // February, then 1 March. Without the cut, AddDays would take 30 February as 2 March and end on
  // the 3rd.
  if (t.mday > length) t.mday = length;
  if (!t.AddDays(span.GetTotalDays())) return *this;
  // The local clock time is kept, so one day across a clock change is 23 or 25 hours long, whereas
  // a CVxTimeSpan adds exact milliseconds.
  return Set(t.mday, t.mon, t.year, t.hour, t.min, t.sec, t.msec);
}

CVxDateTime CVxDateTime::Add(const CVxDateSpan& span) const {
  CVxDateTime copy(*this);
  return copy.Add(span);
}

CVxDateTime CVxDateTime::Subtract(const CVxDateSpan& span) const {
  CVxDateTime copy(*this);
  return copy.Subtract(span);
}

bool CVxDateTime::MoveDays(int64_t days) {
  // Moves by exact 24-hour steps, so the local hour may differ after a clock change, unlike adding
  // a CVxDateSpan.
  if (!fitTime(static_cast<__int128>(m_time) + static_cast<__int128>(days) * kMsPerDay, m_time)) {
    reportOutOfRange(__FILE__, __LINE__);
    return false;
  }
  return true;
}

// --- comparisons --------------------------------------------------------------

namespace {

// Makes each comparison that uses it false for an invalid operand, so a false IsEarlierThan does
// not prove that the value is equal or later.
bool bothValid(const CVxDateTime& a, const CVxDateTime& b) {
  if (a.IsValid() && b.IsValid()) return true;
  VX_REPORT(u"!(IsValid() && datetime.IsValid())", kInvalidMessage);
  return false;
}

bool inClosedRange(__int128 value, __int128 low, __int128 high) {
  // The ends are tested by equality first, so with low above high, as for a reversed range or a
  // negative span, a value equal to either end still matches and nothing else does.
  return value == low || value == high || (low < value && value < high);
}

}  // namespace

bool CVxDateTime::IsEarlierThan(const CVxDateTime& other) const {
  return bothValid(*this, other) && m_time < other.m_time;
}

bool CVxDateTime::IsLaterThan(const CVxDateTime& other) const {
  return bothValid(*this, other) && m_time > other.m_time;
}

bool CVxDateTime::IsEqualTo(const CVxDateTime& other) const {
  return bothValid(*this, other) && m_time == other.m_time;
}

bool CVxDateTime::IsStrictlyBetween(const CVxDateTime& a, const CVxDateTime& b) const {
  return bothValid(*this, a) && bothValid(*this, b) && a.m_time < m_time && m_time < b.m_time;
}

bool CVxDateTime::IsBetween(const CVxDateTime& a, const CVxDateTime& b) const {
  return bothValid(*this, a) && bothValid(*this, b) && inClosedRange(m_time, a.m_time, b.m_time);
}

bool CVxDateTime::IsEqualUpTo(const CVxDateTime& other, const CVxTimeSpan& span) const {
  if (!bothValid(*this, other)) return false;
  // The limits are formed in 128 bits, so a large span around a value near the ends of the count
  // cannot wrap.
  return inClosedRange(m_time, static_cast<__int128>(other.m_time) - span.GetValue(),
                       static_cast<__int128>(other.m_time) + span.GetValue());
}

bool CVxDateTime::IsSameDate(const CVxDateTime& other) const {
  const __int128 difference = static_cast<__int128>(m_time) - other.m_time;
  // Compares distance, not calendar fields: true when the two are less than 24 hours apart in
  // either direction, so 23:00 and 01:00 of the next day match.
  return difference < kMsPerDay && difference > -kMsPerDay;
}

bool CVxDateTime::IsSameTime(const CVxDateTime& other) const {
  // Both are read as local clock times, so values exactly 24 hours apart can differ by an hour
  // across a clock change.
  const Tm a = GetTm();
  const Tm b = other.GetTm();
  return a.hour == b.hour && a.min == b.min && a.sec == b.sec && a.msec == b.msec;
}
