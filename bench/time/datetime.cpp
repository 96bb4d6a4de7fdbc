// The date-time against glibc and <chrono> on the same values, in the zone
// Europe/Berlin: GetTm and Set against localtime_r and mktime, the own path's
// day-number conversion against year_month_day from sys_days, Format against
// strftime, ParseFormat and VX_ParseDateTime against strptime. Every pair is checked for equal results before timing.
#include "../BenchCheck.h"
#include "qdr_system/time/CVxDateTime.h"
#include "qdr_system/time/VxParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Length of every value and text vector. checkResults indexes by it and the item rates multiply by
// it, so the vectors can't be given another length on their own.
constexpr std::size_t kCount = 1024;

// The fixed seed gives the same values in each run with the same library, so times and check
// results can be repeated. Both limits can occur as values.
std::vector<__int64> randomValues(__int64 low, __int64 high) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<__int64> pick(low, high);
  std::vector<__int64> values(kCount);
  for (__int64& v : values) v = pick(random);
  return values;
}

// Inside the standard range, and across 2100-9999 (the own path).
const std::vector<__int64>& insideValues() {
  // The limit is the last millisecond of second 2,147,483,646, one below the largest signed 32-bit
  // number of seconds.
  static const std::vector<__int64> values = randomValues(0, 2'147'483'646'999);
  return values;
}
const std::vector<__int64>& outsideValues() {
  static const std::vector<__int64> values = randomValues(4'102'444'800'000, 253'402'300'799'000);
  return values;
}

CVxDateTime fromMs(__int64 ms) {
  CVxDateTime t;
  t.SetValue(ms);
  return t;
}

tm localFields(__int64 ms) {
  // Division cuts toward zero, which drops the milliseconds correctly only for values from 0 up:
  // -1 would give second 0, not -1. Both value ranges used here start at 0 or above.
  const time_t s = static_cast<time_t>(ms / 1000);
  tm fields{};
  localtime_r(&s, &fields);
  return fields;
}
tm utcFields(__int64 ms) {
  const time_t s = static_cast<time_t>(ms / 1000);
  tm fields{};
  gmtime_r(&s, &fields);
  return fields;
}

// Builds a message such as "GetTm for 1234" and reports it through check with a false condition.
// Callers pass 0 where they name no value.
void fail(const char* what, __int64 value) {
  char text[160];
  // The cast makes the argument fit %lld whatever type __int64 stands for.
  std::snprintf(text, sizeof text, "%s for %lld", what, static_cast<long long>(value));
  qdr_bench::check(false, text);
}

// Uses the counting of CVxDateTime::Tm so that the fields compare directly: the full year, months
// from 0 and days from 1.
struct OwnFields {
  int year;
  unsigned month, day, hour, minute, second, ms;
};

OwnFields chronoFields(__int64 value) {
  using namespace std::chrono;
  const sys_time<milliseconds> tp{milliseconds(value)};
  // floor rounds toward earlier days, so the rest below is from 0 up to 86,399,999 ms.
  const sys_days day = floor<days>(tp);
  const year_month_day ymd(day);
  const __int64 rest = (tp - day).count();
  // chrono counts months from 1, hence the subtraction. With a rest of 3,723,004 ms the hour is 1,
  // the minute 62 % 60 = 2, the second 3,723 % 60 = 3 and the millisecond 4.
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()) - 1,
          static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(rest / 3'600'000),
          static_cast<unsigned>(rest / 60'000 % 60),
          static_cast<unsigned>(rest / 1000 % 60),
          static_cast<unsigned>(rest % 1000)};
}

// The texts of the parse benchmarks, one per inside value.
const std::vector<std::string>& isoTexts() {
  // Built once, in the zone set at the first call, and kept; a later change of TZ would leave
  // these texts in the old zone. The milliseconds of the values are lost here.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (__int64 v : insideValues()) {
      const tm f = localFields(v);
      char buffer[64];
      strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &f);
      out.push_back(buffer);
    }
    return out;
  }();
  return texts;
}
const std::vector<std::u16string>& isoTextsWide() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> out;
    // Widens character by character, which is right because the texts are ASCII. The order stays
    // that of isoTexts, so one index names the same moment in both.
    for (const std::string& t : isoTexts()) out.emplace_back(t.begin(), t.end());
    return out;
  }();
  return texts;
}
const std::vector<std::string>& freeTexts() {
  static const std::vector<std::string> texts = [] {
    static const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    std::vector<std::string> out;
    for (__int64 v : insideValues()) {
      const tm f = localFields(v);
      char buffer[64];
      // Gives texts such as "march 7, 1999": no leading zero and no time of day. strptime accepts
      // the lower-case names because it ignores case.
      std::snprintf(buffer, sizeof buffer, "%s %d, %d", months[f.tm_mon], f.tm_mday, f.tm_year + 1900);
      out.push_back(buffer);
    }
    return out;
  }();
  return texts;
}

// Both sides agree on every value before anything is timed.
void checkResults() {
  for (std::size_t i = 0; i < kCount; ++i) {
    CVxDateTime parsed;
    if (!parsed.ParseFormat(isoTextsWide()[i].c_str(), u"%Y-%m-%d %H:%M:%S", CVxDateTime())) fail("ParseFormat", 0);
    tm f{};
    if (!strptime(isoTexts()[i].c_str(), "%Y-%m-%d %H:%M:%S", &f)) fail("strptime", 0);
    // strptime doesn't fill this field, and the 0 from the initialization would mean standard
    // time. With -1 mktime finds out itself: 12:00 on a summer day in Berlin is 10:00 UTC, but
    // read as standard time it would be 11:00, 3,600,000 ms off.
    f.tm_isdst = -1;
    // ParseFormat must agree with mktime and also lead back to the value the text was made from,
    // cut to whole seconds: 1,234,567,890 must return as 1,234,567,000. A local time in the hour
    // repeated in autumn stands for two moments, so the second test depends on which values were
    // drawn.
    if (parsed.GetValue() != static_cast<__int64>(mktime(&f)) * 1000 ||
        parsed.GetValue() != insideValues()[i] / 1000 * 1000)
      fail("ParseFormat", insideValues()[i]);
    CVxDateTime free;
    tm g{};
    // The result must equal the length of the text, so a parse that stops early counts as a
    // failure even if the date is right.
    if (VX_ParseDateTime(freeTexts()[i].c_str(), &free) != static_cast<int>(freeTexts()[i].size()) ||
        !strptime(freeTexts()[i].c_str(), "%B %d, %Y", &g))
      fail("VX_ParseDateTime", insideValues()[i]);
    const CVxDateTime::Tm t = free.GetTm();
    // Only the date is compared, as the texts hold no time.
    if (t.year != g.tm_year + 1900 || t.mon != g.tm_mon || t.mday != g.tm_mday) fail("VX_ParseDateTime", 0);
  }
  for (__int64 v : insideValues()) {
    const CVxDateTime::Tm t = fromMs(v).GetTm();
    const tm f = localFields(v);
    if (t.year != f.tm_year + 1900 || t.mon != f.tm_mon || t.mday != f.tm_mday || t.hour != f.tm_hour ||
        t.min != f.tm_min || t.sec != f.tm_sec)
      fail("GetTm", v);
    // mktime rewrites its argument, so it gets a copy; f is still needed for strftime below. The
    // daylight flag is cleared to -1 because the constructor isn't told it either, and both sides
    // have to work it out.
    tm g = f;
    g.tm_isdst = -1;
    const CVxDateTime set(t.mday, t.mon, t.year, t.hour, t.min, t.sec);
    if (set.GetValue() != static_cast<__int64>(mktime(&g)) * 1000) fail("Set", v);
    char narrow[64];
    const std::size_t n = strftime(narrow, sizeof narrow, "%Y-%m-%d %H:%M:%S", &f);
    const CVxStringW text = fromMs(v).Format(u"%Y-%m-%d %H:%M:%S");
    // strftime returns the length without the terminator. Comparing lengths first also keeps the
    // index below within both texts.
    if (text.GetLength() != n) fail("Format", v);
    for (std::size_t i = 0; i < n; ++i) {
      if (text[i] != static_cast<char16_t>(narrow[i])) fail("Format", v);
    }
  }
  const CVxDateTime::TimeZone utc(CVxDateTime::GMT0);
  for (__int64 v : insideValues()) {
    const tm f = utcFields(v);
    char narrow[64];
    const std::size_t n = strftime(narrow, sizeof narrow, "%Y-%m-%d %H:%M:%S", &f);
    if (fromMs(v).Format(u"%Y-%m-%d %H:%M:%S", utc) != CVxStringW(std::string(narrow, n).c_str()))
      fail("UTC Format", v);
  }
  for (__int64 v : outsideValues()) {
    // chronoFields knows only UTC, so the own path is compared in that zone. Milliseconds are
    // included here, unlike in the checks against tm, which has no field for them.
    const CVxDateTime::Tm t = fromMs(v).GetTm(utc);
    const OwnFields c = chronoFields(v);
    if (t.year != c.year || static_cast<unsigned>(t.mon) != c.month || t.mday != c.day || t.hour != c.hour ||
        t.min != c.minute || t.sec != c.second || t.msec != c.ms)
      fail("own path", v);
  }
}

void GetTm_CVxDateTime(benchmark::State& state) {
  for (auto _ : state) {
    for (__int64 v : insideValues()) benchmark::DoNotOptimize(fromMs(v).GetTm());
  }
  // Makes the reported rate one per value, not one per pass over the 1,024 values.
  state.SetItemsProcessed(state.iterations() * kCount);
}
void GetTm_localtime_r(benchmark::State& state) {
  for (auto _ : state) {
    for (__int64 v : insideValues()) benchmark::DoNotOptimize(localFields(v));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void Set_CVxDateTime(benchmark::State& state) {
  std::vector<CVxDateTime::Tm> fields;
  // The fields are worked out before the loop, so that only Set is timed.
  for (__int64 v : insideValues()) fields.push_back(fromMs(v).GetTm());
  CVxDateTime value;
  for (auto _ : state) {
    for (const CVxDateTime::Tm& t : fields) {
      value.Set(t.mday, t.mon, t.year, t.hour, t.min, t.sec);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void Set_mktime(benchmark::State& state) {
  std::vector<tm> fields;
  for (__int64 v : insideValues()) {
    tm f{};
    const tm local = localFields(v);
    // Only the six fields that Set also receives are copied. The weekday, day of the year and
    // daylight flag that localtime_r found stay behind, so mktime starts from the same knowledge.
    f.tm_year = local.tm_year;
    f.tm_mon = local.tm_mon;
    f.tm_mday = local.tm_mday;
    f.tm_hour = local.tm_hour;
    f.tm_min = local.tm_min;
    f.tm_sec = local.tm_sec;
    f.tm_isdst = -1;
    fields.push_back(f);
  }
  for (auto _ : state) {
    for (const tm& f : fields) {
      // mktime writes the resolved daylight flag back into its argument. Without the copy, later
      // passes would start with the answer and measure easier work.
      tm copy = f;
      benchmark::DoNotOptimize(mktime(&copy));
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void OwnPath_CVxDateTime(benchmark::State& state) {
  const CVxDateTime::TimeZone utc(CVxDateTime::GMT0);
  for (auto _ : state) {
    for (__int64 v : outsideValues()) benchmark::DoNotOptimize(fromMs(v).GetTm(utc));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void OwnPath_chrono(benchmark::State& state) {
  for (auto _ : state) {
    for (__int64 v : outsideValues()) benchmark::DoNotOptimize(chronoFields(v));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void Format_CVxDateTime(benchmark::State& state) {
  for (auto _ : state) {
    for (__int64 v : insideValues()) benchmark::DoNotOptimize(fromMs(v).Format(u"%Y-%m-%d %H:%M:%S"));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
// In a fixed zone the fields come from gmtime_r, which costs little.
void Format_CVxDateTime_UTC(benchmark::State& state) {
  const CVxDateTime::TimeZone utc(CVxDateTime::GMT0);
  for (auto _ : state) {
    for (__int64 v : insideValues()) benchmark::DoNotOptimize(fromMs(v).Format(u"%Y-%m-%d %H:%M:%S", utc));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
// strftime alone on fields computed before the loop.
void strftimeFields(benchmark::State& state, tm (*fieldsOf)(__int64)) {
  // fieldsOf selects local or UTC fields; it runs only here, so its cost stays out of the loop.
  std::vector<tm> fields;
  for (__int64 v : insideValues()) fields.push_back(fieldsOf(v));
  char buffer[64];
  for (auto _ : state) {
    for (const tm& f : fields) {
      benchmark::DoNotOptimize(strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &f));
      // DoNotOptimize keeps just the returned length. This makes the compiler treat the buffer as
      // read, so the written text counts as used.
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void Format_strftime_utc_fields(benchmark::State& state) { strftimeFields(state, utcFields); }
// The runtime's own work for the same text: the local fields and strftime.
void Format_localtime_r_strftime(benchmark::State& state) {
  char buffer[64];
  for (auto _ : state) {
    for (__int64 v : insideValues()) {
      const tm f = localFields(v);
      benchmark::DoNotOptimize(strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &f));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void Format_strftime_fields(benchmark::State& state) { strftimeFields(state, localFields); }

void ParseFormat_CVxDateTime(benchmark::State& state) {
  CVxDateTime value;
  for (auto _ : state) {
    for (const std::u16string& text : isoTextsWide())
      benchmark::DoNotOptimize(value.ParseFormat(text.c_str(), u"%Y-%m-%d %H:%M:%S", CVxDateTime()));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
// strptime gives only the fields; mktime makes them a value as ParseFormat does.
void ParseFormat_strptime_mktime(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : isoTexts()) {
      // strptime sets only what the format names, so each text starts from zeroed fields and
      // nothing is carried over from the one before.
      tm f{};
      benchmark::DoNotOptimize(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &f));
      f.tm_isdst = -1;
      benchmark::DoNotOptimize(mktime(&f));
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void ParseFormat_strptime(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : isoTexts()) {
      tm f{};
      benchmark::DoNotOptimize(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &f));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void FreeText_VX_ParseDateTime(benchmark::State& state) {
  CVxDateTime value;
  for (auto _ : state) {
    // The timing doesn't look at the returned length; checkResults has already shown that each of
    // these texts is consumed whole.
    for (const std::string& text : freeTexts()) benchmark::DoNotOptimize(VX_ParseDateTime(text.c_str(), &value));
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
void FreeText_strptime(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : freeTexts()) {
      tm f{};
      benchmark::DoNotOptimize(strptime(text.c_str(), "%B %d, %Y", &f));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

// Registration order is the running order, so each function is followed by its references.
BENCHMARK(ParseFormat_CVxDateTime);
BENCHMARK(ParseFormat_strptime_mktime);
BENCHMARK(ParseFormat_strptime);
BENCHMARK(FreeText_VX_ParseDateTime);
BENCHMARK(FreeText_strptime);
BENCHMARK(GetTm_CVxDateTime);
BENCHMARK(GetTm_localtime_r);
BENCHMARK(Set_CVxDateTime);
BENCHMARK(Set_mktime);
BENCHMARK(OwnPath_CVxDateTime);
BENCHMARK(OwnPath_chrono);
BENCHMARK(Format_CVxDateTime);
BENCHMARK(Format_localtime_r_strftime);
BENCHMARK(Format_strftime_fields);
BENCHMARK(Format_CVxDateTime_UTC);
BENCHMARK(Format_strftime_utc_fields);

// Written out instead of BENCHMARK_MAIN because the zone and the checks must come before any
// benchmark.
int main(int argc, char** argv) {
  // The 1 replaces a TZ inherited from the environment. This must come before the first use of
  // isoTexts or freeTexts, which keep local times.
  setenv("TZ", "Europe/Berlin", 1);
  // localtime_r isn't required to read TZ itself, so the zone is loaded explicitly.
  tzset();
  // Also builds all the value and text vectors, so no benchmark pays for them in its first pass.
  // It runs in full even when a filter selects a single benchmark.
  checkResults();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the options it knows; anything left over ends the program with 1 before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
