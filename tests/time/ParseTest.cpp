// ParseTest.cpp - reading date-times from text: the format walker, ISO and
// locale forms, times, free-form dates, RFC 822, the free-text parser and
// time span formatting. Today is fixed through the clock seam.
#include "TimeTestSupport.h"

#include "CommaLocale.h"
#include "DiagCapture.h"
#include "qdr_system/time/VxParser.h"
#include "w32_system/VxLocaleTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using qdr_test::DiagCapture;
using qdr_test::fromMs;
using qdr_test::NowScope;
using qdr_test::text;
using qdr_test::utcMs;
using qdr_test::ZoneScope;
using DT = CVxDateTime;

namespace {

// 10 June 2026, 15:20:30.250 UTC.
const __int64 kNow = utcMs(2026, 6, 10, 15, 20, 30, 250);

// Pins down what each reader of date-time text accepts, how far it reads and what it leaves in the
// object. Fields that a text does not give come from the object, from a default or from today, so
// the fixture fixes both the zone and the clock. The member parsers return the position after the
// last unit read, or null with the object unchanged in the refusals tested here. VX_ParseDateTime
// returns a count or -1 and writes to its target even when it refuses. DiagCapture collects the
// reports, and the trie and time span tests at the end need neither zone nor clock.
class Parsing : public ::testing::Test {
 protected:
  ZoneScope zone_{"UTC"};
  NowScope now_{kNow};
};

// --- the format walker ----------------------------------------------------------------

struct FormatCase {
  const char16_t* text;
  const char16_t* format;
  const char* expected;  // "" for no match
  int consumed;          // units consumed on a match
};

// The parameter comes in through WithParamInterface because Parsing already derives from Test;
// TestWithParam would bring in a second Test base.
class FormatWalk : public Parsing, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatWalk, ReadsFieldsOverTheBase) {
  const FormatCase& c = GetParam();
  DiagCapture capture;
  // The parts of the base differ from their neighbours' defaults, so a field that was reset
  // instead of kept shows in the result.
  DT value = fromMs(utcMs(2020, 1, 2, 3, 4, 5, 6));
  const __int64 before = value.GetValue();
  // An invalid default makes the object itself the base.
  const char16_t* end = value.ParseFormat(c.text, c.format, DT());
  if (!*c.expected) {
    EXPECT_EQ(end, nullptr);
    // A refusal may come after some fields were read, and none of them may reach the object.
    EXPECT_EQ(value.GetValue(), before);
    return;
  }
  ASSERT_NE(end, nullptr) << qdr_test::toUtf8(c.text);
  EXPECT_EQ(end - c.text, c.consumed);
  EXPECT_EQ(text(value.GetTm()), c.expected);
}

// In "060 2024" day 60 is 31 days of January plus 29 of February, so 29 February; day 366 fits
// only a leap year. Hour 12 becomes 0 with AM and stays 12 with PM. "%Y" takes "0024" as the year
// 24, but puts "24" and "99" into a century. A blank in the format takes a whole run of blanks and
// tabs, while a number does not skip blanks by itself, so " 5" fails "%2d". The widths in
// "%2d%2m%4Y" are what split a run of digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatWalk,
    ::testing::Values(FormatCase{u"10:30", u"%H:%M", "2020-01-02 10:30:05.006", 5},
                      FormatCase{u"7", u"%m", "2020-01-02 03:04:05.006", 1},  // a month alone is not used
                      FormatCase{u"12 AM", u"%I %p", "2020-01-02 00:04:05.006", 5},
                      FormatCase{u"12 PM", u"%I %p", "2020-01-02 12:04:05.006", 5},
                      FormatCase{u"1 pm", u"%I %p", "2020-01-02 13:04:05.006", 4},
                      FormatCase{u"3", u"%w", "2020-01-02 03:04:05.006", 1}, FormatCase{u"7", u"%w", "", 0},
                      FormatCase{u"05032024", u"%2d%2m%4Y", "2024-03-05 03:04:05.006", 8},
                      FormatCase{u"0024-05-06", u"%Y-%m-%d", "24-05-06 03:04:05.006", 10},
                      FormatCase{u"24-05-06", u"%Y-%m-%d", "2024-05-06 03:04:05.006", 8},
                      FormatCase{u"99-05-06", u"%Y-%m-%d", "1999-05-06 03:04:05.006", 8},
                      FormatCase{u"27-05-06", u"%y-%m-%d", "1927-05-06 03:04:05.006", 8},  // in 2026, 27 is 1927
                      FormatCase{u"26-05-06", u"%y-%m-%d", "2026-05-06 03:04:05.006", 8},
                      FormatCase{u"060 2024", u"%j %Y", "2024-02-29 03:04:05.006", 8},
                      FormatCase{u"366 2023", u"%j %Y", "", 0},
                      FormatCase{u"Mar 5   2024", u"%b %d %Y", "2024-03-05 03:04:05.006", 12},
                      FormatCase{u"march 5 2024", u"%B %d %Y", "2024-03-05 03:04:05.006", 12},
                      FormatCase{u"Mars 5 2024", u"%b %d %Y", "", 0},  // whole words only
                      FormatCase{u"Tue Mar  5 10:11:12 2024", u"%c", "2024-03-05 10:11:12.006", 24},
                      FormatCase{u"10:11:12 PM", u"%r", "2020-01-02 22:11:12.006", 11},
                      FormatCase{u"10:11", u"%R", "2020-01-02 10:11:05.006", 5},
                      FormatCase{u"03/05/24", u"%x", "2024-03-05 03:04:05.006", 8},  // month first outside Europe
                      FormatCase{u"100%", u"%d%%", "", 0},                           // day 100
                      FormatCase{u"10%", u"%d%%", "2020-01-02 03:04:05.006", 3},
                      FormatCase{u"4294967297", u"%d", "", 0},         // no 32-bit wrap to day 1
                      FormatCase{u"70000-01-01", u"%Y-%m-%d", "", 0},  // beyond the year field
                      FormatCase{u" 5", u"%2d", "", 0}, FormatCase{u"+5", u"%d", "", 0},
                      FormatCase{u"2024-02-30", u"%Y-%m-%d", "", 0}, FormatCase{u"x", u"%q", "", 0},
                      FormatCase{u"5 \t  6", u"%d %m", "2020-06-05 03:04:05.006", 6},
                      FormatCase{u"5.6.", u"%-d.%-m.", "2020-06-05 03:04:05.006", 4}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(Parsing, FormatFlagsBaseAndReports) {
  DT value = fromMs(utcMs(2020, 1, 2, 3, 4, 5, 6));
  // The fourth argument sets time fields missing from the format to zero: the seconds go from 5 to
  // 0, the milliseconds stay 6. Each call in this test builds on the object the last one left.
  ASSERT_NE(value.ParseFormat(u"10:30", u"%H:%M", DT(), true, false), nullptr);
  EXPECT_EQ(text(value.GetTm()), "2020-01-02 10:30:00.006");
  // The fifth argument fills the missing time with the end of the day instead, again without
  // touching the milliseconds.
  ASSERT_NE(value.ParseFormat(u"5 6 2021", u"%d %m %Y", DT(), false, true), nullptr);
  EXPECT_EQ(text(value.GetTm()), "2021-06-05 23:59:59.006");
  // dateDef wins over the object; an invalid object takes today.
  ASSERT_NE(value.ParseFormat(u"11", u"%H", fromMs(utcMs(1999, 9, 9, 9, 9, 9, 9))), nullptr);
  EXPECT_EQ(text(value.GetTm()), "1999-09-09 11:09:09.009");
  // With neither a valid object nor a valid default the base is today at midnight, so the minutes
  // are 0 and not those of the fixed clock.
  DT invalid;
  ASSERT_NE(invalid.ParseFormat(u"11", u"%H", DT()), nullptr);
  EXPECT_EQ(text(invalid.GetTm()), "2026-06-10 11:00:00.000");

  DiagCapture capture;
  EXPECT_EQ(value.ParseFormat(u"2024-02-30T10:00:00", u"%Y-%m-%dT%H:%M:%S", DT()), nullptr);
  EXPECT_TRUE(capture.containsMessage(u"bad month day in CVxDateTime::ParseFormat"));
  EXPECT_EQ(value.ParseFormat(u"366 2023", u"%j %Y", DT()), nullptr);
  EXPECT_TRUE(capture.containsMessage(u"bad year day in CVxDateTime::ParseFormat"));
  // A percent sign at the very end of the format has no code after it and refuses the match,
  // although the day before it was read.
  EXPECT_EQ(value.ParseFormat(u"5", u"%d%", DT()), nullptr);
  EXPECT_TRUE(capture.containsMessage(u"unexpected format end"));
  EXPECT_EQ(value.ParseFormat(nullptr, u"%d", DT()), nullptr);
  EXPECT_EQ(value.ParseFormat(u"5", nullptr, DT()), nullptr);
  EXPECT_TRUE(capture.containsMessage(u"NULL pointer in CVxDateTime::ParseFormat()"));
  // Five refused calls lie between this and the last success, and none has changed the object.
  EXPECT_EQ(text(value.GetTm()), "1999-09-09 11:09:09.009");
}

TEST_F(Parsing, IsoAndLocaleForms) {
  DT value;
  const char16_t* input = u"2024-02-29T10:00:00xyz";
  // Reading stops after the 19 units of the date-time; what follows is left to the caller and is
  // no error.
  EXPECT_EQ(value.ParseISODateTime(input), input + 19);
  EXPECT_EQ(text(value.GetTm()), "2024-02-29 10:00:00.000");

  // The name stays in force for the calls below and is reset at the end. Only EXPECT checks stand
  // in between, since a failed ASSERT would return early and leave the German forms to later
  // tests.
  VX_SetLocaleName(u"de_DE");
  DT local;
  const char16_t* date = u"05.03.24 14:07:09";
  EXPECT_EQ(local.ParseDateTime(date), date + 17);
  EXPECT_EQ(text(local.GetTm()), "2024-03-05 14:07:09.000");
  EXPECT_NE(local.ParseLocaleTime(u"08:15"), nullptr);        // without seconds: the retry
  EXPECT_EQ(text(local.GetTm()), "2024-03-05 08:15:09.000");  // the base's second stays
  const char16_t* dateOnly = u"06.07.50   ";
  // The date takes 8 units, and the three blanks after it are consumed although no time follows.
  // The time in the object is kept.
  EXPECT_EQ(local.ParseDateTime(dateOnly), dateOnly + 11);
  EXPECT_EQ(text(local.GetTm()), "1950-07-06 08:15:09.000");  // "50" is 1950 in 2026
  // One-digit days and months are read as well, day first: 1 February 2003.
  EXPECT_NE(local.ParseLocaleDate(u"1.2.03"), nullptr);
  EXPECT_EQ(text(local.GetTm()), "2003-02-01 08:15:09.000");
  VX_SetLocaleName(nullptr);
}

struct TimeCase {
  const char16_t* text;
  const char* expected;
  int consumed;
};

// ParseTime of each case on 2020-01-02 03:04:05.006 UTC; the fields a text
// does not give keep the object's. Nothing is reported on the way.
void expectTimes(std::initializer_list<TimeCase> cases) {
  for (const TimeCase& c : cases) {
    // A new capture for each case, so that the count below belongs to this text alone.
    DiagCapture capture;
    DT value = fromMs(utcMs(2020, 1, 2, 3, 4, 5, 6));
    const char16_t* end = value.ParseTime(c.text);
    // In a helper a failed ASSERT returns from the helper only: the remaining cases are dropped,
    // but the calling test goes on.
    ASSERT_NE(end, nullptr) << qdr_test::toUtf8(c.text);
    EXPECT_EQ(end - c.text, c.consumed) << qdr_test::toUtf8(c.text);
    EXPECT_EQ(text(value.GetTm()), c.expected) << qdr_test::toUtf8(c.text);
    EXPECT_EQ(capture.size(), 0u) << qdr_test::toUtf8(c.text);
  }
}

TEST_F(Parsing, TimesTryTheTwelveHourFormsFirst) {
  // "Noon" and "midnight" set the whole object to today with the rest at zero, while times in
  // digits keep the object's date and the fields they lack: "7 pm" keeps minute 4. The order of
  // the forms matters because the 24-hour form also matches the start of "7:45 pm" and would stop
  // at 07:45, four units in.
  expectTimes({{u"Noon", "2026-06-10 12:00:00.000", 4},
               {u"midnight!", "2026-06-10 00:00:00.000", 8},
               {u"7:45 pm", "2020-01-02 19:45:05.006", 7},
               {u"7 pm", "2020-01-02 19:04:05.006", 4},
               {u"7:45:30 pm", "2020-01-02 19:45:30.006", 10},
               {u"19:45:30", "2020-01-02 19:45:30.006", 8},
               {u"7:45", "2020-01-02 07:45:05.006", 4},
               {u"12 am", "2020-01-02 00:04:05.006", 5},
               {u"9", "2020-01-02 09:04:05.006", 1}});
  DT value = fromMs(5);
  EXPECT_EQ(value.ParseTime(u"x"), nullptr);
  EXPECT_EQ(value.ParseTime(u"25:00"), nullptr);
  // Still the 5 milliseconds set above: neither the word nor hour 25 has left a trace.
  EXPECT_EQ(value.GetValue(), 5);
}

// A locale without AM/PM texts (de_DE) has no 12-hour forms: valid 24-hour
// times read without a single report.
TEST_F(Parsing, TimesInALocaleWithoutAmPmTextsReportNothing) {
  // The locale must be active before the AM/PM texts are fetched below, and it holds until the
  // test ends.
  qdr_test::CommaLocale german(LC_ALL);
  if (!german.active()) QDR_SKIP_UNLESS_CI("no de_DE locale (the locales package)");
  CVxStringW am, pm;
  {
    // Takes up anything GetAmPmStrings reports here, apart from the captures that the cases are
    // judged by.
    DiagCapture quiet;
    DT::GetAmPmStrings(&am, &pm);
  }
  // The cases below assume empty texts. Where the system's de_DE has them, the test stops with
  // that reason instead of failing on each time.
  ASSERT_TRUE(am.IsEmpty() && pm.IsEmpty()) << "de_DE has AM/PM texts here";
  // With no PM text to match, "7:45 pm" is read as 07:45 and the last three units are left over.
  expectTimes({{u"10:30:15", "2020-01-02 10:30:15.006", 8},
               {u"7:45", "2020-01-02 07:45:05.006", 4},
               {u"12", "2020-01-02 12:04:05.006", 2},
               {u"23:59:59", "2020-01-02 23:59:59.006", 8},
               {u"7:45 pm", "2020-01-02 07:45:05.006", 4}});
}

TEST_F(Parsing, FreeFormDates) {
  // A number over 12 cannot be the month, so "25.12.2020" is 25 December, while "5.6.2020" is 6
  // May. 10 June 2026 is a Wednesday in the week that starts on Sunday the 7th, which puts
  // "Monday" on the 8th. A mark directly after the year is consumed, as in "2021!", but the blank
  // before "and more" is not. The time becomes midnight in each match.
  const struct {
    const char16_t* text;
    const char* expected;  // "" for no match
    int consumed;
  } cases[] = {
      {u"25.12.2020", "2020-12-25 00:00:00.000", 10},
      {u"5.6.2020", "2020-05-06 00:00:00.000", 8},  // the first number up to 12 is the month
      {u"third March", "2026-03-03 00:00:00.000", 11},
      {u"  March 5th, 2021!", "2021-03-05 00:00:00.000", 18},
      {u"Monday", "2026-06-08 00:00:00.000", 6},  // this week's Monday, weeks from Sunday
      {u"Friday 25 December 2020", "2020-12-25 00:00:00.000", 23},
      {u"5 20", "2026-05-20 00:00:00.000", 4},
      {u"25 12 2020 and more", "2020-12-25 00:00:00.000", 10},
      {u"today", "2026-06-10 00:00:00.000", 5},
      {u"Yesterday", "2026-06-09 00:00:00.000", 9},
      {u"tomorrow", "2026-06-11 00:00:00.000", 8},
      {u"13 2020", "", 0},
      {u"nothing", "", 0},
      {u"", "", 0},
      {u"March 2020", "", 0},      // no day
      {u"4294967296 1 1", "", 0},  // a number beyond every field ends the scan at once
  };
  for (const auto& c : cases) {
    // 77 milliseconds is a value no case expects, so an object left alone can be told from a
    // parsed one.
    DT value = fromMs(77);
    const char16_t* end = value.ParseDate(c.text);
    if (!*c.expected) {
      EXPECT_EQ(end, nullptr) << qdr_test::toUtf8(c.text);
      EXPECT_EQ(value.GetValue(), 77);
      continue;
    }
    // Adds a failure and goes on, so that one bad text does not hide the results of the rows after
    // it.
    if (!end) {
      ADD_FAILURE() << qdr_test::toUtf8(c.text);
      continue;
    }
    EXPECT_EQ(end - c.text, c.consumed) << qdr_test::toUtf8(c.text);
    EXPECT_EQ(text(value.GetTm()), c.expected) << qdr_test::toUtf8(c.text);
  }
  DiagCapture capture;
  DT kept = fromMs(77);
  // 25 December 2020 is a Friday. Each part is readable, but the week day contradicts the date,
  // and the text is refused rather than one part preferred.
  EXPECT_EQ(kept.ParseDate(u"Monday 25 December 2020"), nullptr);
  EXPECT_TRUE(capture.containsMessage(u"ParseDate: inconsistent day/weekday."));
  EXPECT_EQ(kept.GetValue(), 77);
}

TEST_F(Parsing, Rfc822) {
  // The offset is subtracted to get UTC: 10:00 at +0100 is 09:00, and 10:00 at -0230 is 12:30. EST
  // is five hours behind, which carries 23:59:59 on 31 December into the next year, and PDT is
  // seven. "A" means one hour behind here, so 12:00 becomes 13:00, and "Y" twelve ahead, so it
  // becomes 00:00. A two-digit year is taken as it stands: "24" is the year 24.
  const struct {
    const char16_t* text;
    __int64 expected;  // -1: no match
    int consumed;
  } cases[] = {
      {u"Tue, 5 Mar 2024 10:00:00 GMT", utcMs(2024, 3, 5, 10), 28},
      {u"05 Mar 2024 10:00 +0100", utcMs(2024, 3, 5, 9), 23},
      {u"5 Mar 24 10:00 -0230", utcMs(24, 3, 5, 12, 30), 20},
      {u"31 Dec 1999 23:59:59 EST", utcMs(2000, 1, 1, 4, 59, 59), 24},
      {u"1 Jul 2050 12:00 PDT", utcMs(2050, 7, 1, 19), 20},
      {u"1 Jul 2050 12:00 A", utcMs(2050, 7, 1, 13), 18},  // RFC 822's signs
      {u"1 Jul 2050 12:00 Y", utcMs(2050, 7, 1, 0), 18},
      {u"1 Jul 2050 12:00 Z", utcMs(2050, 7, 1, 12), 18},
      {u"1 Jul 2050 12:00 +0000 trailing", utcMs(2050, 7, 1, 12), 22},
      {u"5 Mar 2024 10:00", -1, 0},
      {u"5 Mar 202 10:00 GMT", -1, 0},
      {u"30 Feb 2024 10:00 GMT", -1, 0},
  };
  for (const auto& c : cases) {
    DiagCapture capture;
    DT value = fromMs(5);
    const char16_t* end = value.ParseRfc822Date(c.text);
    if (c.expected == -1) {
      EXPECT_EQ(end, nullptr) << qdr_test::toUtf8(c.text);
      EXPECT_EQ(value.GetValue(), 5);
      continue;
    }
    ASSERT_NE(end, nullptr) << qdr_test::toUtf8(c.text);
    // The zone ends the match, so in the row with "trailing" the blank and the word after it are
    // not consumed.
    EXPECT_EQ(end - c.text, c.consumed) << qdr_test::toUtf8(c.text);
    EXPECT_EQ(value.GetValue(), c.expected) << qdr_test::toUtf8(c.text);
  }
  // A zone word is read up to its end, so "GMT+1" is unknown as a whole and not GMT with something
  // left over. In the last row the percent signs must reach the trace as they are: text from the
  // input is data and not a format.
  const struct {
    const char16_t* text;
    const char16_t* trace;
  } faults[] = {{u"Tue,5 Mar 2024 10:00:00 GMT", u"no space after weekday in RFC822 time spec"},
                {u"Tue, Mar 2024 10:00:00 GMT", u"day number expected in RFC822 time spec, none found"},
                {u"5 mar 2024 10:00 GMT", u"Invalid RFC 822 month name 'mar'"},
                {u"5 Mar 2024 10:00 J", u"Invalid militaty timezone J"},
                {u"5 Mar 2024 10:00 GMT+1", u"Unknown RFC 822 timezone GMT+1"},
                {u"5 Mar 2024 10:00 GMT%s%n%x", u"Unknown RFC 822 timezone GMT%s%n%x"}};
  for (const auto& f : faults) {
    DiagCapture capture;
    DT value = fromMs(5);
    EXPECT_EQ(value.ParseRfc822Date(f.text), nullptr);
    // An ASSERT, because the next check reads the first trace and there must be one.
    ASSERT_EQ(capture.traceCount(), 1u) << qdr_test::toUtf8(f.text);
    EXPECT_EQ(capture.traces()[0].message, f.trace);
    EXPECT_EQ(value.GetValue(), 5);
  }
  // Fields no date-time has are reported as Set reports them, each with its
  // own message and condition.
  const struct {
    const char16_t* text;
    const char16_t* message;
    const char16_t* condition;
  } refused[] = {{u"5 Mar 2024 24:00 GMT", u"Invalid time in CVxDateTime::Set()",
                  u"!( hour < 24 && second < 62 && minute < 60 && millisec < 1000 )"},
                 {u"5 Mar 2024 23:60 GMT", u"Invalid time in CVxDateTime::Set()",
                  u"!( hour < 24 && second < 62 && minute < 60 && millisec < 1000 )"},
                 {u"5 Mar 2024 10:00:62 GMT", u"Invalid time in CVxDateTime::Set()",
                  u"!( hour < 24 && second < 62 && minute < 60 && millisec < 1000 )"},
                 {u"30 Feb 2024 24:00 GMT", u"Invalid time in CVxDateTime::Set()",
                  u"!( hour < 24 && second < 62 && minute < 60 && millisec < 1000 )"},
                 {u"30 Feb 2024 10:00 GMT", u"Invalid date in CVxDateTime::Set()",
                  u"!( (0 < day) && (day <= GetNumberOfDays(month, year)))"}};
  for (const auto& r : refused) {
    DiagCapture capture;
    DT value = fromMs(5);
    EXPECT_EQ(value.ParseRfc822Date(r.text), nullptr) << qdr_test::toUtf8(r.text);
    ASSERT_EQ(capture.assertionCount(), 1u) << qdr_test::toUtf8(r.text);
    EXPECT_EQ(capture.assertions()[0].message, r.message) << qdr_test::toUtf8(r.text);
    EXPECT_EQ(capture.assertions()[0].condition, r.condition) << qdr_test::toUtf8(r.text);
    EXPECT_EQ(value.GetValue(), 5);
  }
  // The instant does not depend on the local zone's clock changes.
  ZoneScope berlin("Europe/Berlin");
  DT value;
  // Berlin clocks jump from 02:00 to 03:00 on this day. A parser that went through local time
  // could not hold 02:30, but the text gives it at +0000.
  ASSERT_NE(value.ParseRfc822Date(u"31 Mar 2024 02:30 +0000"), nullptr);
  EXPECT_EQ(value.GetValue(), utcMs(2024, 3, 31, 2, 30));
  // 2050 lies past the last second of a signed 32-bit count, and Berlin is two hours ahead in
  // July; neither may show in the value.
  ASSERT_NE(value.ParseRfc822Date(u"15 Jul 2050 12:00 GMT"), nullptr);
  EXPECT_EQ(value.GetValue(), utcMs(2050, 7, 15, 12));
}

// --- the free-text parser -------------------------------------------------------------

struct FreeCase {
  const char* text;
  // The number of characters consumed, or -1 for a refusal.
  int result;
  // Checked after a refusal too, since this parser writes to its target either way.
  const char* expected;
};

class FreeText : public Parsing, public ::testing::WithParamInterface<FreeCase> {};

// The object starts in 1970 and no case expects that year: unlike the member parsers, this one
// starts from today and not from the object's old value.
TEST_P(FreeText, Forms) {
  const FreeCase& c = GetParam();
  DiagCapture capture;
  DT value = fromMs(1);
  EXPECT_EQ(VX_ParseDateTime(c.text, &value), c.result) << c.text;
  EXPECT_EQ(text(value.GetTm()), c.expected) << c.text;
  // Only assertions are counted here; a trace would not fail the case.
  EXPECT_EQ(capture.assertionCount(), 0u) << c.text;
}

// The separator decides the order: "5.3.2021" and "5 3 2021" put the day first, "3/5/2021" the
// month. A second number over 12 turns this round, so "3 25 2021" is 25 March. A month alone takes
// today's day, 10. A lone number is an hour when small, as 23, and a year when large, as 1999,
// which then starts on 1 January. A time without a date goes into the year 9999. "mars" counts as
// March here because its first three letters are a known word.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeText,
    ::testing::Values(
        FreeCase{"march", 5, "2026-03-10 00:00:00.000"}, FreeCase{"march 5", 7, "2026-03-05 00:00:00.000"},
        FreeCase{"march 5, 2021", 13, "2021-03-05 00:00:00.000"},
        FreeCase{"5. march 2021", 13, "2021-03-05 00:00:00.000"},
        FreeCase{"5th march 2021", 14, "2021-03-05 00:00:00.000"}, FreeCase{"5.3.2021", 8, "2021-03-05 00:00:00.000"},
        FreeCase{"2021-03-05", 10, "2021-03-05 00:00:00.000"}, FreeCase{"3/5/2021", 8, "2021-03-05 00:00:00.000"},
        FreeCase{"2021/3/5", 8, "2021-03-05 00:00:00.000"},
        FreeCase{"13/5/2021", -1, "13-05-10 00:00:00.000"},  // what was read stays
        FreeCase{"5 3 2021", 8, "2021-03-05 00:00:00.000"}, FreeCase{"3 25 2021", 9, "2021-03-25 00:00:00.000"},
        FreeCase{"31 12 2021", -1, "2026-06-10 00:00:00.000"}, FreeCase{"5-3", 3, "2026-03-05 00:00:00.000"},
        FreeCase{"3-25", 4, "2026-03-25 00:00:00.000"}, FreeCase{"10:30", 5, "9999-06-10 10:30:00.000"},
        FreeCase{"10:30:15 pm", 11, "9999-06-10 22:30:15.000"}, FreeCase{"12:30 pm", 8, "9999-06-10 12:30:00.000"},
        FreeCase{"12:30 am", 8, "9999-06-10 00:30:00.000"}, FreeCase{"5 pm", 4, "2026-06-10 05:00:00.000"},
        FreeCase{"1999", 4, "1999-01-01 00:00:00.000"}, FreeCase{"23", 2, "2026-06-10 23:00:00.000"},
        FreeCase{"5,", 1, "2026-06-10 05:00:00.000"},
        FreeCase{"5, 2021", 1, "2026-06-10 05:00:00.000"},  // only what was consumed counts
        FreeCase{"monday", -1, "2026-06-10 00:00:00.000"},
        FreeCase{"monday, march 5, 2021", 21, "2021-03-05 00:00:00.000"},
        FreeCase{"March 5", 7, "2026-06-10 05:00:00.000"},  // capital M is no month: hour 5
        FreeCase{"mars 5", 6, "2026-03-05 00:00:00.000"}, FreeCase{"5 march 2021", 12, "2021-03-05 00:00:00.000"},
        FreeCase{"april 5", 7, "2026-04-05 00:00:00.000"}, FreeCase{"5.3.2021 10:30", 14, "2021-03-05 10:30:00.000"},
        FreeCase{"31.2.2021", -1, "2026-06-10 00:00:00.000"}, FreeCase{"", -1, "2026-06-10 00:00:00.000"},
        FreeCase{"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", -1, "1-01-01 00:00:00.000"},
        // Years beyond 16 bits, as SetYear takes them.
        FreeCase{"65536", 5, "65536-01-01 00:00:00.000"}, FreeCase{"5 3 100000", 10, "100000-03-05 00:00:00.000"},
        FreeCase{"march 5, 2147483", 16, "2147483-03-05 00:00:00.000"}),
    [](const ::testing::TestParamInfo<FreeCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(Parsing, FreeTextYearNoValueHoldsIsReported) {
  // The number saturates at INT_MAX: the form is read whole, and only the
  // date it gives is refused, so nothing of it stays.
  for (const char* huge : {"99999999999", "march 5, 99999999999", "5 99999999999", "3/5/99999999999"}) {
    DiagCapture capture;
    DT value = fromMs(1);
    // The result is -1 as for other refusals, but the target holds today at midnight and not a
    // date with some of the fields replaced.
    EXPECT_EQ(VX_ParseDateTime(huge, &value), -1) << huge;
    EXPECT_EQ(text(value.GetTm()), "2026-06-10 00:00:00.000") << huge;
    EXPECT_TRUE(capture.containsMessage(u"date out of range")) << huge;
  }
}

TEST_F(Parsing, FreeTextDoesNotDependOnTodaysDay) {
  // Day 31 is the hard case: April and February do not have it, so setting the month on today's
  // date before the day would pass through a date that does not exist.
  NowScope::set(utcMs(2026, 1, 31, 12));
  DT value;
  EXPECT_EQ(VX_ParseDateTime("april 5", &value), 7);
  EXPECT_EQ(text(value.GetTm()), "2026-04-05 00:00:00.000");
  EXPECT_EQ(VX_ParseDateTime("2021-02-05", &value), 10);
  EXPECT_EQ(text(value.GetTm()), "2021-02-05 00:00:00.000");
  NowScope::set(utcMs(2024, 2, 29, 12));
  // A time alone keeps today's month and day in the year 9999, so 29 February has to move to the
  // 28th.
  EXPECT_EQ(VX_ParseDateTime("10:30", &value), 5);  // 9999 has no 29 February
  EXPECT_EQ(text(value.GetTm()), "9999-02-28 10:30:00.000");
  // A null text and a null target both give -1.
  EXPECT_EQ(VX_ParseDateTime(nullptr, &value), -1);
  EXPECT_EQ(VX_ParseDateTime("5", nullptr), -1);
}

TEST_F(Parsing, FreeTextFromSeveralThreads) {
  // The threads share one built vocabulary.
  std::vector<std::thread> threads;
  // The threads only count mismatches, and the single check runs after all of them are joined.
  std::atomic<int> wrong{0};
  for (int n = 0; n < 4; ++n) {
    // n is copied because the loop changes it while the thread runs. The counter can be shared by
    // reference, since the joins come before it goes out of scope.
    threads.emplace_back([&wrong, n] {
      for (int i = 0; i < 100; ++i) {
        DT value;
        // Days run from 1 to 28, and n shifts them so that the threads read different texts at the
        // same step. The day is checked as well as the length, since another thread's day could
        // have the same length.
        const std::string text = std::to_string(1 + (i + n) % 28) + ". march 2021";
        if (VX_ParseDateTime(text.c_str(), &value) != static_cast<int>(text.size()) ||
            value.GetDay() != 1 + (i + n) % 28)
          ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Follows one trie through its life: words that share a beginning, numbers, a reset, and finally a
// trie with no room left. The order matters, because each step relies on the words added before
// it.
TEST(WordTrie, LookupWalksAsFarAsTheTrieAllows) {
  CVxParser parser;
  ASSERT_EQ(parser.AddWord("mar", 2, 2), VX_OK);
  ASSERT_EQ(parser.AddWord("march", 2, 2), VX_OK);
  ASSERT_EQ(parser.AddWord("1st", 4, 0), VX_OK);
  unsigned length = 0, index = 0;
  // The walk follows m, a, r and finds no s. It stands at the end of a word, so the answer is that
  // word's class with length 3. The index comes back as 3, one more than the 2 given to AddWord.
  EXPECT_EQ(parser.Lookup("mars", &length, &index), 2u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(index, 3u);
  // The c leads on toward "march" and the walk ends inside that word. It does not fall back to
  // "mar": the class is 0, while the length still tells that four letters were followed.
  EXPECT_EQ(parser.Lookup("marco", &length, &index), 0u);
  EXPECT_EQ(length, 4u);
  // A run of digits that is no stored word gives kNumber and the length of the run, with index 0.
  EXPECT_EQ(parser.Lookup("2021x", &length, &index), CVxParser::kNumber);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(parser.Lookup("1st", &length), 4u);  // the trie's word wins over the digit
  EXPECT_EQ(parser.Lookup("12", &length), CVxParser::kNumber);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(parser.Lookup("", &length, &index), 0u);
  EXPECT_EQ(length, 0u);
  // The index of "mar" was 3 after the first call and is 4 now.
  ASSERT_EQ(parser.AddWord("mar", 7, UINT_MAX), VX_OK);  // the stored index steps up
  parser.Lookup("mar", &length, &index);
  EXPECT_EQ(index, 4u);
  ASSERT_EQ(parser.Reset(), VX_OK);
  EXPECT_EQ(parser.Lookup("march", &length, &index), 0u);
  EXPECT_EQ(length, 0u);

  // A full trie refuses the word whole.
  DiagCapture capture;
  // A chain of 998 equal letters leaves room for one more letter. "bb" needs two and is refused,
  // "b" takes the last place and "c" finds none.
  std::string longWord(998, 'a');
  ASSERT_EQ(parser.AddWord(longWord.c_str(), 1, 0), VX_OK);
  EXPECT_EQ(parser.AddWord("bb", 1, 0), VX_E_OUTOFMEMORY);
  // This succeeds only if the refused "bb" gave back or never took its first letter.
  EXPECT_EQ(parser.AddWord("b", 1, 0), VX_OK);
  EXPECT_EQ(parser.AddWord("c", 1, 0), VX_E_OUTOFMEMORY);
  // The walk stops after the stored "b", so the refused word is found as the shorter one.
  EXPECT_EQ(parser.Lookup("bb", &length), 1u);
  EXPECT_EQ(length, 1u);
  // One report for each of the two words that did not fit. The null word comes after this count.
  EXPECT_EQ(capture.assertionCount(), 2u);
  EXPECT_EQ(parser.AddWord(nullptr, 1, 0), VX_E_BADARG);
}

// The slot of a virtual member in the Itanium C++ ABI (GCC and clang): a
// pointer to it holds 1 + the slot's byte offset in the virtual table.
template <typename Member>
std::uintptr_t slotOf(Member member) {
  // Only the first word of the member pointer is copied, which is the part that holds the offset;
  // memcpy is used because a member pointer cannot be cast to an integer. With 8-byte pointers
  // slot 2 is stored as 17, and (17 - 1) / 8 gives 2.
  std::uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  return (raw - 1) / sizeof(void*);
}

// Modules built against the trie call it through its virtual table: Lookup,
// Reset, AddWord, then the destructor (the two slots that are left).
TEST(WordTrie, VirtualSlotsInTheirOrder) {
  // Slots follow the order of declaration, so a virtual member inserted ahead of these, or a swap
  // among them, changes the numbers and makes modules already built call the wrong function.
  EXPECT_EQ(slotOf(&CVxParser::Lookup), 0u);
  EXPECT_EQ(slotOf(&CVxParser::Reset), 1u);
  EXPECT_EQ(slotOf(&CVxParser::AddWord), 2u);
}

// --- time spans -------------------------------------------------------------------------

TEST(TimeSpanFormat, TotalsNotRemainders) {
  // Each code gives the whole span in its own unit: 90 minutes are one full hour and also 90
  // minutes, hence "01:90", and 20 days are two full weeks and also 20 days. Units that are not
  // full are dropped, so 90 minutes are 0 days. "%l" pads to three digits and works in 32 bits:
  // 3,000,000,000 less 4,294,967,296 is -1,294,967,296.
  const struct {
    __int64 ms;
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {{90 * 60'000, u"%H:%M", u"01:90"},
               {90 * 60'000, u"%M", u"90"},
               {90 * 60'000, u"%D", u"0"},
               {1500, u"%S.%l", u"01.1500"},
               {0, u"100%%", u"100%"},
               {0, u"", u""},
               {-90 * 60'000, u"%M", u"-90"},
               {20LL * 86'400'000, u"%E %D", u"2 20"},
               {3'000'000'000LL, u"%l", u"-1294967296"},
               {5, u"%l ms", u"005 ms"}};
  for (const auto& c : cases) EXPECT_EQ(CVxTimeSpan(c.ms).Format(c.format), c.expected) << c.ms;
  DiagCapture capture;
  // An unknown code is reported and its letter written without the percent sign.
  EXPECT_EQ(CVxTimeSpan(int64_t{0}).Format(u"%x"), u"x");
  // A percent sign at the end is dropped and what came before it stays: 61 seconds are one full
  // minute, so "01:".
  EXPECT_EQ(CVxTimeSpan(int64_t{61'000}).Format(u"%M:%"), u"01:");
  EXPECT_EQ(CVxTimeSpan(int64_t{0}).Format(u"%"), u"");
  EXPECT_EQ(CVxTimeSpan(int64_t{0}).Format(nullptr), u"");
  // One assertion for each of the four calls above, the null format included.
  EXPECT_EQ(capture.assertionCount(), 4u);
  EXPECT_TRUE(capture.containsMessage(u"invalid format character"));
  EXPECT_TRUE(capture.containsMessage(u"NULL format in CVxTimeSpan::Format"));
}

}  // namespace
