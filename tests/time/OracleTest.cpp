// OracleTest.cpp - the date-time against outside references: Python's
// datetime with zoneinfo for broken-down times, setters and ISO weeks, and
// coreutils date for the runtime formatting path, in four zones.
#include "TimeTestSupport.h"

#include "DiagCapture.h"
#include "OracleSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using qdr_test::askPython;
using qdr_test::haveZoneData;
using qdr_test::kDate;
using qdr_test::kPython;
using qdr_test::kZones;
using qdr_test::pythonWithZoneinfo;
using qdr_test::run;
using qdr_test::utcMs;
using qdr_test::ZoneScope;
using DT = CVxDateTime;

namespace {

// Compares CVxDateTime with answers computed outside the library, with the local zone set in turn
// to each entry of kZones. A test collects its values first, writes one request line for each,
// sends the batch to a single run of the outside tool and then matches answers to values by index.
// ZoneScope sets the zone for the library, while the Python requests that depend on a zone carry
// its name themselves. SetUp checks that the zone data and Python are there before a test body
// starts.
class ZoneOracle : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The file check comes first because it is a single access call, while the Python check starts
    // an interpreter.
    if (!haveZoneData()) QDR_SKIP_UNLESS_CI("tzdata is missing");
    if (!pythonWithZoneinfo()) QDR_SKIP_UNLESS_CI(std::string(kPython) + " or its zoneinfo module is missing");
  }
  // The seed is fixed and googletest builds a new fixture for each test, so each test in each zone
  // draws the same sequence on every run. An extra draw shifts all values drawn after it.
  std::mt19937_64 random_{20240331};
};

// A day inside 0001-9999 in every zone.
const __int64 kFirstYear = utcMs(1, 1, 2);
// One day short of the year's end leaves room for zones ahead of UTC: with Adelaide's summer
// offset of 10:30 this instant is already 31 December 10:29:59, still in 9999.
const __int64 kLastYear = utcMs(9999, 12, 30, 23, 59, 59);

// Random counts: half inside the standard range, half across 0001-9999, and
// the edges of the range and of the runtime's path.
std::vector<__int64> sampleValues(std::mt19937_64& random, int count) {
  // -1 is the last millisecond before 1970, where rounding toward zero would give the wrong
  // second. The two values around 2'147'483'647'000 straddle the last second of a signed 32-bit
  // count. The next four are the seconds before and at 01:00 UTC on 31 March and 27 October 2024,
  // when the European zones change their clocks.
  std::vector<__int64> values = {0,
                                 -1,
                                 999,
                                 2'147'483'646'999,
                                 2'147'483'647'000,
                                 1'711'846'799'000,
                                 1'711'846'800'000,
                                 1'729'990'799'000,
                                 1'729'990'800'000,
                                 kFirstYear,
                                 kLastYear};
  std::uniform_int_distribution<__int64> inside(0, 2'147'483'646'999), across(kFirstYear, kLastYear);
  for (int i = 0; i < count; ++i) values.push_back(i % 2 ? inside(random) : across(random));
  return values;
}

TEST_P(ZoneOracle, BrokenDownTimeMatchesZoneinfo) {
  ZoneScope zone(GetParam());
  const std::vector<__int64> values = sampleValues(random_, 400);
  std::string commands;
  // A request is "tm", the zone and the count in milliseconds, one to a line.
  for (__int64 v : values) commands += "tm " + std::string(GetParam()) + " " + std::to_string(v) + "\n";
  const std::vector<std::string> expected = askPython(commands);
  // askPython returns an empty list when the script fails, so this check also keeps the loop from
  // indexing past the end of the answers.
  ASSERT_EQ(expected.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    DT::Tm t = qdr_test::fromMs(values[i]).GetTm();
    const int wday = t.GetWeekDay();
    std::ostringstream got;
    // The fields are compared as one string, so their order and the single blanks must match the
    // script's answer exactly. The month is counted from 0 in Tm, hence the added 1.
    got << t.year << ' ' << t.mon + 1 << ' ' << t.mday << ' ' << t.hour << ' ' << t.min << ' ' << t.sec << ' ' << wday
        << ' ' << t.yday;
    EXPECT_EQ(got.str(), expected[i]) << "value " << values[i];
  }
}

TEST_P(ZoneOracle, SetMatchesZoneinfoAwayFromGapsAndFolds) {
  ZoneScope zone(GetParam());
  struct Fields {
    int y, mo, d, h, mi, s;
  };
  // The fixed cases stand on both sides of 1970 and of the start of 2038, and at the two ends of
  // the year range.
  std::vector<Fields> cases = {{1970, 1, 1, 0, 30, 0},     {2037, 12, 31, 23, 59, 59}, {2038, 1, 1, 0, 0, 0},
                               {1969, 12, 31, 23, 59, 59}, {1, 1, 1, 0, 0, 0},         {9999, 12, 31, 23, 59, 59}};
  // Days stop at 28, so each drawn date exists in whatever month comes with it.
  std::uniform_int_distribution<int> inside(1970, 2037), across(1, 9999), month(1, 12), day(1, 28), hour(0, 23),
      sixty(0, 59);
  for (int i = 0; i < 400; ++i) {
    // Inside braces the draws happen from left to right, so the seed gives the same cases with any
    // compiler. The arguments of an ordinary call would have no fixed order.
    cases.push_back({i % 2 ? inside(random_) : across(random_), month(random_), day(random_), hour(random_),
                     sixty(random_), sixty(random_)});
  }
  std::string commands;
  for (const Fields& f : cases) {
    commands += "set " + std::string(GetParam()) + " " + std::to_string(f.y) + " " + std::to_string(f.mo) + " " +
                std::to_string(f.d) + " " + std::to_string(f.h) + " " + std::to_string(f.mi) + " " +
                std::to_string(f.s) + "\n";
  }
  const std::vector<std::string> expected = askPython(commands);
  ASSERT_EQ(expected.size(), cases.size());
  int compared = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A local time inside a clock change has no single count: in Berlin 02:30 does not occur on 31
    // March 2024 and occurs twice on 27 October 2024.
    if (expected[i] == "skip") continue;
    const Fields& f = cases[i];
    // The constructor takes the day first and a month counted from 0, while the requests count
    // months from 1.
    const DT value(static_cast<unsigned short>(f.d), static_cast<DT::Month>(f.mo - 1), f.y,
                   static_cast<unsigned short>(f.h), static_cast<unsigned short>(f.mi),
                   static_cast<unsigned short>(f.s));
    EXPECT_EQ(std::to_string(value.GetValue()), expected[i]) << f.y << "-" << f.mo << "-" << f.d << " " << f.h;
    ++compared;
  }
  // Of the 406 cases at most 15 may be skipped. Without this bound a script that answered "skip"
  // throughout would pass.
  EXPECT_GT(compared, 390);
}

TEST_P(ZoneOracle, MondayFirstWeeksAgreeWithIsoWhereTheRulesMeet) {
  ZoneScope zone(GetParam());
  std::uniform_int_distribution<int> year(1, 9999), yday(0, 364);
  std::vector<std::pair<DT, int>> dates;
  std::string commands;
  for (int i = 0; i < 300; ++i) {
    // Every third date falls in 1970 to 2037, the others anywhere in the years 1 to 9999.
    const int y = i % 3 ? year(random_) : 1970 + i % 68;
    // Noon leaves half a day on both sides, so a clock change of an hour between 1 January and the
    // drawn day cannot move the date.
    DT value(1, DT::January, y, 12);
    // At most 364 days are added to 1 January, which stays within the year.
    value.Add(CVxDateSpan(0, 0, 0, yday(random_)));
    const DT::Tm t = value.GetTm();
    dates.emplace_back(value, t.year);
    commands += "iso " + std::to_string(t.year) + " " + std::to_string(t.mon + 1) + " " + std::to_string(t.mday) + "\n";
  }
  const std::vector<std::string> expected = askPython(commands);
  ASSERT_EQ(expected.size(), dates.size());
  int compared = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const int week = dates[i].first.GetWeekOfYear(DT::Monday_First);
    std::istringstream iso(expected[i]);
    // An answer that cannot be read leaves the year 0, which matches no drawn year, so the date is
    // passed over and shows up in the count at the end.
    int isoYear = 0, isoWeek = 0;
    iso >> isoYear >> isoWeek;
    // Week 0 and the ISO weeks of the neighbouring years follow other rules.
    if (week == 0 || isoYear != dates[i].second) continue;
    // For example, 1 January 2021 belongs to ISO week 53 of 2020 and does not get here.
    EXPECT_EQ(week, isoWeek) << qdr_test::toUtf8(dates[i].first.FormatISODate().GetStdString());
    ++compared;
  }
  EXPECT_GT(compared, 250);
}

TEST_P(ZoneOracle, RuntimeFormatMatchesCoreutilsDateAndTheOwnPathAgrees) {
  QDR_REQUIRE_TOOL(kDate);
  ZoneScope zone(GetParam());
  std::uniform_int_distribution<__int64> inside(0, 2'147'483'646'999);
  std::vector<__int64> values = {0, 2'147'483'646'999, 1'711'846'800'000, 1'729'990'799'000};
  for (int i = 0; i < 150; ++i) values.push_back(inside(random_));
  std::string input;
  // date reads "@" as seconds since 1970. The values are not negative, so the division rounds down
  // as needed.
  for (__int64 v : values) input += "@" + std::to_string(v / 1000) + "\n";
  const auto dateOutput = [&input](const char* format) {
    // LC_ALL=C gives English names, and "-f -" makes date read one time per input line, so one
    // process answers the whole batch.
    return run(std::string("LC_ALL=C ") + kDate + " -f - '+" + format + "'", input)
        .value_or(std::vector<std::string>());
  };
  const std::vector<std::string> expected = dateOutput("%Y-%m-%d %H:%M:%S %a %b %j %p %Z");
  // Numbers only: the library writes these without the runtime.
  const std::vector<std::string> numeric = dateOutput("%Y-%m-%d %H:%M:%S %j %y%%");
  ASSERT_EQ(expected.size(), values.size());
  ASSERT_EQ(numeric.size(), values.size());
  const char16_t* shared = u"%Y-%m-%d %H:%M:%S %a %A %b %B %j %p %I %y %d %m %M %S %%";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const DT value = qdr_test::fromMs(values[i]);
    EXPECT_EQ(qdr_test::toUtf8(value.Format(u"%Y-%m-%d %H:%M:%S %a %b %j %p %Z").GetStdString()), expected[i])
        << values[i];
    EXPECT_EQ(qdr_test::toUtf8(value.Format(u"%Y-%m-%d %H:%M:%S %j %y%%").GetStdString()), numeric[i]) << values[i];
    // "%l" sends the whole format down the library's own path.
    CVxStringW runtime = value.Format(shared);
    // "%l" writes at least three digits, so 7 milliseconds must be appended as "|007" for the two
    // texts to be equal.
    runtime.AppendFormat(u"|%03d", static_cast<int>(values[i] % 1000));
    EXPECT_EQ(value.Format((std::u16string(shared) + u"|%l").c_str()), runtime) << values[i];
  }
}

// googletest accepts only letters, digits and underscores in these names, so "America/New_York"
// becomes "America_New_York".
INSTANTIATE_TEST_SUITE_P(Zones, ZoneOracle, ::testing::ValuesIn(kZones), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
});

}  // namespace
