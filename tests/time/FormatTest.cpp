// FormatTest.cpp - date-time text: the ISO forms, the runtime's and the
// library's own formatting paths, names, and the platform locale's forms.
#include "TimeTestSupport.h"

#include "DiagCapture.h"
#include "w32_system/VxLocaleTime.h"

#include <gtest/gtest.h>

#include <string>

using qdr_test::DiagCapture;
using qdr_test::fromMs;
using qdr_test::utcMs;
using qdr_test::ZoneScope;
using DT = CVxDateTime;

namespace {

// Formatting in UTC keeps the expected texts independent of the zone of the machine.
const DT::TimeZone kGmt(DT::GMT0);

std::string utf8(const CVxStringW& text) { return qdr_test::toUtf8(text.GetStdString()); }

class BerlinFormat : public ::testing::Test {
 protected:
  ZoneScope zone_{"Europe/Berlin"};
};

TEST(Format, IsoFormsAndMilliseconds) {
  EXPECT_EQ(fromMs(0).FormatISODateTime(kGmt), u"1970-01-01T00:00:00");
  EXPECT_EQ(fromMs(utcMs(2024, 2, 29, 13, 5, 9)).FormatISODate(kGmt), u"2024-02-29");
  EXPECT_EQ(fromMs(utcMs(2024, 2, 29, 13, 5, 9)).FormatISOTime(kGmt), u"13:05:09");
  // The specifier %l gives the milliseconds, padded to three digits.
  EXPECT_EQ(fromMs(1000).Format(u"%H:%M:%S.%l", kGmt), u"00:00:01.000");
  EXPECT_EQ(fromMs(utcMs(2024, 2, 29, 13, 5, 9, 42)).Format(u"%S.%l", kGmt), u"09.042");
  // The own path reaches any year the count holds.
  EXPECT_EQ(fromMs(utcMs(-4713, 11, 24)).FormatISODateTime(kGmt), u"-4713-11-24T00:00:00");
  EXPECT_EQ(fromMs(utcMs(12345, 6, 7, 8, 9, 10)).FormatISODateTime(kGmt), u"12345-06-07T08:09:10");
  EXPECT_EQ(fromMs(utcMs(2100, 1, 2)).Format(u"", kGmt), u"");
}

// One row pairs a format with the whole text expected for the fixed date used in OwnPath.
struct OwnCase {
  const char16_t* format;
  const char16_t* expected;
};

class OwnPath : public ::testing::TestWithParam<OwnCase> {};

// 1 February 2100 (a Monday), 00:07:08.009 UTC, outside the standard range.
TEST_P(OwnPath, Specifiers) {
  const DT value = fromMs(utcMs(2100, 2, 1, 0, 7, 8, 9));
  EXPECT_EQ(value.Format(GetParam().format, kGmt), GetParam().expected) << utf8(GetParam().format);
}

// A flag and a width may stand before the letter: spaces fill by default, a zero asks for zeros, a
// minus aligns to the left and a plus shows the sign. Numbers without them have the fixed width of
// their field, so even the week day is 01. Midnight is hour 12 on the 12-hour clock, and 1
// February is day 31 + 1 = 032.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnPath,
    ::testing::Values(OwnCase{u"%3d|%-d|%+d|%05d", u"  1|1|+1|00001"}, OwnCase{u"%d %m %y %Y", u"01 02 00 2100"},
                      OwnCase{u"%I %H %M %S %l", u"12 00 07 08 009"}, OwnCase{u"%j %w %U %W", u"032 01 05 05"},
                      OwnCase{u"%a %A %b %B %p", u"Mon Monday Feb February AM"},
                      OwnCase{u"%x|%c", u"02/01/00|Mon Feb  1 00:07:08 2100"}, OwnCase{u"100%% %X", u"100% 00:07:08"},
                      OwnCase{u"%-3d|%10Y", u"1  |      2100"},
                      OwnCase{u"\u00e9t\u00e9 \U0001F600 %Y\u5e74", u"\u00e9t\u00e9 \U0001F600 2100\u5e74"}),
    [](const ::testing::TestParamInfo<OwnCase>& info) { return "case" + std::to_string(info.index); });

TEST(Format, OwnPathHoursWeekDaysAndYears) {
  EXPECT_EQ(fromMs(utcMs(2100, 2, 4, 13, 30)).Format(u"%I %p %w", kGmt), u"01 PM 04");  // a Thursday
  EXPECT_EQ(fromMs(utcMs(2100, 2, 4, 12, 30)).Format(u"%I", kGmt), u"12");
  // The real year reaches the runtime's %c and %x: no substitute year.
  EXPECT_EQ(fromMs(utcMs(2108, 8, 31)).Format(u"%x", kGmt), u"08/31/08");
  EXPECT_EQ(fromMs(utcMs(2108, 8, 31)).Format(u"%c", kGmt), u"Fri Aug 31 00:00:00 2108");
  EXPECT_EQ(fromMs(utcMs(1492, 10, 12)).Format(u"%x %j", kGmt), u"10/12/92 286");
  // The sign counts towards the four places of the year, so -50 is filled up to -050.
  EXPECT_EQ(fromMs(utcMs(-50, 3, 1)).Format(u"%y|%Y", kGmt), u"-50|-050");
}

TEST(Format, OwnPathFaultsAreReported) {
  const DT value = fromMs(utcMs(2100, 2, 1));
  DiagCapture capture;
  // An unknown letter loses its percent sign but stays in the text, and the fault is reported.
  EXPECT_EQ(value.Format(u"a%qb", kGmt), u"aqb");
  EXPECT_TRUE(capture.containsMessage(u"unknown format specificator"));
  EXPECT_EQ(value.Format(u"%d%", kGmt), u"01%");
  // A format that ends after the width loses the digits and keeps the percent sign.
  EXPECT_EQ(value.Format(u"%d%12", kGmt), u"01%");
  EXPECT_TRUE(capture.containsMessage(u"missing format at the end of string"));
  // A huge width is capped.
  EXPECT_EQ(value.Format(u"%999999999d", kGmt), std::u16string(63, u' ') + u"1");
  // With a minus the padding goes to the right, and the zero after it is not used for filling.
  EXPECT_EQ(value.Format(u"%-0999999999d|", kGmt), u"1" + std::u16string(63, u' ') + u"|");
  EXPECT_EQ(capture.assertionCount(), 3u);
  EXPECT_EQ(value.Format(nullptr, kGmt), u"");
  EXPECT_TRUE(capture.containsMessage(u"NULL format in CVxDateTime::Format"));
}

TEST_F(BerlinFormat, RuntimePathLocalAndFixedZones) {
  const DT summer = fromMs(utcMs(2024, 7, 1, 10, 0, 5));
  EXPECT_EQ(summer.Format(u"%Y-%m-%d %H:%M:%S %Z"), u"2024-07-01 12:00:05 CEST");
  // GMT2 is not the local standard offset, so it is a fixed zone: the hour is the same as in local
  // summer time, but the name is GMT.
  EXPECT_EQ(summer.Format(u"%H %Z", DT::TimeZone(DT::GMT2)), u"12 GMT");
  EXPECT_EQ(summer.FormatTime(), u"12:00:05");
  // The own path names the standard zone.
  EXPECT_EQ(summer.Format(u"%H %Z %l"), u"12 CET 000");
  // Runtime specifiers the own path does not have.
  EXPECT_EQ(summer.Format(u"%e|%u|%G"), u" 1|1|2024");
  // Text beyond ASCII and beyond the 16-bit plane passes the runtime whole.
  EXPECT_EQ(summer.Format(u"\u00e9t\u00e9 \U0001F600 %Y\u5e74"), u"\u00e9t\u00e9 \U0001F600 2024\u5e74");
}

// Formats longer than the fast path's buffer, of every mix of wide and narrow
// fields, give the runtime's whole text (under ASan a write past the buffer
// fails here).
TEST(Format, RuntimePathLongFormats) {
  const DT value = fromMs(utcMs(2024, 3, 5, 6, 7, 8));
  struct Piece {
    const char16_t* format;
    const char16_t* text;
  };
  // The pieces differ in how the text grows against the format: %Y doubles, %j gains a character,
  // %d and x keep their length, and %% shrinks.
  const Piece pieces[] = {{u"%Y", u"2024"}, {u"%j", u"065"}, {u"%d", u"05"}, {u"x", u"x"}, {u"%%", u"%"}};
  for (const Piece& lead : pieces) {
    for (const Piece& body : pieces) {
      // The counts lie on and around powers of two, and some bring the text to such a length: 64
      // years give 256 characters, as do 85 day numbers after a single x.
      for (int count : {1, 63, 64, 65, 85, 128, 129, 300, 1000}) {
        std::u16string format = lead.format, expected = lead.text;
        for (int i = 0; i < count; ++i) {
          format += body.format;
          expected += body.text;
        }
        ASSERT_EQ(value.Format(format.c_str(), kGmt), expected) << utf8(format.c_str());
      }
    }
  }
}

TEST(Format, Names) {
  const char16_t* months[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                              u"July",    u"August",   u"September", u"October", u"November", u"December"};
  // Months are numbered from 0, so the index of the array is also the month.
  for (int m = 0; m < 12; ++m) EXPECT_EQ(DT::GetMonthName(static_cast<DT::Month>(m)), months[m]);
  EXPECT_EQ(DT::GetMonthName(DT::September, DT::Name_Abbr), u"Sep");
  EXPECT_EQ(DT::GetWeekDayName(DT::Sunday), u"Sunday");
  EXPECT_EQ(DT::GetWeekDayName(DT::Saturday, DT::Name_Abbr), u"Sat");
  CVxStringW am, pm;
  DT::GetAmPmStrings(&am, &pm);
  EXPECT_EQ(am, u"AM");
  EXPECT_EQ(pm, u"PM");
  // Either output may be null when the caller does not want it.
  DT::GetAmPmStrings(nullptr, nullptr);
  DiagCapture capture;
  EXPECT_EQ(DT::GetMonthName(DT::Inv_Month), u"");
  // Values outside the names, below as well as above, give an empty text and one report each, four
  // in all.
  EXPECT_EQ(DT::GetMonthName(static_cast<DT::Month>(-1)), u"");
  EXPECT_EQ(DT::GetWeekDayName(DT::Inv_WeekDay), u"");
  EXPECT_EQ(DT::GetWeekDayName(static_cast<DT::WeekDay>(1000)), u"");
  EXPECT_EQ(capture.assertionCount(), 4u);
  EXPECT_TRUE(capture.containsMessage(u"invalid weekday"));
}

class LocaleForms : public ::testing::Test {
 protected:
  void SetUp() override { VX_SetLocaleName(u"de_DE"); }
  // The locale is set for the whole process, so it is reset here before another test formats a
  // date.
  void TearDown() override { VX_SetLocaleName(nullptr); }
  ZoneScope zone_{"Europe/Berlin"};
};

TEST_F(LocaleForms, DateAndDateTime) {
  EXPECT_EQ(DT(5, DT::March, 2024, 14, 7, 9).FormatDate(), u"05.03.24");
  EXPECT_EQ(DT(5, DT::March, 2024, 14, 7, 9).FormatDateTime(), u"05.03.24  14:07:09");
  // At midnight to the second the time is left out; the 500 ms do not count as a time of day.
  EXPECT_EQ(DT(5, DT::March, 2024, 0, 0, 0, 500).FormatDateTime(), u"05.03.24");
  // For 1 January 9999 the date is left out instead, and the time stands alone.
  EXPECT_EQ(DT(1, DT::January, 9999, 10, 30).FormatDateTime(), u"10:30:00");
  EXPECT_EQ(DT(6, DT::July, 2050, 8, 1, 2).FormatDateTime(), u"06.07.50  08:01:02");
  // Years the platform's record cannot carry take the locale's pattern.
  EXPECT_EQ(DT(6, DT::July, -20).FormatDate(), u"06.07.-20");
  // The two-digit year is 70000 modulo 100, which is 00.
  EXPECT_EQ(DT(6, DT::July, 70000, 8, 1, 2).FormatDateTime(), u"06.07.00  08:01:02");
  DiagCapture capture;
  EXPECT_EQ(DT().FormatDate(), u"");
  EXPECT_EQ(DT().FormatDateTime(), u"");
  EXPECT_TRUE(capture.containsMessage(u"invalid CVxDateTime"));
}

}  // namespace
