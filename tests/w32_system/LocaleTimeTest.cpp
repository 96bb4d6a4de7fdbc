// Locale date and time texts and patterns, and the file-time calendar.
#include "w32_system/VxLocaleTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <cwchar>
#include <string>

namespace {

// The name given to VX_SetLocaleName outlives the test that set it, so TearDown passes null after
// each one. This runs after a failed ASSERT too, and keeps one test's locale from reaching the
// next.
class LocaleTime : public ::testing::Test {
 protected:
  void TearDown() override { VX_SetLocaleName(nullptr); }
};

// Nothing is range-checked here, so a test can build 30 February or hour 24 and hand it on.
// wMilliseconds and wDayOfWeek stay 0.
SYSTEMTIME makeTime(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME st{};
  st.wYear = static_cast<std::uint16_t>(y);
  st.wMonth = static_cast<std::uint16_t>(mo);
  st.wDay = static_cast<std::uint16_t>(d);
  st.wHour = static_cast<std::uint16_t>(h);
  st.wMinute = static_cast<std::uint16_t>(mi);
  st.wSecond = static_cast<std::uint16_t>(s);
  return st;
}

// What wcsftime (in the "C" locale) makes of a pattern of VX_GetLocaleDateTimeFormat.
std::u16string strftimeText(const std::u16string& pattern, const SYSTEMTIME& st) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  // mktime fills in the weekday and the day of the year, which the fields set above leave at 0.
  std::mktime(&t);
  // Each UTF-16 unit becomes one wchar_t. That holds for the Cyrillic and Japanese characters of
  // the table, but a surrogate pair would not be joined.
  std::wstring wide(pattern.begin(), pattern.end());
  wchar_t out[200];
  // The count returned leaves out the terminator and is 0 when the text does not fit, so the
  // result is built from the count.
  std::size_t n = std::wcsftime(out, 200, wide.c_str(), &t);
  return std::u16string(out, out + n);
}

TEST_F(LocaleTime, TextsAndPatternsOfFixedLocales) {
  // One moment is written in four ways. The rows differ mainly in zero padding: for day 5, %d
  // gives "05" and %-d gives "5".
  const struct {
    const char16_t* locale;
    const char16_t* date;
    const char16_t* time;
    const char16_t* datePattern;
    const char16_t* timePattern;
  } cases[] = {
      {u"de_DE", u"05.03.24", u"07:08:09", u"%d.%m.%y", u"%H:%M:%S"},
      {u"en_US", u"3/5/24", u"7:08:09 AM", u"%-m/%-d/%y", u"%-I:%M:%S %p"},
      {u"bg_BG", u"5.03.24 \u0433.", u"7:08:09 \u0447.", u"%-d.%m.%y \u0433.", u"%-H:%M:%S \u0447."},
      {u"ja_JP", u"2024/03/05", u"7\u664208\u520609\u79d2", u"%Y/%m/%d", u"%-H\u6642%M\u5206%S\u79d2"},
  };
  const SYSTEMTIME st = makeTime(2024, 3, 5, 7, 8, 9);
  for (const auto& c : cases) {
    // Each locale name is five ASCII characters long, so copying five units to char loses nothing.
    SCOPED_TRACE(std::string(c.locale, c.locale + 5));
    VX_SetLocaleName(c.locale);
    // The arrays hold one unit more than the size passed on, and start zeroed, so the comparisons
    // below find an end of text in any case.
    vxwchar date[81] = {}, time[81] = {};
    ASSERT_EQ(VX_FormatLocaleDateTime(&st, date, 80, time, 80), VX_OK);
    EXPECT_EQ(std::u16string(date), c.date);
    EXPECT_EQ(std::u16string(time), c.time);
    vxwchar datePattern[81] = {}, timePattern[81] = {};
    ASSERT_EQ(VX_GetLocaleDateTimeFormat(datePattern, 80, timePattern, 80), VX_OK);
    EXPECT_EQ(std::u16string(datePattern), c.datePattern);
    EXPECT_EQ(std::u16string(timePattern), c.timePattern);
    // The pattern says what the text shows (names aside, the "C" locale agrees).
    EXPECT_EQ(strftimeText(datePattern, st), c.date);
    EXPECT_EQ(strftimeText(timePattern, st), c.time);
  }
}

TEST_F(LocaleTime, BuffersAndBadDates) {
  VX_SetLocaleName(u"de_DE");
  const SYSTEMTIME st = makeTime(2024, 12, 31, 23, 59, 58);
  // Nine units are just enough for "31.12.24" and its terminator. The '#' shows whether a call has
  // touched the buffer.
  vxwchar date[9] = {u'#'}, time[81] = {u'#'};
  // Each text is written only where a buffer is given.
  ASSERT_EQ(VX_FormatLocaleDateTime(&st, nullptr, 0, time, 80), VX_OK);
  EXPECT_EQ(std::u16string(time), u"23:59:58");
  EXPECT_EQ(date[0], u'#');
  EXPECT_EQ(VX_FormatLocaleDateTime(&st, date, 8, nullptr, 0), VX_E_BADARG);  // "31.12.24" needs 9
  // A buffer that is too small gets no partial text.
  EXPECT_EQ(date[0], u'#');
  EXPECT_EQ(VX_FormatLocaleDateTime(&st, date, 9, nullptr, 0), VX_OK);
  EXPECT_EQ(std::u16string(date), u"31.12.24");

  // The day is held against the length of its month: 30 is a day number in other months, but not
  // in February.
  const SYSTEMTIME february30 = makeTime(2023, 2, 30, 0, 0, 0);
  EXPECT_EQ(VX_FormatLocaleDateTime(&february30, date, 9, nullptr, 0), VX_E_BADARG);
  // Hours end at 23. Only the time text is asked for here, so the refusal does not depend on a
  // date buffer.
  const SYSTEMTIME hour24 = makeTime(2023, 2, 3, 24, 0, 0);
  EXPECT_EQ(VX_FormatLocaleDateTime(&hour24, nullptr, 0, time, 80), VX_E_BADARG);
  EXPECT_EQ(VX_FormatLocaleDateTime(nullptr, date, 9, nullptr, 0), VX_E_BADARG);
}

TEST(FileTime, CalendarConversions) {
  // Ticks are 100 ns steps from 1 January 1601, so the first row is 0. The second is 11644473600
  // seconds times 10000000. Weekdays count from Sunday as 0, which makes Monday 1 January 1601 a
  // 1.
  const struct {
    SYSTEMTIME st;
    unsigned __int64 ticks;
    int dayOfWeek;
  } cases[] = {
      {makeTime(1601, 1, 1, 0, 0, 0), 0, 1},
      {makeTime(1970, 1, 1, 0, 0, 0), 116444736000000000ull, 4},
      {makeTime(2000, 2, 29, 12, 30, 15), 125963010150000000ull, 2},
  };
  for (const auto& c : cases) {
    // Starting at 1 proves that the 0 expected for 1601 was really written.
    unsigned __int64 ticks = 1;
    ASSERT_EQ(VX_SystemTimeToFileTime(&c.st, &ticks), VX_OK);
    EXPECT_EQ(ticks, c.ticks);
    SYSTEMTIME back{};
    // A millisecond is 10000 ticks, so 1230000 ticks must come back as 123 ms and leave the whole
    // seconds as they were.
    ASSERT_EQ(VX_FileTimeToSystemTime(ticks + 1230000, &back), VX_OK);  // + 123 ms
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, 123);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
  }
  unsigned __int64 ticks = 5;
  // The rows are 29 February in a common year, the last day before the calendar's start, month 13
  // and minute 60.
  const SYSTEMTIME bad[] = {makeTime(2023, 2, 29, 0, 0, 0), makeTime(1600, 12, 31, 0, 0, 0),
                            makeTime(2023, 13, 1, 0, 0, 0), makeTime(2023, 1, 1, 0, 60, 0)};
  for (const SYSTEMTIME& st : bad) EXPECT_EQ(VX_SystemTimeToFileTime(&st, &ticks), VX_E_BADARG);
  // None of the refused dates has changed the output.
  EXPECT_EQ(ticks, 5u);
  SYSTEMTIME st{};
  EXPECT_EQ(VX_FileTimeToSystemTime(1ull << 63, &st), VX_E_BADARG);
}

}  // namespace
