// CVxDateTime.h - the library's point in time: one signed 64-bit count of
// milliseconds since 1970-01-01 00:00:00 UTC, with broken-down views in the
// local or a fixed-offset zone, calendar rules, week numbers, daylight saving,
// text forms and their parsers, and the variant form (struct run type
// "RVxDateTime").
//
// What a caller must know:
// - The largest 64-bit count is the invalid date-time (the default
//   constructor's value, g_DefaultDateTime). Operations on it, and bad
//   arguments, are reported through the diagnostics sink (DiagAssertW); the
//   call then returns its neutral result and keeps the value. Nothing throws.
// - Two conversion paths. Inside the standard range (0 <= value <=
//   2,147,483,646,999, the seconds of a positive 32-bit time_t) values are
//   converted with the C runtime (localtime_r, gmtime_r, mktime): local time
//   there includes the runtime's daylight saving. Outside it the library uses
//   its own day number and the zone's fixed offset only, without daylight
//   saving, even for the local zone. The setters go through mktime for the
//   years 1970-2037 and for the local dates of 1969 and 2038 whose result
//   lies inside the standard range, so a value set there reads back as set.
// - "Local" is the process's TZ (tzset once on first use; a host that changes
//   TZ calls tzset itself). The local standard offset is glibc's `timezone`.
//   A zone whose offset equals the local standard offset is read as local
//   time, daylight saving included.
// - A year argument of kCurrentYear (INT_MIN) means the current local year
//   and a month argument of Inv_Month the current local month, wherever a
//   setter or calendar function takes one. "Now" comes from the platform's
//   VX_GetCurrentTimeMs.
// - Kept on purpose: day navigation moves by exactly 86,400,000 ms (a
//   daylight-saving change on the way shifts the local time of day);
//   GetWeekOfYear counts by the rule below, which is not ISO 8601 (week 0
//   exists, the last days of December never give 1); the historical
//   daylight-saving tables apply only outside the standard range;
//   GetRataDie keeps its 306-day offset; on the library's own formatting
//   path "%U", "%W" and "%w" follow GetWeekOfYear and print "%w" as a
//   two-digit number, unlike the runtime's.
// - The date-time country (ms_country, a relaxed atomic) and the zone-loaded
//   flag are process wide and unlocked: any thread may read or set them, and
//   a reader sees some value a writer stored. Every other operation touches
//   only its own object.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/time/CVxTimeSpan.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <type_traits>

class CVxVariant;

class QDR_API CVxDateTime {
 public:
  enum Month : int {
    January,
    February,
    March,
    April,
    May,
    June,
    July,
    August,
    September,
    October,
    November,
    December,
    Inv_Month  // as an argument: the current month
  };
  enum WeekDay : int { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Inv_WeekDay };
  // 0 the local standard zone; whole-hour zones GMT-12 ... GMT+12; GMT+09:30.
  enum TZ : int {
    Local,
    GMT_12,
    GMT_11,
    GMT_10,
    GMT_9,
    GMT_8,
    GMT_7,
    GMT_6,
    GMT_5,
    GMT_4,
    GMT_3,
    GMT_2,
    GMT_1,
    GMT0,
    GMT1,
    GMT2,
    GMT3,
    GMT4,
    GMT5,
    GMT6,
    GMT7,
    GMT8,
    GMT9,
    GMT10,
    GMT11,
    GMT12,
    GMT9_30
  };
  enum Calendar : int { Gregorian, Julian };
  // Whose daylight-saving rules apply. Country_Default: the one guessed from
  // the local zone's abbreviation; 3 and 4 are ruled like Central Europe.
  enum Country : int {
    Country_Unknown,
    Country_Default,
    Country_CentralEurope,  // "CET"/"CEST"
    Country_WestEurope1,
    Country_WestEurope2,
    Country_WET,     // "WET"/"WEST"
    Country_Russia,  // "MSK"/"MSD"
    Country_USA      // every other abbreviation
  };
  enum NameFlags : int { Name_Full = 1, Name_Abbr = 2, Name_Both = 3 };
  // Default_First: Sunday first when the country is Country_USA, else Monday.
  enum WeekFlags : int { Default_First, Monday_First, Sunday_First };

  static constexpr int kCurrentYear = INT_MIN;
  static constexpr int MONTHS_IN_YEAR = 12;
  static constexpr int JDN_0_YEAR = -4713;
  static constexpr Month JDN_0_MONTH = November;
  static constexpr int JDN_0_DAY = 24;
  // Milliseconds per second of a time_t.
  static const int64_t TIME_T_FACTOR;

  // An offset in seconds east of UTC.
  class QDR_API TimeZone {
   public:
    TimeZone() : m_offset(0) {}
    explicit TimeZone(int seconds) : m_offset(seconds) {}
    // Local: minus the local standard offset (daylight saving never
    // included); GMT_12 ... GMT12 whole hours; GMT9_30 34,200 s. An unknown
    // code is reported and gives offset 0.
    TimeZone(TZ code);
    int GetOffset() const { return m_offset; }

   private:
    int m_offset;
  };

  // Broken-down time. mon 0-11 (Inv_Month: not set), year astronomical
  // (0 precedes 1), wday 0 = Sunday (Inv_WeekDay: not computed yet), yday
  // counted from 0.
  struct QDR_API Tm {
    unsigned short msec;
    unsigned short sec;
    unsigned short min;
    unsigned short hour;
    unsigned short mday;
    Month mon;
    int year;
    TimeZone tz;
    unsigned short wday;
    unsigned short yday;

    // All 0 but mon Inv_Month and wday Inv_WeekDay.
    Tm() : msec(0), sec(0), min(0), hour(0), mday(0), mon(Inv_Month), year(0), tz(), wday(Inv_WeekDay), yday(0) {}
    // The fields of the C structure (year = tm_year + 1900, saturated to the
    // int range; msec 0).
    Tm(const tm& source, const TimeZone& zone)
        : msec(0),
          sec(static_cast<unsigned short>(source.tm_sec)),
          min(static_cast<unsigned short>(source.tm_min)),
          hour(static_cast<unsigned short>(source.tm_hour)),
          mday(static_cast<unsigned short>(source.tm_mday)),
          mon(static_cast<Month>(source.tm_mon)),
          year(source.tm_year > INT_MAX - 1900 ? INT_MAX : source.tm_year + 1900),
          tz(zone),
          wday(static_cast<unsigned short>(source.tm_wday)),
          yday(static_cast<unsigned short>(source.tm_yday)) {}
    // A real date and time: a known year, 0 <= mon <= 11, 1 <= mday <= the
    // month's days, hour < 24, min < 60, sec < 62, msec < 1000.
    bool IsValid() const;
    // wday, computed and stored first when not computed yet.
    WeekDay GetWeekDay();
    // Calendar steps of the fields (the day of the month is not clamped by
    // AddMonths); false, with a report and the fields kept, for fields
    // outside the calendar or a result beyond its range.
    bool AddMonths(int months);
    bool AddDays(int64_t days);

   private:
    void ComputeWeekDay();
  };

  // --- construction -----------------------------------------------------
  // The invalid date-time.
  CVxDateTime() : m_time(INT64_MAX) {}
  // t seconds (a time_t); t * 1000 outside the 64-bit range is reported and
  // gives the invalid value.
  CVxDateTime(int64_t t);
  // Every other integer type takes the 64-bit path, so that CVxDateTime(0)
  // and a long long argument are not ambiguous.
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int64_t>) CVxDateTime(T t)
      : CVxDateTime(static_cast<int64_t>(t)) {}
  // A Julian date; one that is not finite or out of range is reported and
  // gives the invalid value.
  CVxDateTime(double jd);
  // The next four start from 0 (1970-01-01 00:00:00 UTC): a rejected input
  // leaves that value, not the invalid one.
  CVxDateTime(const tm& local);
  CVxDateTime(const Tm& local);
  // That local time today.
  CVxDateTime(unsigned short hour, unsigned short minute, unsigned short second = 0, unsigned short millisecond = 0);
  CVxDateTime(unsigned short day, Month month, int year = kCurrentYear, unsigned short hour = 0,
              unsigned short minute = 0, unsigned short second = 0, unsigned short millisecond = 0);
  CVxDateTime(const CVxDateTime&) = default;
  CVxDateTime& operator=(const CVxDateTime&) = default;
  CVxDateTime& operator=(int64_t t) { return Set(t); }
  CVxDateTime& operator=(const tm& local) { return Set(local); }
  CVxDateTime& operator=(const Tm& local) { return Set(local); }

  // --- value ------------------------------------------------------------
  bool IsValid() const { return m_time != INT64_MAX; }
  // The count; an invalid value is reported and returned as it is.
  int64_t GetValue() const;
  // Stores the count without any test.
  void SetValue(int64_t milliseconds) { m_time = milliseconds; }
  // Whole seconds inside the standard range, else -1 (an invalid value is
  // reported).
  int64_t GetTicks() const;

  // --- broken-down time -------------------------------------------------
  // The fields in zone tz (see the two paths above). An invalid value is
  // reported and gives Tm(). On the own path wday is Inv_WeekDay until
  // asked, yday is not filled and the zone field holds offset 0.
  Tm GetTm(const TimeZone& tz = Local) const;
  int GetYear(const TimeZone& tz = Local) const { return GetTm(tz).year; }
  Month GetMonth(const TimeZone& tz = Local) const { return GetTm(tz).mon; }
  unsigned short GetDay(const TimeZone& tz = Local) const { return GetTm(tz).mday; }
  unsigned short GetHour(const TimeZone& tz = Local) const { return GetTm(tz).hour; }
  unsigned short GetMinute(const TimeZone& tz = Local) const { return GetTm(tz).min; }
  unsigned short GetSecond(const TimeZone& tz = Local) const { return GetTm(tz).sec; }
  unsigned short GetMillisecond(const TimeZone& tz = Local) const { return GetTm(tz).msec; }
  WeekDay GetWeekDay(const TimeZone& tz = Local) const;
  // Counted from 1.
  unsigned short GetDayOfYear(const TimeZone& tz = Local) const;
  // tm_isdst is -1; false (and *out untouched) for a null pointer or when
  // the year does not fit tm_year.
  bool FillTmStruct(tm* out, const TimeZone& tz = Local) const;

  // --- setters (each returns the object) ---------------------------------
  // Refused (reported, value kept): hour > 23, minute > 59, second > 61,
  // millisecond > 999, a day the month does not have, a month above
  // Inv_Month or negative, a date before 24 November -4713, a result outside
  // the 64-bit range.
  CVxDateTime& Set(unsigned short day, Month month, int year = kCurrentYear, unsigned short hour = 0,
                   unsigned short minute = 0, unsigned short second = 0, unsigned short millisecond = 0);
  // The fields as local time; zone, wday and yday are not used.
  CVxDateTime& Set(const Tm& local);
  // Through mktime (the runtime normalises and honours tm_isdst). On failure
  // the value stays and the reference returned is a private invalid object,
  // not this one.
  CVxDateTime& Set(const tm& local);
  // That time of day on today's local date (the runtime decides daylight
  // saving).
  CVxDateTime& Set(unsigned short hour, unsigned short minute, unsigned short second, unsigned short millisecond);
  CVxDateTime& Set(int64_t t);
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int64_t>) CVxDateTime& Set(T t) {
    return Set(static_cast<int64_t>(t));
  }
  CVxDateTime& Set(double jd);

  // Replace one field of the local broken-down time and Set again.
  CVxDateTime& SetYear(int year);
  CVxDateTime& SetMonth(Month month);
  CVxDateTime& SetDay(unsigned short day);
  CVxDateTime& SetHour(unsigned short hour);
  CVxDateTime& SetMinute(unsigned short minute);
  CVxDateTime& SetSecond(unsigned short second);
  // value = floor(value / 1000) * 1000 + millisecond (no range test).
  CVxDateTime& SetMillisecond(unsigned short millisecond);
  // Local midnight of the local date.
  CVxDateTime& ResetTime();
  CVxDateTime& SetToCurrent();

  // --- now --------------------------------------------------------------
  // Whole seconds.
  static CVxDateTime Now();
  // With milliseconds.
  static CVxDateTime UNow();
  // Local midnight of today.
  static CVxDateTime Today();
  static int64_t GetTimeNow();
  // The local broken-down current time in a structure of the calling thread,
  // overwritten by its next call.
  static tm* GetTmNow();

  // --- zones ------------------------------------------------------------
  // Re-reads the local wall-clock time of the value as the same wall-clock
  // time in zone tz. noDST false takes the daylight-saving hour off too, but
  // only inside the standard range, where the value was read with it.
  CVxDateTime& MakeTimezone(const TimeZone& tz, bool noDST = false);
  CVxDateTime ToTimezone(const TimeZone& tz, bool noDST = false) const;
  CVxDateTime& MakeGMT(bool noDST = false) { return MakeTimezone(TimeZone(GMT0), noDST); }
  CVxDateTime ToGMT(bool noDST = false) const { return ToTimezone(TimeZone(GMT0), noDST); }

  // --- Julian days and years --------------------------------------------
  double GetJulianDayNumber() const;
  double GetJDN() const { return GetJulianDayNumber(); }
  double GetModifiedJulianDayNumber() const { return GetJulianDayNumber() - 2'400'000.5; }
  double GetMJD() const { return GetModifiedJulianDayNumber(); }
  double GetRataDie() const { return GetJulianDayNumber() - 1'721'119.5 - 306.0; }
  // Seconds and milliseconds since 1970 of a Julian date.
  static double ConvertJDNToUnixFormat(double jd) { return (jd - 2'440'587.5) * 86'400.0; }
  static double ConvertJDNToUnixFormatMs(double jd) { return (jd - 2'440'587.5) * 86'400'000.0; }
  // Astronomical year 0 is 1 BC, shown as -1.
  static int ConvertYearToBC(int year) { return year <= 0 ? (year == INT_MIN ? INT_MIN : year - 1) : year; }
  static int GetCentury(int year) { return year / 100 - (year <= 0 ? 1 : 0); }

  // --- arithmetic -------------------------------------------------------
  // An invalid value, or a result outside the 64-bit range, is reported and
  // the value kept.
  CVxDateTime& Add(const CVxTimeSpan& span);
  CVxDateTime& operator+=(const CVxTimeSpan& span) { return Add(span); }
  CVxDateTime& Subtract(const CVxTimeSpan& span);
  CVxDateTime& operator-=(const CVxTimeSpan& span) { return Subtract(span); }
  CVxDateTime Add(const CVxTimeSpan& span) const;
  CVxDateTime Subtract(const CVxTimeSpan& span) const;
  // value - other (saturated); 0 with a report when either is invalid.
  CVxTimeSpan Subtract(const CVxDateTime& other) const;
  // Calendar addition on the local broken-down time: years and months first
  // (the day clamped to the new month's length), then weeks and days; the
  // local time of day stays.
  CVxDateTime& Add(const CVxDateSpan& span);
  CVxDateTime& operator+=(const CVxDateSpan& span) { return Add(span); }
  CVxDateTime& Subtract(const CVxDateSpan& span) { return Add(span.Negate()); }
  CVxDateTime& operator-=(const CVxDateSpan& span) { return Subtract(span); }
  CVxDateTime Add(const CVxDateSpan& span) const;
  CVxDateTime Subtract(const CVxDateSpan& span) const;

  // --- comparisons (invalid operands are reported and give false) --------
  bool IsEarlierThan(const CVxDateTime& other) const;
  bool IsLaterThan(const CVxDateTime& other) const;
  bool IsEqualTo(const CVxDateTime& other) const;
  bool IsStrictlyBetween(const CVxDateTime& a, const CVxDateTime& b) const;
  // Both ends included.
  bool IsBetween(const CVxDateTime& a, const CVxDateTime& b) const;
  bool IsEqualUpTo(const CVxDateTime& other, const CVxTimeSpan& span) const;
  // Less than 86,400,000 ms apart (no calendar comparison).
  bool IsSameDate(const CVxDateTime& other) const;
  // Hour, minute, second and millisecond equal in the local zone.
  bool IsSameTime(const CVxDateTime& other) const;

  // --- calendars --------------------------------------------------------
  // Gregorian: divisible by 4 and (not by 100, or by 400); Julian: by 4.
  static bool IsLeapYear(int year = kCurrentYear, Calendar cal = Gregorian);
  // Days of month mon (0-11) under the Gregorian rule; another month is
  // reported and gives 0.
  static unsigned short GetNumOfDaysInMonth(int year, int mon);
  // 365 or 366 (both calendars count by the Gregorian rule).
  static unsigned short GetNumberOfDays(int year, Calendar cal = Gregorian);
  static unsigned short GetNumberOfDays(Month month, int year = kCurrentYear, Calendar cal = Gregorian);
  static int GetCurrentYear(Calendar cal = Gregorian);
  static Month GetCurrentMonth(Calendar cal = Gregorian);

  // Week numbers. The week day w of the value (0 Monday, or 0 Sunday for
  // Sunday_First), its day of the year y1 (from 1): k = (y1 - w + 7) / 7,
  // plus one when 1 January of the local year is a Wednesday or Thursday.
  unsigned short GetWeekOfYear(WeekFlags flags = Monday_First, const TimeZone& tz = Local) const;
  unsigned short GetWeekOfMonth(WeekFlags flags = Monday_First, const TimeZone& tz = Local) const;

  // Navigation (local time; a day is exactly 86,400,000 ms). The n-th week
  // day of a month, n < 0 counting from its end; false (value kept) when
  // the month has no such day.
  bool SetToWeekDay(WeekDay weekday, int n = 1, Month month = Inv_Month, int year = kCurrentYear);
  bool SetToLastWeekDay(WeekDay weekday, Month month = Inv_Month, int year = kCurrentYear);
  CVxDateTime GetWeekDay(WeekDay weekday, int n = 1, Month month = Inv_Month, int year = kCurrentYear) const;
  CVxDateTime GetLastWeekDay(WeekDay weekday, Month month = Inv_Month, int year = kCurrentYear) const;
  // Local midnight of the month's last day; the markers stand for the
  // value's own month and year here.
  CVxDateTime& SetToLastMonthDay(Month month = Inv_Month, int year = kCurrentYear);
  CVxDateTime GetLastMonthDay(Month month = Inv_Month, int year = kCurrentYear) const;
  CVxDateTime& SetToNextWeekDay(WeekDay weekday);
  CVxDateTime GetNextWeekDay(WeekDay weekday) const;
  CVxDateTime& SetToPrevWeekDay(WeekDay weekday);
  CVxDateTime GetPrevWeekDay(WeekDay weekday) const;
  // Inside the value's Sunday-to-Saturday week.
  CVxDateTime& SetToWeekDayInSameWeek(WeekDay weekday);
  CVxDateTime GetWeekDayInSameWeek(WeekDay weekday) const;
  // Local midnight of 4 January, then that week day of its Sunday-to-
  // Saturday week, then `week` weeks on; true when still in the same year.
  bool SetToTheWeek(unsigned short week, WeekDay weekday = Monday);
  CVxDateTime GetWeek(unsigned short week, WeekDay weekday = Monday) const;
  // Local midnight of day yday (from 1) of the value's local year.
  CVxDateTime& SetToYearDay(unsigned short yday);
  CVxDateTime GetYearDay(unsigned short yday) const;

  // --- daylight saving ----------------------------------------------------
  static Country GetCountry();
  // Country_Unknown makes the next GetCountry guess again.
  static void SetCountry(Country country);
  static bool IsWestEuropeanCountry(Country country = Country_Default);
  static bool IsDSTApplicable(int year = kCurrentYear, Country country = Country_Default);
  // The first and last instant of daylight saving of the year by the
  // country's table; the invalid value when it does not apply.
  static CVxDateTime GetBeginDST(int year = kCurrentYear, Country country = Country_Default);
  static CVxDateTime GetEndDST(int year = kCurrentYear, Country country = Country_Default);
  // 1 in daylight saving, 0 outside, -1 unknown. Inside the standard range
  // the runtime decides; outside it the table of the guessed country
  // (GetCountry), whatever the zone's own rules: an abbreviation the guess
  // does not know, "UTC" among them, takes the US table, so in TZ=UTC a value
  // of July 2050 gives 1.
  int IsDST(Country country = Country_Default) const;

  // --- text -----------------------------------------------------------------
  // wcsftime-style formatting in zone tz. Inside the standard range (and
  // without "%l") the runtime formats the whole text; otherwise the library
  // reads the format itself: "%l" milliseconds, flags and a width before a
  // number ("%3d", "%-d", "%+d"; widths above 64 count as 64). An invalid
  // value or a null format is reported and gives "".
  CVxStringW Format(const char16_t* format, const TimeZone& tz = Local) const;
  CVxStringW FormatISODate(const TimeZone& tz = Local) const { return Format(u"%Y-%m-%d", tz); }
  CVxStringW FormatISOTime(const TimeZone& tz = Local) const { return Format(u"%H:%M:%S", tz); }
  CVxStringW FormatISODateTime(const TimeZone& tz = Local) const { return Format(u"%Y-%m-%dT%H:%M:%S", tz); }
  CVxStringW FormatTime(const TimeZone& tz = Local) const { return Format(u"%X", tz); }
  // The platform locale's date form (VX_FormatLocaleDateTime).
  CVxStringW FormatDate(const TimeZone& tz = Local) const;
  // Date, two blanks, time; only the time for 1 January 9999, only the date
  // at 00:00:00.
  CVxStringW FormatDateTime(const TimeZone& tz = Local) const;
  // Names of the runtime's current locale; a bad month or week day is
  // reported and gives "".
  static CVxStringW GetMonthName(Month month, NameFlags flags = Name_Full);
  static CVxStringW GetWeekDayName(WeekDay weekday, NameFlags flags = Name_Full);
  static void GetAmPmStrings(CVxStringW* am, CVxStringW* pm);

  // --- parsing ----------------------------------------------------------------
  // Each reads from the start of `text` and returns the position after what
  // it consumed, or null when the text does not match (the value kept unless
  // stated). Names and AM/PM texts are the runtime locale's (LC_TIME); month
  // and week-day names match under the process's LC_CTYPE: a word is a run
  // of letters by iswalpha and case is ignored by the C runtime's case
  // mapping, so in the "C" locale only ASCII letters fold. Numbers are ASCII
  // digits, read without sign or white space and refused when they do not fit
  // their field. A null argument is reported and gives null.
  //
  // strptime-like: white space in the format skips any white space; "%w"
  // (a width: at most w digits), "%-" (no padding, as the locale's patterns
  // write it) and the specifiers a A b B c d H I j m M p r R S T w x X y Y %.
  // Fields the format does not give come from dateDef when it is valid, else
  // from this value when it is valid, else from today; the time of day from
  // there too unless zeroTime (00:00:00) or endOfDay (23:59:59). A month or
  // a day read alone is not used. Two-digit years follow the century rule
  // (within the current century, or the one before it when in the future).
  // Null when the fields do not form a date (reported).
  const char16_t* ParseFormat(const char16_t* text, const char16_t* format, const CVxDateTime& dateDef,
                              bool zeroTime = false, bool endOfDay = false);
  const char16_t* ParseISODateTime(const char16_t* text, bool zeroTime = false, bool endOfDay = false);
  // The platform locale's date and time patterns (VX_GetLocaleDateTimeFormat);
  // the time once more without its seconds when it fails.
  const char16_t* ParseLocaleDate(const char16_t* text, bool zeroTime = false, bool endOfDay = false);
  const char16_t* ParseLocaleTime(const char16_t* text, bool zeroTime = false, bool endOfDay = false);
  // A locale date, then an optional locale time.
  const char16_t* ParseDateTime(const char16_t* text, bool zeroTime = false, bool endOfDay = false);
  // "noon", "midnight" (translated) or a time of day; the 12-hour forms are
  // tried before the 24-hour forms of the same shape ("7:45 pm" is 19:45).
  const char16_t* ParseTime(const char16_t* text);
  // "today", "yesterday", "tomorrow" (translated), or tokens of numbers,
  // month and week-day names and the English ordinals "first" ... "twentieth".
  // A week day that does not fit the date gives null (reported), the value
  // kept.
  const char16_t* ParseDate(const char16_t* text);
  // RFC 822: ["Www, "]d[d] Mmm yy[yy] hh:mm[:ss] zone, the zone +hhmm/-hhmm,
  // UT, UTC, GMT, the North American names or a military letter (with RFC
  // 822's signs); month names are case-sensitive and a two-digit year is taken
  // as it stands. The value is the UTC instant of those fields. Faults are
  // traced (the input only as data).
  const char16_t* ParseRfc822Date(const char16_t* text);

  // --- variants -------------------------------------------------------------
  // Makes the node a "RVxDateTime" struct (type change enabled for the call,
  // the node's own setting kept) whose "vx_int64" member "time" holds the
  // count, the invalid value included. 0, or the code of SetRunType (-4 when
  // the run type is not registered) with the node unchanged.
  int SaveToVariant(CVxVariant& node) const;
  // The count of a "RVxDateTime" node: 0; -4 for a node of another run type
  // and -9 for one without a "vx_int64" member "time", the value kept in
  // both cases.
  int LoadFromVariant(const CVxVariant& node);

  // Country_Unknown until GetCountry guesses or SetCountry stores one.
  static std::atomic<Country> ms_country;

 private:
  bool IsInStdRange() const { return static_cast<uint64_t>(m_time) < 2'147'483'647'000ull; }
  // Moves the value by whole days; false (value kept, reported) on overflow.
  bool MoveDays(int64_t days);
  // The library's own reading of a format on the broken-down time.
  CVxStringW FormatOwn(const char16_t* format, const TimeZone& tz) const;

  int64_t m_time;
};

// The invalid date-time.
QDR_API extern const CVxDateTime g_DefaultDateTime;

// Step a month or week day in place; December and Saturday step to the
// invalid marker, January and Sunday back to it. The marker itself (or
// anything beyond it) is reported and stays.
QDR_API void vxNextMonth(CVxDateTime::Month& month);
QDR_API void vxPrevMonth(CVxDateTime::Month& month);
QDR_API void vxNextWDay(CVxDateTime::WeekDay& weekday);
QDR_API void vxPrevWDay(CVxDateTime::WeekDay& weekday);
