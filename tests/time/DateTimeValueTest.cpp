// DateTimeValueTest.cpp - the date-time value: the invalid value, both
// conversion paths, zones, setters and their refusals, the current time,
// calendar and exact arithmetic, comparisons and spans.
#include "TimeTestSupport.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using qdr_test::DiagCapture;
using qdr_test::fromMs;
using qdr_test::NowScope;
using qdr_test::text;
using qdr_test::utcMs;
using qdr_test::ZoneScope;
using DT = CVxDateTime;

namespace {

// The largest 64-bit count is reserved for the invalid value, so INT64_MAX - 1 is the last count a
// valid date-time can hold.
constexpr __int64 kInvalid = INT64_MAX;

class BerlinTime : public ::testing::Test {
 protected:
  // Berlin is one hour ahead of UTC in standard time and two in summer time, so a local noon is
  // expected as 11:00 UTC in January and as 10:00 UTC in July.
  ZoneScope zone_{"Europe/Berlin"};
};

TEST(DateTimeValue, InvalidValueIsReportedAndKept) {
  DiagCapture capture;
  DT t;
  EXPECT_FALSE(t.IsValid());
  EXPECT_FALSE(g_DefaultDateTime.IsValid());
  EXPECT_EQ(t.GetValue(), kInvalid);
  EXPECT_EQ(t.GetTicks(), -1);
  // None of these changes may move the invalid count: it is the largest 64-bit number, so adding
  // an hour to it would overflow.
  t += CVxTimeSpan::Hour();
  t.Add(CVxDateSpan(0, 1, 0, 0));
  t.SetYear(2020);
  t.SetMillisecond(5);
  t.MakeGMT();
  EXPECT_EQ(t.GetValue(), kInvalid);
  const DT::Tm tm = t.GetTm();
  EXPECT_EQ(tm.mon, DT::Inv_Month);
  EXPECT_EQ(tm.wday, DT::Inv_WeekDay);
  EXPECT_EQ(t.Format(u"%Y"), u"");
  EXPECT_TRUE(capture.containsMessage(u"invalid CVxDateTime"));
  // This is a lower bound, so a call that checks validity more than once does not break the test.
  EXPECT_GE(capture.assertionCount(), 8u);
}

// Counts from 0 to 2'147'483'646'999 go through the C runtime, which fills in the week day. Other
// counts take the own path, which leaves wday at Inv_WeekDay until GetWeekDay works it out. The
// week day therefore shows which path produced the fields.
TEST(DateTimeValue, BothPathsAroundTheStandardRange) {
  const DT::TimeZone gmt(DT::GMT0);
  DT::Tm epoch = fromMs(0).GetTm(gmt);
  EXPECT_EQ(text(epoch), "1970-01-01 00:00:00.000");
  EXPECT_EQ(epoch.wday, DT::Thursday);
  EXPECT_EQ(epoch.yday, 0);

  // One millisecond before: the own path, week day computed only when asked.
  DT::Tm before = fromMs(-1).GetTm(gmt);
  EXPECT_EQ(text(before), "1969-12-31 23:59:59.999");
  EXPECT_EQ(before.tz.GetOffset(), 0);
  EXPECT_EQ(before.wday, DT::Inv_WeekDay);
  EXPECT_EQ(before.GetWeekDay(), DT::Wednesday);

  // The range ends one second before the 32-bit maximum: 2'147'483'646 seconds with any
  // milliseconds still belong to it, 2'147'483'647 seconds do not.
  const DT::Tm last = fromMs(2'147'483'646'999).GetTm(gmt);
  EXPECT_EQ(text(last), "2038-01-19 03:14:06.999");
  EXPECT_EQ(last.wday, DT::Tuesday);  // the runtime filled it
  const DT::Tm first = fromMs(2'147'483'647'000).GetTm(gmt);
  EXPECT_EQ(text(first), "2038-01-19 03:14:07.000");
  EXPECT_EQ(first.wday, DT::Inv_WeekDay);
  // GetTicks gives whole seconds inside the standard range only. Here -1 means "no such tick
  // count", although the date-time itself is valid.
  EXPECT_EQ(fromMs(2'147'483'647'000).GetTicks(), -1);
  EXPECT_EQ(fromMs(2'147'483'646'999).GetTicks(), 2'147'483'646);
}

// Offsets are seconds east of UTC, so zones to the west are negative. Nine and a half hours make
// 9.5 * 3600 = 34'200.
TEST(DateTimeValue, ZoneCodes) {
  const struct {
    DT::TZ code;
    int offset;
  } cases[] = {{DT::GMT_12, -43'200}, {DT::GMT0, 0}, {DT::GMT12, 43'200}, {DT::GMT9_30, 34'200}, {DT::GMT_5, -18'000}};
  for (const auto& c : cases) EXPECT_EQ(DT::TimeZone(c.code).GetOffset(), c.offset) << c.code;
  DiagCapture capture;
  // A number outside the known codes falls back to offset 0 and is reported, rather than left
  // undefined.
  EXPECT_EQ(DT::TimeZone(static_cast<DT::TZ>(27)).GetOffset(), 0);
  EXPECT_TRUE(capture.containsMessage(u"unknown time zone"));
}

// A fixed zone whose offset equals the local standard offset, here 3600 seconds, is treated as the
// local zone and so follows summer time. Other fixed zones add their plain offset. In July 10:00
// UTC therefore reads 12 for both GMT1 and GMT2.
TEST_F(BerlinTime, ZoneOfTheLocalStandardOffsetReadsAsLocalTime) {
  EXPECT_EQ(DT::TimeZone(DT::Local).GetOffset(), 3600);
  const DT july = fromMs(utcMs(2024, 7, 1, 10));
  EXPECT_EQ(july.GetTm(DT::GMT1).hour, 12);  // local summer time
  EXPECT_EQ(july.GetTm(DT::GMT2).hour, 12);  // plain offset
  // Without summer time the two zones differ again: 10 + 1 = 11 and 10 + 2 = 12.
  const DT january = fromMs(utcMs(2024, 1, 15, 10));
  EXPECT_EQ(january.GetTm(DT::GMT1).hour, 11);
  EXPECT_EQ(january.GetTm(DT::GMT2).hour, 12);
  // Outside the standard range the local zone has no summer time.
  EXPECT_EQ(fromMs(utcMs(2050, 7, 1, 10)).GetTm().hour, 11);
  EXPECT_EQ(fromMs(utcMs(1950, 7, 1, 10)).GetTm().hour, 11);
  // A zone west of UTC that shifts an early value below 0 takes the own path.
  const DT::Tm early = fromMs(3'600'000).GetTm(DT::GMT_5);
  EXPECT_EQ(early.year, 1969);
  EXPECT_EQ(early.hour, 20);
}

TEST(DateTimeValue, OwnPathDatesRoundTripThroughTheDayNumber) {
  // In UTC the own path's fields and its setter meet exactly; the sweep
  // crosses every switch of the day conversion (the first day number, year
  // 0, 1970, the end of the 32-bit form after 987,300,578 days, the largest
  // count).
  ZoneScope zone("UTC");
  const __int64 starts[] = {utcMs(-4713, 11, 24),
                            utcMs(-1, 12, 25),
                            utcMs(1969, 12, 1),
                            utcMs(2038, 1, 19),
                            (987'300'578LL - 19) * 86'400'000LL,
                            INT64_MAX - 40 * 86'400'000LL};
  for (__int64 start : starts) {
    for (int i = 0; i < 38; ++i) {
      // Each step is a day plus 1 h 2 min 3.004 s, so the time of day changes along with the date.
      // The 37 steps after the start cover about 38.6 days, which keeps the last sweep, begun 40
      // days before INT64_MAX, below the invalid value.
      const __int64 v = start + i * (86'400'000LL + 3'723'004);
      const DT::Tm t = fromMs(v).GetTm(DT::GMT0);
      ASSERT_TRUE(t.IsValid()) << v;
      // The fields were read in UTC and the local zone is UTC as well, so no offset comes in
      // between and the count must return to the millisecond.
      const DT back(t);
      ASSERT_EQ(back.GetValue(), v) << text(t);
      // The yday field counts from 0 and GetDayOfYear from 1, hence the added one.
      ASSERT_EQ(t.yday + 1, back.GetDayOfYear(DT::GMT0)) << text(t);
    }
  }
}

TEST(DateTimeValue, CountsAtTheLimitsGiveRefusalsNotUndefinedBehaviour) {
  ZoneScope zone("Australia/Adelaide");
  DiagCapture capture;
  // Day number 0 belongs to 24 November -4713, whose midnight lies 2'440'588 days before 1970, or
  // 210'866'803'200'000 ms. The last count in the list is one millisecond earlier, so it has no
  // day number in UTC. The others lie at the two ends of the 64-bit range, where adding or taking
  // off a zone offset could overflow.
  for (__int64 v :
       {__int64{INT64_MIN}, __int64{INT64_MIN + 1}, __int64{INT64_MAX - 1}, __int64{-210'866'803'200'001}}) {
    DT t = fromMs(v);
    for (DT::TZ code : {DT::Local, DT::GMT_12, DT::GMT12, DT::GMT9_30}) {
      const DT::Tm tm = t.GetTm(code);
      // A count with no day number may give the invalid month. If a month is given, the whole set
      // of fields has to be valid; a half-filled Tm is not accepted.
      if (tm.mon != DT::Inv_Month) {
        EXPECT_TRUE(tm.IsValid()) << v;
      }
      // The results from here on are not compared, since many of the calls have no answer at these
      // counts. What matters is that each call returns and that the value is still valid at the
      // end of the loop body.
      t.Format(u"%c %x %Y %j %U %W %a %b %l", code);
      t.FormatDateTime(code);
      t.GetWeekOfYear(DT::Monday_First, code);
      t.GetWeekOfMonth(DT::Sunday_First, code);
      t.ToTimezone(code);
    }
    t.IsDST();
    t.GetNextWeekDay(DT::Monday);
    t.GetPrevWeekDay(DT::Saturday);
    t.GetWeekDayInSameWeek(DT::Wednesday);
    t.GetYearDay(1);
    t.GetLastMonthDay();
    t.GetWeek(52);
    t.Add(CVxDateSpan(1, 1, 1, 1));
    t.Subtract(CVxDateSpan(1, 1, 1, 1));
    t.ResetTime();
    t.SetMillisecond(999);
    EXPECT_TRUE(t.IsValid());
  }
  // The year 292,278,994 is the last the count holds: its fields are whole.
  EXPECT_EQ(text(fromMs(INT64_MAX - 1).GetTm(DT::GMT0)), "292278994-08-17 07:12:55.806");
  EXPECT_TRUE(capture.containsMessage(u"JDN out of range"));
}

TEST(DateTimeValue, JulianDates) {
  // Julian days begin at noon, so midnight of 1 January 1970 has the fraction .5.
  EXPECT_EQ(DT(2'440'587.5).GetValue(), 0);
  EXPECT_DOUBLE_EQ(fromMs(0).GetJulianDayNumber(), 2'440'587.5);
  // The modified number starts at 2'400'000.5, and 2'440'587.5 less that is 40'587.
  EXPECT_DOUBLE_EQ(fromMs(0).GetMJD(), 40'587.0);
  EXPECT_DOUBLE_EQ(fromMs(946'728'000'000).GetJDN(), 2'451'545.0);
  EXPECT_EQ(DT(2'451'545.0).GetValue(), 946'728'000'000);
  // This conversion returns seconds, not milliseconds: (2'451'545.0 - 2'440'587.5) * 86'400 =
  // 946'728'000.
  EXPECT_DOUBLE_EQ(DT::ConvertJDNToUnixFormat(2'451'545.0), 946'728'000.0);
  DiagCapture capture;
  // A number that cannot become a count makes the constructor yield the invalid value, while Set
  // on an existing object keeps the old one. Each of the four inputs is reported once by either
  // call, which gives the eight assertions below.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
    EXPECT_FALSE(DT(bad).IsValid()) << bad;
    DT kept = fromMs(5);
    kept.Set(bad);
    EXPECT_EQ(kept.GetValue(), 5);
  }
  EXPECT_EQ(capture.assertionCount(), 8u);
}

// Integer arguments are seconds and are multiplied by 1000, unlike doubles, which are Julian days.
// The calls use int, long long and int64_t because each must pick the seconds overload without
// ambiguity.
TEST(DateTimeValue, SecondsConstructorAndOverloads) {
  EXPECT_EQ(DT(0).GetValue(), 0);
  EXPECT_EQ(DT(1'700'000'000LL).GetValue(), 1'700'000'000'000);
  EXPECT_EQ(DT(int64_t{-5}).GetValue(), -5000);
  DT t;
  t = int64_t{7};
  EXPECT_EQ(t.GetValue(), 7000);
  t.Set(3);
  EXPECT_EQ(t.GetValue(), 3000);
  DiagCapture capture;
  // One second more than INT64_MAX / 1000 no longer fits once it is turned into milliseconds. The
  // constructor then gives the invalid value, whereas Set below keeps the earlier 3000.
  EXPECT_FALSE(DT(INT64_MAX / 1000 + 1).IsValid());
  t.Set(INT64_MIN);
  EXPECT_EQ(t.GetValue(), 3000);
  EXPECT_EQ(capture.assertionCount(), 2u);
}

TEST(DateTimeValue, CenturiesAndYearsBeforeChrist) {
  // For positive years the result is the year divided by 100, so 1999 gives 19 and year 1 gives 0.
  // Year 0 and the years before it count down from -1.
  const int centuries[][2] = {{1999, 19}, {2000, 20}, {1, 0}, {0, -1}, {-100, -2}};
  for (const auto& c : centuries) EXPECT_EQ(DT::GetCentury(c[0]), c[1]) << c[0];
  // The calendar here has a year 0, the BC count has none, so years up to 0 move down by one.
  EXPECT_EQ(DT::ConvertYearToBC(0), -1);
  EXPECT_EQ(DT::ConvertYearToBC(-5), -6);
  EXPECT_EQ(DT::ConvertYearToBC(2024), 2024);
  // INT_MIN has no smaller neighbour to move to and comes back unchanged.
  EXPECT_EQ(DT::ConvertYearToBC(INT_MIN), INT_MIN);
}

// --- setters --------------------------------------------------------------------------

struct Refusal {
  const char* title;
  unsigned short day;
  // This is a plain int so that the table can hold numbers that are no month at all, such as 13 or
  // INT_MIN; the test casts them just before the call.
  int month;
  int year;
  unsigned short hour, minute, second, millisecond;
  const char16_t* message;
};

// Every row runs as a test of its own, in Berlin time. A row must fail in both Set and the
// constructor.
class SetRefusals : public ::testing::TestWithParam<Refusal> {
 protected:
  ZoneScope zone_{"Europe/Berlin"};
};

TEST_P(SetRefusals, ReportAndKeepTheValue) {
  const Refusal& c = GetParam();
  DiagCapture capture;
  // The starting value is neither 0 nor the invalid count, so a Set that wrote either of them
  // before refusing would be noticed.
  DT t = fromMs(123'456);
  t.Set(c.day, static_cast<DT::Month>(c.month), c.year, c.hour, c.minute, c.second, c.millisecond);
  EXPECT_EQ(t.GetValue(), 123'456);
  EXPECT_TRUE(capture.containsMessage(c.message));
  // The constructors start from 0 and keep it.
  EXPECT_EQ(DT(c.day, static_cast<DT::Month>(c.month), c.year, c.hour, c.minute, c.second, c.millisecond).GetValue(),
            0);
}

// The rows fail at different stages. Impossible fields are stopped by the date and time checks. A
// real date before the first day number fails in the conversion to days. The last row has valid
// fields and a day number, but its millisecond count, over two thousand million years long, does
// not fit 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetRefusals,
    ::testing::Values(
        Refusal{"no 29 February 2023", 29, DT::February, 2023, 0, 0, 0, 0, u"Invalid date in CVxDateTime::Set()"},
        Refusal{"hour 24", 10, DT::January, 2024, 24, 0, 0, 0, u"Invalid time in CVxDateTime::Set()"},
        Refusal{"second 62", 10, DT::January, 2024, 0, 0, 62, 0, u"Invalid time in CVxDateTime::Set()"},
        Refusal{"millisecond 1000", 10, DT::January, 2024, 0, 0, 0, 1000, u"Invalid time in CVxDateTime::Set()"},
        Refusal{"day 0", 0, DT::May, 2024, 0, 0, 0, 0, u"Invalid date in CVxDateTime::Set()"},
        Refusal{"month 13", 1, 13, 2024, 0, 0, 0, 0, u"Invalid date in CVxDateTime::Set()"},
        Refusal{"month -1", 1, -1, 2024, 0, 0, 0, 0, u"Invalid date in CVxDateTime::Set()"},
        Refusal{"month INT_MIN", 1, INT_MIN, 2024, 0, 0, 0, 0, u"Invalid date in CVxDateTime::Set()"},
        Refusal{"before the first day number", 23, DT::November, -4713, 0, 0, 0, 0,
                u"date out of range - can't convert to JDN"},
        Refusal{"year INT_MIN + 1", 1, DT::January, INT_MIN + 1, 0, 0, 0, 0,
                u"date out of range - can't convert to JDN"},
        Refusal{"year INT_MAX", 31, DT::December, INT_MAX, 23, 59, 59, 999, u"date out of range"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return "case" + std::to_string(info.index); });

// Inside the standard range the runtime finds the offset for the date; outside it the standard
// offset of one hour is used all year.
TEST_F(BerlinTime, SetBothPaths) {
  EXPECT_EQ(DT(15, DT::January, 2024, 12, 30, 5, 7).GetValue(), utcMs(2024, 1, 15, 11, 30, 5, 7));
  EXPECT_EQ(DT(15, DT::July, 2024, 12).GetValue(), utcMs(2024, 7, 15, 10));
  // Outside 1970-2037 the fields are local standard time.
  EXPECT_EQ(DT(15, DT::July, 2050, 12).GetValue(), utcMs(2050, 7, 15, 11));
  // Local midnight in Berlin is 23:00 UTC of the day before. The first date is accepted by its
  // local fields, even though its count lies an hour before that day begins in UTC.
  EXPECT_EQ(DT(24, DT::November, -4713).GetValue(), utcMs(-4713, 11, 24) - 3'600'000);
  EXPECT_EQ(DT(1, DT::January, 1, 0, 0, 0, 1).GetTm().mday, 1);
  // A year far out, and the first day number.
  const DT far(31, DT::December, 292'277'025);
  ASSERT_TRUE(far.IsValid());
  EXPECT_EQ(far.GetTm().year, 292'277'025);
  const DT::Tm first = DT(24, DT::November, -4713).GetTm();
  EXPECT_EQ(first.year, -4713);
  EXPECT_EQ(first.mday, 24);
}

// A zone with summer time in January: up to the end of the standard range
// (19 January 2038, 03:14:07 UTC) the value is read through the runtime, so it
// must be set through it too; past the end both sides use the standard offset.
TEST(DateTimeValue, SetAndReadBackAgreeAtTheEndOfTheStandardRange) {
  ZoneScope zone("Australia/Adelaide");  // +09:30, summer time +10:30
  EXPECT_EQ(DT(10, DT::January, 2038, 12).GetValue(), utcMs(2038, 1, 10, 1, 30));
  EXPECT_EQ(DT(20, DT::January, 2038, 12).GetValue(), utcMs(2038, 1, 20, 2, 30));
  // Every tenth minute of 21 days is set and read back, so a disagreement of an hour between the
  // setter and the reader shows up wherever it lies around the end of the range.
  for (unsigned short day = 1; day <= 21; ++day) {
    for (unsigned short minutes = 0; minutes < 24 * 60; minutes += 10) {
      const DT t(day, DT::January, 2038, minutes / 60, minutes % 60, 7, 250);
      char expected[40];
      std::snprintf(expected, sizeof expected, "2038-01-%02d %02d:%02d:07.250", day, minutes / 60, minutes % 60);
      ASSERT_EQ(text(t.GetTm()), expected);
    }
  }
  // The range's last second (13:44:06 in summer time, 03:14:06 UTC) and the
  // first past it, which takes the standard offset.
  EXPECT_EQ(DT(19, DT::January, 2038, 13, 44, 6, 999).GetValue(), utcMs(2038, 1, 19, 3, 14, 6, 999));
  // With the standard offset 13:44:07 becomes 04:14:07 UTC, one hour and one second after the
  // previous local second. Both sides have to switch at the same point, or the text read back
  // would be off by an hour.
  EXPECT_EQ(DT(19, DT::January, 2038, 13, 44, 7, 999).GetValue(), utcMs(2038, 1, 19, 4, 14, 7, 999));
  for (const unsigned short second : {6, 7}) {
    const DT t(19, DT::January, 2038, 13, 44, second, 999);
    EXPECT_EQ(text(t.GetTm()), "2038-01-19 13:44:0" + std::to_string(second) + ".999");
  }
  // The same holds where the range begins, on either side of UTC.
  for (const char* name : {"Australia/Adelaide", "America/New_York", "Asia/Tokyo"}) {
    // The range begins at 00:00 UTC, which is 09:00 on 1 January in Tokyo but 19:00 on 31 December
    // in New York. Testing all hours of both days meets the switch in each zone.
    ZoneScope other(name);
    for (unsigned short hour = 0; hour < 24; ++hour) {
      ASSERT_EQ(DT(31, DT::December, 1969, hour, 30).GetTm().hour, hour) << name;
      ASSERT_EQ(DT(1, DT::January, 1970, hour, 30).GetTm().hour, hour) << name;
    }
  }
}

TEST_F(BerlinTime, SetFromStructures) {
  tm fields{};
  // The C structure counts years from 1900 and months from 0, so this is January 2024. Day 32
  // becomes 1 February, and 01:00 in Berlin is midnight UTC.
  fields.tm_year = 124;
  fields.tm_mon = 0;
  fields.tm_mday = 32;  // normalised by the runtime
  fields.tm_hour = 1;
  // A negative value lets the runtime decide whether summer time applies.
  fields.tm_isdst = -1;
  DT t(fields);
  EXPECT_EQ(t.GetValue(), utcMs(2024, 2, 1));
  DT::Tm broken = t.GetTm();
  EXPECT_TRUE(broken.IsValid());
  EXPECT_EQ(DT(broken).GetValue(), t.GetValue());

  DiagCapture capture;
  tm huge{};
  huge.tm_year = INT_MAX;
  huge.tm_mon = 11;
  huge.tm_mday = 31;
  huge.tm_isdst = -1;
  DT kept = fromMs(42);
  // On failure Set leaves the object alone and returns a reference to some other, invalid object.
  // That one must not be g_DefaultDateTime, because a caller who chains a setter would then change
  // the shared default. The last check shows that writing to it does not spoil the result of a
  // later failure.
  DT& result = kept.Set(huge);
  EXPECT_TRUE(capture.containsMessage(u"mktime() failed"));
  EXPECT_EQ(kept.GetValue(), 42);
  EXPECT_FALSE(result.IsValid());
  EXPECT_NE(&result, &g_DefaultDateTime);
  result.SetValue(5);  // a chained write harms nobody
  EXPECT_FALSE(g_DefaultDateTime.IsValid());
  EXPECT_FALSE(kept.Set(huge).IsValid());
}

TEST_F(BerlinTime, FieldSettersAndMilliseconds) {
  DT t(31, DT::January, 2024, 10, 20, 30, 400);
  // The order matters: every setter checks the whole date. Starting from 31 January, the day is
  // lowered to 15 first, because 15 exists in every month and the later changes cannot be refused.
  t.SetDay(15).SetHour(8).SetMinute(1).SetSecond(2).SetMonth(DT::March).SetYear(2023);
  EXPECT_EQ(text(t.GetTm()), "2023-03-15 08:01:02.400");
  DiagCapture capture;
  DT jan31(31, DT::January, 2024);
  jan31.SetMonth(DT::February);  // 31 February: refused, the value stays
  EXPECT_EQ(jan31.GetTm().mday, 31);
  EXPECT_TRUE(capture.containsMessage(u"Invalid date in CVxDateTime::Set()"));

  // The second is found by rounding down, also below zero: -1500 belongs to the second that starts
  // at -2000, and adding 250 gives -1750.
  DT before = fromMs(-1500);
  before.SetMillisecond(250);
  EXPECT_EQ(before.GetValue(), -1750);
  DT edge = fromMs(INT64_MAX - 1);
  edge.SetMillisecond(999);  // would reach the invalid value
  EXPECT_EQ(edge.GetValue(), INT64_MAX - 1);
  DT low = fromMs(INT64_MIN);
  low.SetMillisecond(0);  // the second's start is below the 64-bit range
  EXPECT_EQ(low.GetValue(), INT64_MIN);

  DT noon(10, DT::June, 2024, 12, 34, 56, 789);
  noon.ResetTime();
  // Midnight is taken in local time, and 10 June 00:00 in summer time is 22:00 UTC on the day
  // before.
  EXPECT_EQ(noon.GetValue(), utcMs(2024, 6, 9, 22));
}

TEST_F(BerlinTime, NowTodayAndTheTimeOfDayAcrossClockChanges) {
  // 31 March 2024, 10:00 CEST, after the change.
  NowScope now(utcMs(2024, 3, 31, 8, 0, 0, 321));
  // Now drops the milliseconds of the clock, UNow keeps them; here the difference is the 321 ms
  // set above.
  EXPECT_EQ(DT::Now().GetValue(), utcMs(2024, 3, 31, 8));
  EXPECT_EQ(DT::UNow().GetValue(), utcMs(2024, 3, 31, 8, 0, 0, 321));
  EXPECT_EQ(DT::GetTimeNow(), utcMs(2024, 3, 31, 8) / 1000);
  EXPECT_EQ(DT::Today().GetValue(), utcMs(2024, 3, 30, 23));  // midnight was still CET
  ASSERT_NE(DT::GetTmNow(), nullptr);
  EXPECT_EQ(DT::GetTmNow()->tm_hour, 10);
  DT current;
  current.SetToCurrent();
  EXPECT_EQ(current.GetValue(), utcMs(2024, 3, 31, 8));

  // Before the change (00:30 CET): 12:00 that day is summer time.
  NowScope::set(utcMs(2024, 3, 30, 23, 30));
  // The time of day is placed on the current local date with the offset valid at that time, not
  // the one valid now. Noon is 10:00 UTC although the clock still stands at UTC+1.
  EXPECT_EQ(DT(12, 0, 0, 5).GetValue(), utcMs(2024, 3, 31, 10, 0, 0, 5));
  // 27 October 2024, 10:00 CET, after the change back: midnight was CEST.
  NowScope::set(utcMs(2024, 10, 27, 9));
  EXPECT_EQ(DT::Today().GetValue(), utcMs(2024, 10, 26, 22));
  EXPECT_EQ(DT::GetCurrentYear(), 2024);
  EXPECT_EQ(DT::GetCurrentMonth(), DT::October);
  // The markers take the current year and month.
  EXPECT_EQ(DT(5, DT::Inv_Month).GetValue(), utcMs(2024, 10, 4, 22));
  EXPECT_EQ(DT(5, DT::March, DT::kCurrentYear).GetValue(), utcMs(2024, 3, 4, 23));
}

// The conversion moves the count so that the local time of day is taken as a time in the target
// zone. Local noon becomes 12:00 UTC for GMT0, and 07:00 UTC for a zone five hours east.
TEST_F(BerlinTime, ZoneConversion) {
  DT winter(15, DT::January, 2024, 12);
  EXPECT_EQ(winter.ToGMT().GetValue(), utcMs(2024, 1, 15, 12));
  DT summer(15, DT::July, 2024, 12);
  EXPECT_EQ(summer.ToGMT().GetValue(), utcMs(2024, 7, 15, 12));
  // With the flag set the summer hour is left out: 10:00 UTC plus the standard hour gives 11:00.
  EXPECT_EQ(summer.ToGMT(true).GetValue(), utcMs(2024, 7, 15, 11));
  EXPECT_EQ(summer.ToTimezone(DT::TimeZone(DT::GMT5)).GetValue(), utcMs(2024, 7, 15, 7));
  // Outside the standard range the value was read without summer time, so
  // no summer hour comes off.
  DT later(15, DT::July, 2050, 12);
  EXPECT_EQ(later.ToGMT().GetValue(), utcMs(2050, 7, 15, 12));
  DiagCapture capture;
  DT low = fromMs(INT64_MIN + 1000);
  // The shift would be 12 - 1 = 11 hours downwards, but only one second is left above the smallest
  // count. The value is kept and the refusal reported.
  low.MakeTimezone(DT::TimeZone(DT::GMT12));
  EXPECT_EQ(low.GetValue(), INT64_MIN + 1000);
  EXPECT_TRUE(capture.containsMessage(u"date out of range"));
}

// --- arithmetic -----------------------------------------------------------------------

TEST_F(BerlinTime, CalendarSpans) {
  // A span holds years, months, weeks and days, in that order. If the target month is too short,
  // the day drops to its last one: 31 January plus a month is 29 February 2024, and 29 February
  // less a year is 28 February 2023. Days keep the local time of day, even over a clock change.
  const struct {
    DT from;
    CVxDateSpan span;
    bool subtract;
    DT expected;
  } cases[] = {
      {DT(31, DT::January, 2024, 9, 15), CVxDateSpan(0, 1, 0, 0), false, DT(29, DT::February, 2024, 9, 15)},
      {DT(15, DT::March, 2024), CVxDateSpan(0, -13, 0, 0), false, DT(15, DT::February, 2023)},
      {DT(29, DT::February, 2024), CVxDateSpan(1, 0, 0, 0), true, DT(28, DT::February, 2023)},
      {DT(30, DT::March, 2024, 12), CVxDateSpan(0, 0, 0, 1), false, DT(31, DT::March, 2024, 12)},
      {DT(31, DT::December, 2023, 23), CVxDateSpan(0, 0, 1, 1), false, DT(8, DT::January, 2024, 23)},
      {DT(1, DT::March, 2024), CVxDateSpan(0, 0, 0, -1), false, DT(29, DT::February, 2024)},
      {DT(15, DT::June, 2024), CVxDateSpan(0, 25, 0, 0), false, DT(15, DT::July, 2026)},
  };
  for (const auto& c : cases) {
    // The rows are constant, so the result comes back as a new value and the start stays available
    // for the failure text.
    const DT got = c.subtract ? c.from.Subtract(c.span) : c.from.Add(c.span);
    EXPECT_EQ(got.GetValue(), c.expected.GetValue()) << qdr_test::toUtf8(c.from.FormatISODateTime().GetStdString());
  }
  // Across the change the local time of day stays: 23 hours of real time.
  EXPECT_EQ(DT(31, DT::March, 2024, 12).Subtract(DT(30, DT::March, 2024, 12)).GetHours(), 23);

  // Spans far beyond the calendar are refused; the largest that still fit
  // a count are taken, without walking month by month.
  DiagCapture capture;
  const DT june(1, DT::June, 2024);
  for (const CVxDateSpan& huge : {CVxDateSpan(INT_MAX, 0, 0, 0), CVxDateSpan(INT_MIN, 0, 0, 0),
                                  CVxDateSpan(0, INT_MIN, 0, 0), CVxDateSpan(0, 0, INT_MIN, INT_MIN)}) {
    EXPECT_EQ(june.Add(huge).GetValue(), june.GetValue());
  }
  EXPECT_EQ(capture.assertionCount(), 4u);
  // INT_MAX months are 178'956'970 years and 7 months. From June that leads to January of the
  // following year, hence 178'956'971.
  const DT::Tm months = june.Add(CVxDateSpan(0, INT_MAX, 0, 0)).GetTm();
  EXPECT_EQ(months.year, 2024 + 178'956'971);
  EXPECT_EQ(months.mon, DT::January);
  // INT_MAX weeks and as many days make 8 * 2'147'483'647 days, a little over 47 million years.
  EXPECT_GT(june.Add(CVxDateSpan(0, 0, INT_MAX, INT_MAX)).GetYear(), 47'000'000);
}

TEST(DateTimeValue, TmStepsAndChecks) {
  DT::Tm t;
  EXPECT_FALSE(t.IsValid());
  t.year = 2024;
  t.mon = DT::March;
  t.mday = 1;
  // Year, month and day are enough; the remaining fields may keep the values the constructor gave
  // them.
  EXPECT_TRUE(t.IsValid());
  ASSERT_TRUE(t.AddDays(-1));
  EXPECT_EQ(t.mon, DT::February);
  EXPECT_EQ(t.mday, 29);
  EXPECT_EQ(t.GetWeekDay(), DT::Thursday);
  t.year = 2023;
  t.mon = DT::December;
  t.mday = 31;
  ASSERT_TRUE(t.AddDays(1));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.mon, DT::January);
  EXPECT_EQ(t.mday, 1);
  ASSERT_TRUE(t.AddMonths(-25));
  EXPECT_EQ(t.year, 2021);
  EXPECT_EQ(t.mon, DT::December);
  // The steps above left 1 December 2021; 200'000 days are roughly 547.6 years.
  ASSERT_TRUE(t.AddDays(200'000));  // past the 16-bit day of the month
  EXPECT_EQ(t.year, 2569);

  DiagCapture capture;
  DT::Tm bad = t;
  bad.mon = static_cast<DT::Month>(13);
  EXPECT_FALSE(bad.IsValid());
  // Refused steps return false and leave the fields untouched. Each is reported once, two for the
  // bad month and two for the largest year, while IsValid reports nothing.
  EXPECT_FALSE(bad.AddDays(1));
  EXPECT_FALSE(bad.AddMonths(1));
  EXPECT_EQ(bad.mon, 13);
  DT::Tm edge = t;
  edge.year = INT_MAX;
  EXPECT_FALSE(edge.AddMonths(12));
  EXPECT_FALSE(edge.AddDays(INT64_MAX));
  EXPECT_EQ(edge.year, INT_MAX);
  EXPECT_EQ(capture.assertionCount(), 4u);
  DT::Tm zero = t;
  zero.mday = 0;
  EXPECT_FALSE(zero.IsValid());
}

// Changing a date-time by a span refuses on overflow and keeps the value. The difference of two
// date-times saturates instead, since a span can hold both 64-bit limits.
TEST(DateTimeValue, ExactArithmeticNearTheLimits) {
  DiagCapture capture;
  DT t = fromMs(INT64_MAX - 10);
  t += CVxTimeSpan::Second();
  EXPECT_EQ(t.GetValue(), INT64_MAX - 10);
  t -= CVxTimeSpan(int64_t{-10});  // would become the invalid value
  EXPECT_EQ(t.GetValue(), INT64_MAX - 10);
  DT low = fromMs(INT64_MIN + 5);
  low -= CVxTimeSpan::Second();
  EXPECT_EQ(low.GetValue(), INT64_MIN + 5);
  EXPECT_EQ(capture.assertionCount(), 3u);
  EXPECT_EQ(t.Subtract(low).GetValue(), INT64_MAX);
  EXPECT_EQ(low.Subtract(t).GetValue(), INT64_MIN);
  EXPECT_EQ(fromMs(1000).Add(CVxTimeSpan::Days(1)).GetValue(), 86'401'000);
  EXPECT_EQ(fromMs(1000).Subtract(fromMs(250)).GetValue(), 750);
}

TEST(DateTimeValue, Comparisons) {
  const DT a = fromMs(100), b = fromMs(200), c = fromMs(300), invalid;
  EXPECT_TRUE(a.IsEarlierThan(b));
  EXPECT_TRUE(c.IsLaterThan(b));
  EXPECT_TRUE(b.IsEqualTo(fromMs(200)));
  EXPECT_TRUE(b.IsStrictlyBetween(a, c));
  EXPECT_FALSE(a.IsStrictlyBetween(a, c));
  EXPECT_TRUE(a.IsBetween(a, c));
  EXPECT_TRUE(c.IsBetween(a, c));
  // The tolerance is inclusive: a distance of 100 ms passes with 100 and fails with 99.
  EXPECT_TRUE(b.IsEqualUpTo(a, CVxTimeSpan(int64_t{100})));
  EXPECT_FALSE(b.IsEqualUpTo(a, CVxTimeSpan(int64_t{99})));
  // The two values are one millisecond apart, but adding the huge tolerance to either could leave
  // the 64-bit range.
  EXPECT_TRUE(fromMs(INT64_MIN).IsEqualUpTo(fromMs(INT64_MIN + 1), CVxTimeSpan(INT64_MAX)));
  EXPECT_TRUE(fromMs(0).IsSameDate(fromMs(86'399'999)));
  EXPECT_FALSE(fromMs(0).IsSameDate(fromMs(86'400'000)));
  EXPECT_FALSE(fromMs(INT64_MIN).IsSameDate(fromMs(INT64_MAX - 1)));
  {
    ZoneScope zone("Europe/Berlin");
    // Only the time of day counts. One value is read through the runtime in summer time, the other
    // on the own path in standard time.
    EXPECT_TRUE(DT(1, DT::May, 2024, 7, 8, 9, 10).IsSameTime(DT(3, DT::December, 1900, 7, 8, 9, 10)));
  }
  DiagCapture capture;
  EXPECT_FALSE(invalid.IsEarlierThan(a));
  EXPECT_FALSE(a.IsLaterThan(invalid));
  // An invalid value equals nothing, not even itself. Each call here that meets one reports once
  // and returns false, or a null span for the difference, which adds up to seven.
  EXPECT_FALSE(invalid.IsEqualTo(invalid));
  EXPECT_FALSE(b.IsStrictlyBetween(invalid, c));
  EXPECT_FALSE(b.IsBetween(a, invalid));
  EXPECT_FALSE(b.IsEqualUpTo(invalid, CVxTimeSpan::Day()));
  EXPECT_TRUE(a.Subtract(invalid).IsNull());
  EXPECT_EQ(capture.assertionCount(), 7u);
}

TEST(TimeSpan, GettersClampAndArithmeticSaturates) {
  // Partial units are cut towards zero, so 59.999 negative seconds make no minute.
  EXPECT_EQ(CVxTimeSpan::Milliseconds(-59'999).GetMinutes(), 0);
  EXPECT_EQ(CVxTimeSpan(-1, 0, 0, 0).GetHours(), -1);
  EXPECT_EQ(CVxTimeSpan(1, 2, 3, 4).GetValue(), 3'723'004);
  EXPECT_EQ(CVxTimeSpan::Weeks(2).GetDays(), 14);
  EXPECT_EQ(CVxTimeSpan::Week().GetWeeks(), 1);
  EXPECT_EQ(CVxTimeSpan::Seconds(-3).GetSeconds(), -3);
  EXPECT_EQ(CVxTimeSpan::Milliseconds(-1999).GetSeconds(), -1);
  // Hours from the count itself, not from the clamped minutes.
  const CVxTimeSpan longSpan(int64_t{1'000'000'000'000'000});
  EXPECT_EQ(longSpan.GetMinutes(), INT_MAX);
  EXPECT_EQ(longSpan.GetHours(), 277'777'777);
  EXPECT_EQ(longSpan.GetDays(), 11'574'074);
  const CVxTimeSpan huge(INT64_MAX);
  EXPECT_EQ(huge.GetHours(), INT_MAX);
  EXPECT_EQ(CVxTimeSpan(INT64_MIN).GetWeeks(), INT_MIN);
  EXPECT_EQ(huge.Add(CVxTimeSpan::Second()).GetValue(), INT64_MAX);
  // The smallest 64-bit number has no positive counterpart, so the result stops at the largest
  // one.
  EXPECT_EQ(CVxTimeSpan(INT64_MIN).Negate().GetValue(), INT64_MAX);
  EXPECT_EQ(CVxTimeSpan(INT64_MIN).Abs().GetValue(), INT64_MAX);
  EXPECT_EQ(huge.Multiply(-2).GetValue(), INT64_MIN);
  EXPECT_EQ(CVxTimeSpan::Days(INT64_MAX).GetValue(), INT64_MAX);
  EXPECT_EQ(CVxTimeSpan(INT64_MAX, 0, 0, 0).GetValue(), INT64_MAX);

  const CVxTimeSpan a(int64_t{5}), b(int64_t{-5});
  EXPECT_TRUE(a.IsShorterThan(b));
  EXPECT_FALSE(a.IsLongerThan(b));
  EXPECT_FALSE(!CVxTimeSpan(int64_t{0}));
  EXPECT_TRUE(!a);
  CVxTimeSpan s(int64_t{10});
  s += CVxTimeSpan(int64_t{5});
  s -= CVxTimeSpan(int64_t{1});
  s *= 3;
  // The steps are 10 + 5 = 15, 15 - 1 = 14 and 14 * 3 = 42.
  EXPECT_EQ(s.GetValue(), 42);
  EXPECT_EQ((-s).GetValue(), -42);
  EXPECT_TRUE(s.IsNegative());
  // Years and months have no fixed length and are left out: 3 * 7 + 4 = 25.
  EXPECT_EQ(CVxDateSpan(1, 2, 3, 4).GetTotalDays(), 25);
  const CVxDateSpan negated = CVxDateSpan(INT_MIN, 2, -3, 4).Negate();
  EXPECT_EQ(negated.GetYears(), INT_MAX);
  EXPECT_EQ(negated.GetMonths(), -2);
  // Negated, the weeks are 3 and the days -4, so 21 - 4 = 17.
  EXPECT_EQ(negated.GetTotalDays(), 17);
}

}  // namespace
