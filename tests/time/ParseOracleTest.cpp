// ParseOracleTest.cpp - the parsers against Python: RFC 822 texts against
// email.utils.parsedate_to_datetime in three zones, ParseFormat and the
// free-text parser against time.strptime in the "C" locale, with today and
// the zone fixed.
#include "TimeTestSupport.h"

#include "DiagCapture.h"
#include "OracleSupport.h"
#include "qdr_system/time/VxParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using qdr_test::askPython;
using qdr_test::fromMs;
using qdr_test::NowScope;
using qdr_test::utcMs;
using qdr_test::ZoneScope;
using DT = CVxDateTime;

namespace {

// Checks the text parsers against Python's own. Each test builds texts from random instants or a
// fixed table, sends them to the oracle script in one batch, parses the same texts with the
// library and compares by index, either the millisecond count or the fields written by fieldsOf.
// The tests that compare fields fix the zone to UTC and the clock to noon on 10 June 2026, because
// the library fills a missing date from today.
class PythonOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qdr_test::pythonWithZoneinfo())
      QDR_SKIP_UNLESS_CI(std::string(qdr_test::kPython) + " or its zoneinfo module is missing");
  }
  // The fixed seed makes each test draw the same texts on every run.
  std::mt19937 random_{822};
};

// Indexed by the month counted from 0. The names are spelled out here so that the texts do not
// depend on a locale.
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by GetWeekDay, which counts from Sunday as 0.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Copies one char to one UTF-16 unit, which is right for ASCII only. The formats and texts passed
// here are ASCII, so offsets in the wide text equal those in the narrow one.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// RFC 822 texts: the week day optional, four-digit years, seconds optional,
// numeric and named zones; the days of the 2024 clock changes in Berlin and
// New York among them.
std::vector<std::string> rfc822Texts(std::mt19937& random) {
  const char* const zones[] = {"+0000", "+0100", "-0500", "+0530", "-0930", "UT",  "GMT", "EST",
                               "EDT",   "CST",   "CDT",   "MST",   "MDT",   "PST", "PDT"};
  // The fields are written as GMT and then given a zone from the list, so the zone moves the
  // instant. The second entry becomes "Sun, 31 Mar 2024 02:30 +0100", which is 01:30 UTC, though
  // 02:30 does not exist on Berlin clocks that day.
  std::vector<__int64> instants = {utcMs(2024, 3, 31, 1, 30),  utcMs(2024, 3, 31, 2, 30), utcMs(2024, 10, 27, 0, 30),
                                   utcMs(2024, 10, 27, 1, 30), utcMs(2024, 3, 10, 7, 30), utcMs(2024, 11, 3, 6, 30),
                                   utcMs(2050, 7, 1, 12),      utcMs(1950, 1, 1)};
  std::uniform_int_distribution<__int64> any(utcMs(1900, 1, 1), utcMs(2099, 12, 31));
  // Cut to a whole minute and then given 0, 7 or 14 seconds, so that a third of the drawn texts
  // have no seconds part.
  for (int i = 0; i < 150; ++i) instants.push_back(any(random) / 60'000 * 60'000 + (i % 3) * 7000);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < instants.size(); ++i) {
    DT::Tm t = fromMs(instants[i]).GetTm(DT::GMT0);
    char buffer[96];
    // The strings made inside the call live until it returns, so their c_str pointers hold long
    // enough. The seconds get their leading zero by adding 100 and dropping the first digit: 7
    // gives "107", then ":07".
    std::snprintf(buffer, sizeof buffer, "%s%d %s %04d %02d:%02d%s %s",
                  i % 2 ? (std::string(kDayNames[t.GetWeekDay()]) + ", ").c_str() : "", t.mday, kMonthNames[t.mon],
                  t.year, t.hour, t.min, t.sec ? (":" + std::to_string(100 + t.sec).substr(1)).c_str() : "",
                  zones[i % std::size(zones)]);
    texts.push_back(buffer);
  }
  return texts;
}

TEST_F(PythonOracle, Rfc822MatchesEmailUtilsInEveryZone) {
  const std::vector<std::string> texts = rfc822Texts(random_);
  std::string commands;
  for (const std::string& text : texts) commands += "rfc822 " + text + "\n";
  // Python is asked once for all three zones, since the texts carry their own offset and the
  // answer is an instant.
  const std::vector<std::string> expected = askPython(commands);
  ASSERT_EQ(expected.size(), texts.size());
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    ZoneScope scope(zone);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      DT value;
      const std::u16string text = widen(texts[i]);
      const char16_t* end = value.ParseRfc822Date(text.c_str());
      ASSERT_NE(end, nullptr) << texts[i];
      // The parser must stop exactly at the end; a zone read only in part would leave units over.
      EXPECT_EQ(end, text.c_str() + text.size()) << texts[i];
      EXPECT_EQ(std::to_string(value.GetValue()), expected[i]) << texts[i] << " in " << zone;
    }
  }
}

// One format that both sides read, with the groups of fields that can be compared after it.
struct StrptimeForm {
  const char* format;
  bool date, time;  // which fields the format gives
};

const StrptimeForm kForms[] = {{"%Y-%m-%d %H:%M:%S", true, true},
                               {"%d/%m/%Y", true, false},
                               {"%I:%M %p", false, true},
                               {"%j %Y", true, false},
                               {"%b %d %Y", true, false}};

// Writes the six fields as the script does. A group the format does not give is replaced by
// strptime's defaults, so 3:07 PM alone becomes "1900 1 1 15 7 0" and the library's own choice of
// date stays out of the comparison.
std::string fieldsOf(const DT::Tm& t, bool date, bool time) {
  return (date ? std::to_string(t.year) + " " + std::to_string(t.mon + 1) + " " + std::to_string(t.mday) : "1900 1 1") +
         (time ? " " + std::to_string(t.hour) + " " + std::to_string(t.min) + " " + std::to_string(t.sec) : " 0 0 0");
}

TEST_F(PythonOracle, ParseFormatMatchesStrptime) {
  ZoneScope zone("UTC");
  NowScope now(utcMs(2026, 6, 10, 12));
  // From the year 1000 on, "%Y" writes four digits; with two digits the library would choose a
  // century.
  std::uniform_int_distribution<__int64> any(utcMs(1000, 1, 1), utcMs(9999, 12, 31));
  std::vector<std::pair<const StrptimeForm*, std::string>> cases;
  std::string commands;
  for (const StrptimeForm& form : kForms) {
    for (int i = 0; i < 60; ++i) {
      const DT value = fromMs(any(random_) / 1000 * 1000);
      const CVxStringW text = value.Format(widen(form.format).c_str(), DT::GMT0);
      // The pointer stays valid while the vector grows, because it refers to the static table.
      cases.emplace_back(&form, qdr_test::toUtf8(text.GetStdString()));
      // A tab separates the format from the text, since both may contain blanks.
      commands += std::string("strptime ") + form.format + "\t" + cases.back().second + "\n";
    }
  }
  const std::vector<std::string> expected = askPython(commands);
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const StrptimeForm& form = *cases[i].first;
    DT value;
    const std::u16string text = widen(cases[i].second);
    // The invalid default and the fresh object leave today as the base, and the flag sets time
    // fields that the format lacks to zero.
    ASSERT_NE(value.ParseFormat(text.c_str(), widen(form.format).c_str(), DT(), true), nullptr) << cases[i].second;
    EXPECT_EQ(fieldsOf(value.GetTm(), form.date, form.time), expected[i]) << form.format << ": " << cases[i].second;
  }
}

// Where the two differ, by design: each row has both answers.
TEST_F(PythonOracle, KnownDifferencesFromStrptime) {
  ZoneScope zone("UTC");
  NowScope now(utcMs(2026, 6, 10, 12));
  const struct {
    const char* format;
    const char* text;
    const char* python;   // time.strptime
    const char* library;  // ParseFormat, "none" for no match
  } rows[] = {
      // Two-digit years: Python puts 69-99 in the 1900s; the library keeps
      // them in the current century unless that lies ahead.
      {"%y-%m-%d", "30-01-02", "2030 1 2 0 0 0", "1930 1 2 0 0 0"},
      {"%y-%m-%d", "68-01-02", "2068 1 2 0 0 0", "1968 1 2 0 0 0"},
      // Without a width a number takes every digit; Python takes two.
      {"%d%m%Y", "05032024", "2024 3 5 0 0 0", "none"},
      // A missing date is today here, 1 January 1900 in Python.
      {"%H:%M", "10:30", "1900 1 1 10 30 0", "2026 6 10 10 30 0"},
  };
  std::string commands;
  for (const auto& row : rows) commands += std::string("strptime ") + row.format + "\t" + row.text + "\n";
  const std::vector<std::string> expected = askPython(commands);
  ASSERT_EQ(expected.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Python's column is checked too, so that a change in its behaviour is not taken for one in
    // the library.
    EXPECT_EQ(expected[i], rows[i].python) << rows[i].format;
    DT value;
    const std::u16string text = widen(rows[i].text);
    const char16_t* end = value.ParseFormat(text.c_str(), widen(rows[i].format).c_str(), DT(), true);
    EXPECT_EQ(end ? fieldsOf(value.GetTm(), true, true) : "none", rows[i].library) << rows[i].format;
  }
}

TEST_F(PythonOracle, FreeTextMatchesStrptimeOnUnambiguousForms) {
  ZoneScope zone("UTC");
  NowScope now(utcMs(2026, 6, 10, 12));
  // Two formats are needed because strptime knows no "%-d"; its "%d" reads one digit as well as
  // two.
  const struct {
    const char* ours;    // our format of the text, lower-case names
    const char* python;  // the same text for strptime
  } forms[] = {{"%Y-%m-%d", "%Y-%m-%d"},   {"%B %-d, %Y", "%B %d, %Y"}, {"%-d.%-m.%Y", "%d.%m.%Y"},
               {"%-m/%-d/%Y", "%m/%d/%Y"}, {"%-d %B %Y", "%d %B %Y"},   {"%-d. %b %Y", "%d. %b %Y"},
               {"%Y/%-m/%-d", "%Y/%m/%d"}};
  std::uniform_int_distribution<__int64> any(utcMs(1000, 1, 1), utcMs(9999, 12, 31));
  std::vector<std::string> texts;
  std::string commands;
  for (const auto& form : forms) {
    for (int i = 0; i < 30; ++i) {
      std::string text =
          qdr_test::toUtf8(fromMs(any(random_)).Format(widen(form.ours).c_str(), DT::GMT0).GetStdString());
      // The free-text parser knows month names in lower case only, while strptime ignores case.
      // The cast is needed because tolower is undefined for negative char values.
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      texts.push_back(text);
      commands += std::string("strptime ") + form.python + "\t" + text + "\n";
    }
  }
  const std::vector<std::string> expected = askPython(commands);
  ASSERT_EQ(expected.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    DT value;
    EXPECT_EQ(VX_ParseDateTime(texts[i].c_str(), &value), static_cast<int>(texts[i].size())) << texts[i];
    // The texts give no time, so both sides must answer 0 0 0 and the clock's noon must not
    // appear.
    EXPECT_EQ(fieldsOf(value.GetTm(), true, true), expected[i]) << texts[i];
  }
}

}  // namespace
