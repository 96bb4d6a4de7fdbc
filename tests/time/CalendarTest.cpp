// CalendarTest.cpp - leap years and month lengths, week numbers, navigation,
// the daylight-saving country, its tables and IsDST, and the free steps.
#include "TimeTestSupport.h"

#include "DiagCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

using qdr_test::DiagCapture;
using qdr_test::fromMs;
using qdr_test::NowScope;
using qdr_test::utcMs;
using qdr_test::ZoneScope;
using DT = CVxDateTime;

namespace {

// gtest builds a new fixture for each test, so the zone is in place before the test body runs.
// Local midnight in Berlin is 23:00 UTC of the day before in winter, which explains the 23 in
// expected values.
class BerlinCalendar : public ::testing::Test {
 protected:
  ZoneScope zone_{"Europe/Berlin"};
};

// Century years tell the calendars apart: 1900 divides by 100 but not by 400, so it is leap by the
// Julian rule alone. The years -4 and -100 check that the rule holds below zero.
TEST(Calendar, LeapYearsAndLengths) {
  const struct {
    int year;
    DT::Calendar cal;
    bool leap;
  } leaps[] = {{1900, DT::Gregorian, false}, {1900, DT::Julian, true},     {2000, DT::Gregorian, true},
               {-4, DT::Gregorian, true},    {-100, DT::Gregorian, false}, {2023, DT::Julian, false}};
  for (const auto& c : leaps) EXPECT_EQ(DT::IsLeapYear(c.year, c.cal), c.leap) << c.year << " " << c.cal;
  EXPECT_EQ(DT::GetNumberOfDays(1900, DT::Julian), 365);
  EXPECT_EQ(DT::GetNumberOfDays(2024), 366);
  EXPECT_EQ(DT::GetNumberOfDays(DT::February, 2024), 29);
  EXPECT_EQ(DT::GetNumberOfDays(DT::February, 2100), 28);
  EXPECT_EQ(DT::GetNumOfDaysInMonth(2023, DT::December), 31);
  EXPECT_EQ(DT::GetNumOfDaysInMonth(INT_MAX, DT::April), 30);

  // Out of range: reported, 0, never a read past the tables.
  DiagCapture capture;
  for (int month : {12, 13, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(DT::GetNumOfDaysInMonth(2024, month), 0) << month;
    EXPECT_EQ(DT::GetNumberOfDays(static_cast<DT::Month>(month), 2024), 0) << month;
  }
  EXPECT_EQ(capture.assertionCount(), 10u);
  EXPECT_TRUE(capture.containsMessage(u"invalid month"));
  capture.clear();
  EXPECT_FALSE(DT::IsLeapYear(2024, static_cast<DT::Calendar>(2)));
  EXPECT_EQ(DT::GetNumberOfDays(2024, static_cast<DT::Calendar>(7)), 0);
  EXPECT_EQ(DT::GetCurrentYear(DT::Julian), DT::kCurrentYear);
  EXPECT_EQ(DT::GetCurrentMonth(DT::Julian), DT::Inv_Month);
  EXPECT_TRUE(capture.containsMessage(u"unknown calendar"));
  EXPECT_TRUE(capture.containsMessage(u"unsupported calendar"));
  // Counted since clear(): the four calls above with a calendar they refuse.
  EXPECT_EQ(capture.assertionCount(), 4u);
}

// Without a year, or with kCurrentYear, the year comes from the clock that NowScope fixes. 2100
// divides by 4 and is still no leap year; moving the clock to 2024 must change the answer, so an
// earlier year may not be kept.
TEST_F(BerlinCalendar, CurrentYearMarker) {
  NowScope now(utcMs(2100, 6, 1));
  EXPECT_FALSE(DT::IsLeapYear());
  EXPECT_EQ(DT::GetNumberOfDays(DT::kCurrentYear), 365);
  EXPECT_EQ(DT::GetNumberOfDays(DT::February), 28);
  NowScope::set(utcMs(2024, 6, 1));
  EXPECT_TRUE(DT::IsLeapYear());
  EXPECT_EQ(DT::GetCurrentMonth(), DT::June);
}

TEST_F(BerlinCalendar, WeekNumbers) {
  // Days before week 1 are week 0, and late December stays in its own year. 2020 begins on a
  // Wednesday and its short first week is already week 1; 2021 begins on a Friday, so Monday 4
  // January opens week 1. For 15 June 2050, day 166, week 1 starts on 3 January: (166 - 3) / 7 =
  // 23, plus 1 gives 24.
  const struct {
    int y, m, d;
    DT::WeekFlags flags;
    int week;
  } cases[] = {
      {2020, 1, 1, DT::Monday_First, 1}, {2020, 12, 31, DT::Monday_First, 53}, {2021, 1, 1, DT::Monday_First, 0},
      {2021, 1, 4, DT::Monday_First, 1}, {2021, 1, 3, DT::Sunday_First, 1},    {2021, 1, 2, DT::Sunday_First, 0},
      {2024, 1, 1, DT::Monday_First, 1}, {2024, 12, 30, DT::Monday_First, 53}, {2050, 6, 15, DT::Monday_First, 24},
      {1900, 1, 1, DT::Monday_First, 1},
  };
  for (const auto& c : cases) {
    const DT t(static_cast<unsigned short>(c.d), static_cast<DT::Month>(c.m - 1), c.y, 12);
    EXPECT_EQ(t.GetWeekOfYear(c.flags), c.week) << c.y << "-" << c.m << "-" << c.d;
  }
  // The default follows the country: Sunday first only for the US rules.
  const DT sunday(3, DT::January, 2021, 12);
  EXPECT_EQ(sunday.GetWeekOfYear(DT::Default_First), 0);
  DT::SetCountry(DT::Country_USA);
  EXPECT_EQ(sunday.GetWeekOfYear(DT::Default_First), 1);
  // The country is shared state. Country_Unknown makes the next reader guess it again, so the US
  // rule does not reach later tests.
  DT::SetCountry(DT::Country_Unknown);

  // In a month the days before the first Monday are week 1 even when they are few: Friday 1 March
  // is in week 1, and Monday the 4th starts week 2.
  EXPECT_EQ(DT(1, DT::March, 2024, 12).GetWeekOfMonth(), 1);
  EXPECT_EQ(DT(4, DT::March, 2024, 12).GetWeekOfMonth(), 2);
  EXPECT_EQ(DT(31, DT::March, 2024, 12).GetWeekOfMonth(), 5);
}

TEST_F(BerlinCalendar, NthWeekDayOfAMonth) {
  // The results below are exact midnights, so the 777 ms of the start value must not be carried
  // over.
  DT t = fromMs(777);
  ASSERT_TRUE(t.SetToWeekDay(DT::Sunday, -1, DT::March, 2024));
  EXPECT_EQ(t.GetValue(), utcMs(2024, 3, 30, 23));  // local midnight, before the change
  ASSERT_TRUE(t.SetToWeekDay(DT::Friday, 2, DT::February, 2024));
  EXPECT_EQ(t.GetValue(), utcMs(2024, 2, 8, 23));
  ASSERT_TRUE(t.SetToLastWeekDay(DT::Wednesday, DT::May, 2050));
  // One hour is taken off although it is May: in 2050 local midnight is reckoned with the zone's
  // standard offset.
  EXPECT_EQ(t.GetValue(), utcMs(2050, 5, 25) - 3'600'000);
  EXPECT_EQ(DT().GetLastWeekDay(DT::Thursday, DT::February, 2024).GetValue(), utcMs(2024, 2, 28, 23));

  const __int64 kept = t.GetValue();
  DiagCapture capture;
  const struct {
    DT::WeekDay wd;
    int n;
    int month;
    int year;
  } refused[] = {{DT::Monday, 5, DT::February, 2023},
                 {DT::Sunday, 0, DT::March, 2024},
                 {DT::Sunday, INT_MIN, DT::March, 2024},
                 {DT::Sunday, INT_MAX, DT::March, 2024},
                 {DT::Sunday, 53, DT::March, 2024},  // 52 weeks on: March of the next year
                 {DT::Inv_WeekDay, 1, DT::March, 2024},
                 {static_cast<DT::WeekDay>(-3), 1, DT::March, 2024},
                 {DT::Monday, 1, 13, 2024}};
  // February 2023 has four Mondays, so a fifth is refused. The 53rd Sunday counted from 3 March
  // 2024 is 2 March 2025, the right month in the wrong year, which a check of the month alone
  // would accept. A refused call leaves the old value in place.
  for (const auto& c : refused) {
    EXPECT_FALSE(t.SetToWeekDay(c.wd, c.n, static_cast<DT::Month>(c.month), c.year)) << c.n;
    EXPECT_EQ(t.GetValue(), kept);
  }
  EXPECT_TRUE(capture.containsMessage(u"invalid weekday"));
  EXPECT_FALSE(t.GetWeekDay(DT::Monday, 5, DT::February, 2023).IsValid());
}

TEST_F(BerlinCalendar, DayNavigation) {
  const DT wednesday(10, DT::April, 2024, 15, 30);
  EXPECT_EQ(wednesday.GetNextWeekDay(DT::Friday).GetValue(), DT(12, DT::April, 2024, 15, 30).GetValue());
  EXPECT_EQ(wednesday.GetNextWeekDay(DT::Monday).GetValue(), DT(15, DT::April, 2024, 15, 30).GetValue());
  // A date that already has the wanted weekday is its own next one; there is no jump of a week.
  EXPECT_EQ(wednesday.GetNextWeekDay(DT::Wednesday).GetValue(), wednesday.GetValue());
  EXPECT_EQ(wednesday.GetPrevWeekDay(DT::Thursday).GetValue(), DT(4, DT::April, 2024, 15, 30).GetValue());
  // The same week means Sunday the 7th to Saturday the 13th, although week numbers in Berlin start
  // on Monday.
  EXPECT_EQ(wednesday.GetWeekDayInSameWeek(DT::Sunday).GetValue(), DT(7, DT::April, 2024, 15, 30).GetValue());
  EXPECT_EQ(wednesday.GetWeekDayInSameWeek(DT::Saturday).GetValue(), DT(13, DT::April, 2024, 15, 30).GetValue());
  // Exactly 24 hours a day: across the change the local hour moves.
  const DT saturday(30, DT::March, 2024, 12);
  EXPECT_EQ(saturday.GetNextWeekDay(DT::Sunday).GetHour(), 13);

  // Year days count from 1 and the result is at midnight, so the 15:30 is dropped. Day 60 is 31 +
  // 29, the leap day, in 2024, but 1 March in 2023.
  EXPECT_EQ(wednesday.GetYearDay(31).GetValue(), DT(31, DT::January, 2024).GetValue());
  EXPECT_EQ(wednesday.GetYearDay(60).GetValue(), DT(29, DT::February, 2024).GetValue());
  EXPECT_EQ(wednesday.GetYearDay(366).GetValue(), DT(31, DT::December, 2024).GetValue());
  const DT common(10, DT::April, 2023);
  EXPECT_EQ(common.GetYearDay(60).GetValue(), DT(1, DT::March, 2023).GetValue());
  EXPECT_EQ(common.GetYearDay(365).GetValue(), DT(31, DT::December, 2023).GetValue());
  EXPECT_EQ(common.GetLastMonthDay().GetValue(), DT(30, DT::April, 2023).GetValue());
  EXPECT_EQ(common.GetLastMonthDay(DT::February, 2024).GetValue(), DT(29, DT::February, 2024).GetValue());

  DT week = wednesday;
  // Weeks count from 0 here, and week 0 holds 1 January, a Monday in 2024. Week 10 is 70 days
  // later, 11 March; week 60 would lie past the end of the year.
  EXPECT_TRUE(week.SetToTheWeek(0, DT::Thursday));
  EXPECT_EQ(week.GetValue(), DT(4, DT::January, 2024).GetValue());
  EXPECT_TRUE(week.SetToTheWeek(10, DT::Monday));
  EXPECT_EQ(week.GetValue(), DT(11, DT::March, 2024).GetValue());
  EXPECT_FALSE(wednesday.GetWeek(60).IsValid());

  DiagCapture capture;
  DT kept = common;
  kept.SetToYearDay(366);
  kept.SetToYearDay(0);
  kept.SetToNextWeekDay(DT::Inv_WeekDay);
  kept.SetToPrevWeekDay(static_cast<DT::WeekDay>(99));
  kept.SetToWeekDayInSameWeek(DT::Inv_WeekDay);
  EXPECT_EQ(kept.GetValue(), common.GetValue());
  EXPECT_TRUE(capture.containsMessage(u"invalid year day"));
  EXPECT_TRUE(capture.containsMessage(u"invalid weekday"));
  DT invalid;
  invalid.SetToNextWeekDay(DT::Monday);
  invalid.SetToLastMonthDay();
  EXPECT_FALSE(invalid.IsValid());
  // Five refused steps on a valid date and two calls on an invalid one.
  EXPECT_EQ(capture.assertionCount(), 7u);
}

struct ZoneCountry {
  const char* zone;
  DT::Country country;
};

class CountryGuess : public ::testing::TestWithParam<ZoneCountry> {};

// The guess has to be stored in ms_country as well as returned, since that is the value all
// threads share.
TEST_P(CountryGuess, FromTheZoneAbbreviation) {
  ZoneScope zone(GetParam().zone);
  EXPECT_EQ(DT::GetCountry(), GetParam().country);
  EXPECT_EQ(DT::ms_country.load(), GetParam().country);
}

// Tokyo fits none of the European countries and ends at the USA, the same guess that UTC gets in
// IsDSTBothPaths.
INSTANTIATE_TEST_SUITE_P(Zones, CountryGuess,
                         ::testing::Values(ZoneCountry{"Europe/Berlin", DT::Country_CentralEurope},
                                           ZoneCountry{"Europe/Lisbon", DT::Country_WET},
                                           ZoneCountry{"Europe/Moscow", DT::Country_Russia},
                                           ZoneCountry{"America/New_York", DT::Country_USA},
                                           ZoneCountry{"Asia/Tokyo", DT::Country_USA}));

TEST(DaylightSaving, ApplicabilityTables) {
  // The years sit on both sides of a change: 1917 and 1918 for the USA, 1950 and 1951 for Central
  // Europe. The USA also has a gap, true in 1944 and false in 1965. INT_MAX checks that Russia's
  // range has no upper end.
  const struct {
    int year;
    DT::Country country;
    bool applies;
  } cases[] = {
      {1930, DT::Country_WET, false},          {1944, DT::Country_USA, true}, {1950, DT::Country_CentralEurope, false},
      {1951, DT::Country_CentralEurope, true}, {1918, DT::Country_USA, true}, {1917, DT::Country_USA, false},
      {1965, DT::Country_USA, false},          {1966, DT::Country_WET, true}, {INT_MAX, DT::Country_Russia, true}};
  for (const auto& c : cases) EXPECT_EQ(DT::IsDSTApplicable(c.year, c.country), c.applies) << c.year;
  EXPECT_FALSE(DT::GetBeginDST(1930, DT::Country_WET).IsValid());
  EXPECT_TRUE(DT::IsWestEuropeanCountry(DT::Country_WestEurope2));
  EXPECT_FALSE(DT::IsWestEuropeanCountry(DT::Country_Russia));
}

TEST_F(BerlinCalendar, EuropeanChangeInstants) {
  // Both instants are 01:00 UTC on the last Sunday of the month, 31 March and 27 October 2024.
  EXPECT_EQ(DT::GetBeginDST(2024).GetValue(), 1'711'846'800'000);
  EXPECT_EQ(DT::GetEndDST(2024).GetValue(), 1'729'990'800'000);
  // The same rule outside the standard range, where no runtime helps.
  EXPECT_EQ(DT::GetBeginDST(2050).GetValue(), utcMs(2050, 3, 27, 1));
  EXPECT_EQ(DT::GetEndDST(2050).GetValue(), utcMs(2050, 10, 30, 1));
  EXPECT_FALSE(DT::GetBeginDST(INT_MAX).IsValid());
}

TEST(DaylightSaving, UnitedStatesTable) {
  ZoneScope zone("America/New_York");
  // New York's standard time is five hours behind UTC, so utcMs of a wall-clock time plus kEst
  // gives the instant.
  constexpr __int64 kEst = 5 * 3'600'000;
  EXPECT_EQ(DT::GetBeginDST(1974, DT::Country_USA).GetValue(), utcMs(1974, 1, 6) + kEst);
  EXPECT_EQ(DT::GetEndDST(1945, DT::Country_USA).GetValue(), utcMs(1945, 9, 30) + kEst);
  // The rule differs between these two years: the first Sunday of April in 1990, the last one in
  // 1980.
  EXPECT_EQ(DT::GetBeginDST(1990, DT::Country_USA).GetValue(), utcMs(1990, 4, 1, 2) + kEst);
  EXPECT_EQ(DT::GetBeginDST(1980, DT::Country_USA).GetValue(), utcMs(1980, 4, 27, 2) + kEst);
  // Midnight of a summer day plus two hours.
  EXPECT_EQ(DT::GetEndDST(1990, DT::Country_USA).GetValue(), utcMs(1990, 10, 28, 2) + kEst - 3'600'000);
  EXPECT_EQ(DT::GetBeginDST(1942, DT::Country_USA).GetValue(), utcMs(1942, 2, 2) + kEst);
  // A country outside the tables: fixed days.
  EXPECT_EQ(DT::GetBeginDST(2060, static_cast<DT::Country>(9)).GetValue(), utcMs(2060, 3, 30) + kEst);
  EXPECT_EQ(DT::GetEndDST(2060, static_cast<DT::Country>(9)).GetValue(), utcMs(2060, 10, 26) + kEst);
}

// The path depends on the date: 2024 goes by the zone itself, 2050 by the country's table. UTC
// shows them apart, with 0 for July 2024 and 1 for July 2050. A result of -1 means no answer, as
// for 1940 or an invalid date.
TEST_F(BerlinCalendar, IsDSTBothPaths) {
  EXPECT_EQ(DT(1, DT::July, 2024, 12).IsDST(), 1);
  EXPECT_EQ(DT(1, DT::January, 2024, 12).IsDST(), 0);
  EXPECT_EQ(fromMs(utcMs(2050, 7, 1)).IsDST(), 1);
  EXPECT_EQ(fromMs(utcMs(2050, 1, 1)).IsDST(), 0);
  EXPECT_EQ(fromMs(utcMs(2050, 10, 30, 1)).IsDST(), 1);  // both ends count
  EXPECT_EQ(fromMs(utcMs(1940, 7, 1)).IsDST(), -1);
  {
    // Outside the standard range the guessed country's table rules, also
    // for a zone without summer time: "UTC" is guessed as the US.
    ZoneScope utc("UTC");
    EXPECT_EQ(fromMs(utcMs(2024, 7, 1)).IsDST(), 0);
    EXPECT_EQ(fromMs(utcMs(2050, 7, 1)).IsDST(), 1);
    EXPECT_EQ(fromMs(utcMs(2050, 1, 1)).IsDST(), 0);
  }
  DiagCapture capture;
  EXPECT_EQ(DT(1, DT::July, 2024).IsDST(DT::Country_CentralEurope), -1);
  EXPECT_EQ(DT().IsDST(), -1);
  EXPECT_TRUE(capture.containsMessage(u"country support not implemented"));
  EXPECT_EQ(capture.assertionCount(), 2u);
}

// The country is shared by every thread without a lock: one thread sets it
// (and makes the next reader guess again) while others read it through IsDST
// outside the standard range and the default week rule. Run under
// ThreadSanitizer, which reports a plain variable here.
TEST_F(BerlinCalendar, CountrySetWhileOtherThreadsReadIt) {
  const DT summer = fromMs(utcMs(2050, 7, 1));
  const DT winter = fromMs(utcMs(2050, 1, 1));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      // Readers only count mismatches, which are checked after the join. The loop has its own
      // bound, so they end even if the writer is slow.
      for (int i = 0; i < 300 && !stop.load(); ++i) {
        // Every country the writer stores, and the guess, rule Berlin alike.
        if (summer.IsDST() != 1 || winter.IsDST() != 0) wrong.fetch_add(1);
        // 1 July 2050 is day 182. Weeks from Monday 3 January give (182 - 3) / 7 = 25, weeks from
        // Sunday the 2nd (182 - 2) / 7 = 25, plus 1 each, so either week rule yields 26.
        if (summer.GetWeekOfYear(DT::Default_First) != 26) wrong.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    // Country_Unknown on odd rounds makes the GetCountry call below guess and store the country
    // again, so both kinds of write run against the readers. The last round, 299, is odd, so the
    // final check sees a guess.
    DT::SetCountry(i % 2 ? DT::Country_Unknown : DT::Country_CentralEurope);
    DT::GetCountry();
  }
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(DT::GetCountry(), DT::Country_CentralEurope);
}

// The steps do not wrap: going past either end of the enum gives the invalid marker, from December
// to Inv_Month and from Sunday back to Inv_WeekDay, because the week starts at Sunday.
TEST(Calendar, FreeSteps) {
  DT::Month m = DT::November;
  vxNextMonth(m);
  EXPECT_EQ(m, DT::December);
  vxNextMonth(m);
  EXPECT_EQ(m, DT::Inv_Month);
  m = DT::January;
  vxPrevMonth(m);
  EXPECT_EQ(m, DT::Inv_Month);
  DT::WeekDay w = DT::Sunday;
  vxPrevWDay(w);
  EXPECT_EQ(w, DT::Inv_WeekDay);
  w = DT::Saturday;
  vxNextWDay(w);
  EXPECT_EQ(w, DT::Inv_WeekDay);
  w = DT::Monday;
  vxPrevWDay(w);
  EXPECT_EQ(w, DT::Sunday);

  DiagCapture capture;
  m = DT::Inv_Month;
  vxNextMonth(m);
  vxPrevMonth(m);
  EXPECT_EQ(m, DT::Inv_Month);
  DT::Month negative = static_cast<DT::Month>(-1);
  vxNextMonth(negative);
  // A value outside the enum is left as it is, not turned into Inv_Month.
  EXPECT_EQ(negative, -1);
  w = DT::Inv_WeekDay;
  vxNextWDay(w);
  vxPrevWDay(w);
  EXPECT_EQ(w, DT::Inv_WeekDay);
  // Five steps from an invalid value give five reports; the steps further up ran before the
  // capture began.
  EXPECT_EQ(capture.assertionCount(), 5u);
  EXPECT_TRUE(capture.containsMessage(u"invalid week day"));
}

}  // namespace
