// Time values as text: conversions, the best unit, reading typed times and
// writing clock and number texts; numbers against Python, also under a host
// locale with a decimal comma.
#include "qdr_system/units/SVxND_TimeUtils.h"

#include "../intl/CatalogImage.h"
#include "CommaLocale.h"
#include "DiagCapture.h"
#include "OutsideTool.h"
#include "TempDir.h"
#include "qdr_system/intl/CVxLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Utils = SVxND_TimeUtils;

// Checks how times are converted, read from typed text and written as clock or number text. The
// parser works in place, so parse takes its own copy of the text and returns it as the call left
// it; write does the same job for the writing functions. Units 0 to 3 are msec, sec, min and hour.
// The last part sends random and edge numbers to Python once and compares the answers twice, first
// in the C locale and then under a decimal comma, so queries and answers must be finished before
// the locale changes.
std::u16string parse(std::u16string text, double& value, unsigned& unit) {
  Utils::ParseTimeString(text.data(), value, unit, 0);
  return text;
}

TEST(TimeUtils, UnitTables) {
  EXPECT_EQ(Utils::ConvertToMSec(1.5, 2), 90000);
  EXPECT_EQ(Utils::ConvertFromMSec(7200000, 3), 2);
  EXPECT_EQ(Utils::ConvertToMSec(3, 9), 3);  // an unknown unit counts as ms
  EXPECT_EQ(Utils::ConvertToRightUnit(5000, 1), 5);
  EXPECT_EQ(Utils::ConvertToRightUnit(5000, 0), 5000);
  EXPECT_EQ(Utils::ConvertToRightUnit(5000, 7), 5000);
  // The standard ids run the other way: unit 0 (msec) is 17 and unit 3 (hour) is 14. An unknown
  // unit gives 10.
  const int std[] = {17, 16, 15, 14};
  for (unsigned u = 0; u < 4; ++u) EXPECT_EQ(Utils::ConvertUnitToStdUnit(u), std[u]);
  EXPECT_EQ(Utils::ConvertUnitToStdUnit(4), 10);
  EXPECT_EQ(std::u16string(Utils::GetUnit(3)), u"hour(s)");
  EXPECT_EQ(Utils::GetUnit(4), nullptr);
  // A unit is chosen as soon as the time reaches one whole of it: 59999 ms is still seconds, 60000
  // is minutes. The sign is ignored, so -5000 gives seconds.
  const struct {
    double ms;
    unsigned unit;
  } best[] = {{999, 0}, {1000, 1}, {59999, 1}, {60000, 2}, {3600000, 3}, {-5000, 1}, {1e15, 3}, {0, 0}};
  for (const auto& b : best) EXPECT_EQ(Utils::GetBestTimeUnit(b.ms), b.unit) << b.ms;
}

TEST(TimeUtils, ParsesTypedTimes) {
  struct Case {
    std::u16string text;
    unsigned unitIn;
    double value;
    unsigned unit;
  };
  // Two clock parts stay in their unit, 1:30 being 1.5 minutes, while three parts become seconds:
  // 1:02:03 is 3600 + 120 + 3 = 3723. Text with no leading number gives 0 and keeps the unit
  // passed in; an unknown word after a number keeps the unit too.
  const Case cases[] = {
      {u"1:30", 2, 1.5, 2},     {u"1:30 min", 0, 1.5, 2},
      {u"1:02:03", 0, 3723, 1}, {u"100:2:3", 3, 360123, 1},
      {u"1,5 min", 0, 1.5, 2},  {u"90 s", 0, 90, 1},
      {u"90 ms", 1, 90, 0},     {u"2 h", 0, 2, 3},
      {u"2 hours", 0, 2, 3},    {u"5 xyz", 2, 5, 2},
      {u"5 minutes", 0, 5, 2},  {u"5\tSEC", 0, 5, 1},
      {u"", 1, 0, 1},           {u"abc", 1, 0, 1},
      {u":30", 1, 0, 1},        {u"No Delay", 1, 0, 1},
      {u"no wait", 2, 0, 2},    {u"2147483647:59:59", 0, 2147483647.0 * 3600 + 3599, 1},
      {u"1e3", 0, 1000, 0},     {u"2.5e-1 m", 1, 0.25, 2},
  };
  for (const Case& c : cases) {
    // -7 is no expected result, so a parse that fails to set the value cannot pass as 0.
    double value = -7;
    unsigned unit = c.unitIn;
    parse(c.text, value, unit);
    EXPECT_DOUBLE_EQ(value, c.value) << qdr_test::toUtf8(c.text);
    EXPECT_EQ(unit, c.unit) << qdr_test::toUtf8(c.text);
  }
  double value = 0;
  unsigned unit = 1;
  EXPECT_EQ(parse(u"1,5 min", value, unit), u"1.5 min");  // the caller's text is changed
  EXPECT_EQ(parse(u"1:30,5", value, unit), u"1:30,5");    // not with a colon
  // This phrase is matched without regard to case and yields -1, unlike "No Delay", which yields
  // 0.
  parse(u"NO ACQUISITION", value, unit);
  EXPECT_EQ(value, -1);
  // A null text is accepted and sets the value to 0.
  Utils::ParseTimeString(nullptr, value, unit, 0);
  EXPECT_EQ(value, 0);
}

// The buffer is one unit longer than the size told to f. The filler makes a missing terminator
// visible, because the returned text would then contain '#'.
std::u16string write(void (*f)(vxwchar*, unsigned __int64, double, unsigned, int, int), double value, unsigned unit,
                     int decimals, unsigned __int64 size = 64) {
  std::u16string buffer(size + 1, u'#');
  f(buffer.data(), size, value, unit, 0, decimals);
  return std::u16string(buffer.c_str());
}

TEST(TimeUtils, WritesTimes) {
  struct Case {
    int function;  // 0 without unit, 1 trimmed with unit, 2 HMS
    double value;
    unsigned unit;
    int decimals;
    std::u16string expected;
  };
  // Trimming drops zero decimals and zero clock parts but not zeros of the whole number: 10.0 is
  // "10", 1.0 hour is "1". Standard ids 14 to 17 work as units as well, and an unknown unit leaves
  // just the space. 59.99999 minutes are 3599.9994 s, which round to "60:00" and not to 59:60.
  // 2.675 gives 2.67 because its double lies slightly below the written number.
  const Case cases[] = {
      {1, 1.5, 1, 2, u"1.5 sec"},    {1, 2.0, 1, 2, u"2 sec"},
      {1, 10.0, 1, 2, u"10 sec"},    {1, 1.5, 3, 2, u"1:30 hour(s)"},
      {1, 1.0, 3, 2, u"1 hour(s)"},  {1, 12.0, 3, 2, u"12 hour(s)"},
      {1, 1.25, 2, 2, u"1:15 min"},  {1, 1.5, 16, 2, u"1.5 sec"},
      {1, 250, 17, 0, u"250 msec"},  {1, 0, 3, 0, u"0 hour(s)"},
      {1, 3.5, 9, 1, u"3.5 "},       {2, 1.5, 3, 2, u" 1:30:00 hour(s)"},
      {2, 1.5, 16, 2, u"1.50 sec"},  {2, 1.5, 14, 0, u" 1:30:00 hour(s)"},
      {2, 2.5, 15, 0, u" 2:30 min"}, {2, 7, 17, 1, u"7.0 msec"},
      {0, 1.5, 3, 0, u" 1:30:00"},   {0, 59.99999, 2, 0, u"60:00"},
      {0, 2.675, 1, 2, u"2.67"},     {0, 3e13, 3, 0, u"30000000000000:00:00"},
  };
  // The order must match the numbers in Case::function.
  void (*const functions[])(vxwchar*, unsigned __int64, double, unsigned, int, int) = {
      &Utils::TimeDoubleToTimeStringWithoutUnit, &Utils::TimeDoubleToTimeString, &Utils::TimeDoubleToTimeStringHMS};
  qdr_test::DiagCapture capture;
  for (const Case& c : cases)
    EXPECT_EQ(write(functions[c.function], c.value, c.unit, c.decimals), c.expected)
        << c.function << " " << c.value << " " << c.unit;
  // None of these cases may write a trace; 3e13 is large but still within the limit.
  EXPECT_TRUE(capture.empty());
}

// A catalog of the library's project holding the unit words and "No Acquisition".
std::vector<unsigned char> wordCatalog(const std::string& tag) {
  std::vector<qdr_test::CatalogEntry> entries = {qdr_test::catalogHeader(CVxLocale::ProjectId(), "nplurals=2;")};
  for (const char* id : {"msec", "sec", "min", "hour(s)", "No Acquisition"}) {
    qdr_test::CatalogEntry e;
    e.id = id;
    // The tag in front of each word shows which catalog answered.
    e.forms = {tag + id};
    // Copying char by char is a valid widening here because the tags and ids are plain ASCII.
    e.wideForms = {std::u16string(e.forms[0].begin(), e.forms[0].end())};
    entries.push_back(e);
  }
  qdr_test::CatalogOptions options;
  options.dualText = true;
  options.hashSize = 7;
  return qdr_test::buildCatalog(entries, options);
}

// The words are looked up under the source unit "units\units". With two
// catalogs of the same project in play, the source unit decides which one is
// tried first, so a lookup under the build's file path would find the other.
TEST(TimeUtils, WordsAreTranslatedUnderTheCataloguesSourceUnit) {
  // Only the addresses matter: each one serves as the identity of a module.
  static char moduleA, moduleB;
  // The destructor also runs when an ASSERT leaves the test early, so neither catalog stays
  // registered for later tests.
  struct RemoveCatalogs {
    ~RemoveCatalogs() {
      CVxLocale::RemoveCatalog(&moduleA, -1);
      CVxLocale::RemoveCatalog(&moduleB, -1);
    }
  } removeCatalogs;
  CVxLocale::SetModuleLangId(&moduleA, 1031);
  CVxLocale::SetModuleLangId(&moduleB, 1033);
  const std::vector<unsigned char> a = wordCatalog("A-"), b = wordCatalog("B-");
  ASSERT_TRUE(CVxLocale::AddCatalog(a.data(), static_cast<unsigned>(a.size()), &moduleA, 1031));
  ASSERT_TRUE(CVxLocale::AddCatalog(b.data(), static_cast<unsigned>(b.size()), &moduleB, 1033));
  // The two source units disagree here, so the test tells them apart.
  ASSERT_EQ(std::u16string(VX_GetTranslation(u"sec", "units\\units")), u"A-sec");
  ASSERT_EQ(std::u16string(VX_GetTranslation(u"sec", "/build/src/qdr_system/units/SVxND_TimeUtils.cpp")), u"B-sec");

  const char16_t* words[] = {u"A-msec", u"A-sec", u"A-min", u"A-hour(s)"};
  for (unsigned u = 0; u < 4; ++u) EXPECT_EQ(std::u16string(Utils::GetUnit(u)), words[u]) << u;
  // The writer must take its unit word from the same catalog as GetUnit.
  EXPECT_EQ(write(&Utils::TimeDoubleToTimeString, 1.5, 1, 2), u"1.5 A-sec");
  double value = 5;
  unsigned unit = 1;
  // The parser compares with the translated phrase, again without regard to case.
  parse(u"a-no acquisition", value, unit);
  EXPECT_EQ(value, -1);
}

TEST(TimeUtils, OutOfRangeValuesAreReportedAndWrittenAsPlaceholders) {
  // One value below 0, one above the limit of 3.1556952e13, and two that are not finite.
  const double bad[] = {-1, 4e13, NAN, -INFINITY};
  for (double v : bad) {
    qdr_test::DiagCapture capture;
    EXPECT_EQ(write(&Utils::TimeDoubleToTimeString, v, 1, 2), u"???");
    EXPECT_EQ(write(&Utils::TimeDoubleToTimeStringHMS, v, 3, 2), u"???");
    EXPECT_EQ(write(&Utils::TimeDoubleToTimeStringWithoutUnit, v, 3, 2), u" 0:00:00");
    EXPECT_EQ(write(&Utils::TimeDoubleToTimeStringWithoutUnit, v, 2, 2), u" 0:00");
    EXPECT_EQ(write(&Utils::TimeDoubleToTimeStringWithoutUnit, v, 1, 2), u"0");
    // One trace for each of the five calls; the capture is made anew for each value so that counts
    // do not add up.
    EXPECT_EQ(capture.traceCount(), 5u);
    EXPECT_TRUE(
        capture.containsMessage(u"SVxNDTimeUtils::TimeDoubleToTimeString: Attempting to convert negative "
                                u"time, or time longer than a millenium to string: "));
  }
  qdr_test::DiagCapture capture;
  // The limit itself is still valid. It applies to the number as given and not to its length in
  // ms, since 3e13 hours were written above.
  EXPECT_EQ(write(&Utils::TimeDoubleToTimeString, 3.1556952e13, 0, 0), u"31556952000000 msec");
  EXPECT_TRUE(capture.empty());
}

TEST(TimeUtils, CallerBuffersAreNeverOverrun) {
  // Each size cuts the text; the guard unit after the buffer stays untouched.
  const std::u16string full = u"12345.5 sec";
  qdr_test::DiagCapture capture;  // the out-of-range rounds
  // The full text has 11 units, so sizes 1 to 13 cover an empty result, each cut, the exact fit at
  // 12 and one to spare.
  for (unsigned __int64 size = 1; size <= full.size() + 2; ++size) {
    std::u16string buffer(size + 1, u'#');
    Utils::TimeDoubleToTimeString(buffer.data(), size, 12345.5, 1, 0, 3);
    EXPECT_EQ(buffer[size], u'#') << size;
    // One unit of the size belongs to the terminator, so size 5 leaves "1234".
    EXPECT_EQ(std::u16string(buffer.c_str()), full.substr(0, std::min<std::size_t>(size - 1, full.size()))) << size;
    std::u16string hms(size + 1, u'#');
    Utils::TimeDoubleToTimeStringHMS(hms.data(), size, 1.5, 3, 0, 0);
    EXPECT_EQ(hms[size], u'#');
    std::u16string unknown(size + 1, u'#');
    Utils::TimeDoubleToTimeString(unknown.data(), size, -1, 1, 0, 0);
    EXPECT_EQ(unknown[size], u'#');
  }
  // A null buffer and a size of 0 are both accepted, and nothing is written.
  Utils::TimeDoubleToTimeString(nullptr, 10, 1, 1, 0, 0);
  std::u16string untouched(4, u'#');
  Utils::TimeDoubleToTimeStringHMS(untouched.data(), 0, 1, 1, 0, 0);
  EXPECT_EQ(untouched, u"####");
  // A huge count of decimals is cut by the buffer, not by the heap.
  EXPECT_EQ(write(&Utils::TimeDoubleToTimeStringWithoutUnit, 0.5, 1, 1000000000, 8), u"0.50000");
}

// --- Python, digit for digit --------------------------------------------------------

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// values and decimals belong together by index. Python's answers come back in the order values
// first, then numbers.
struct Oracle {
  std::vector<double> values;
  std::vector<int> decimals;
  std::vector<std::string> numbers;  // texts for float()
};

Oracle makeQueries() {
  Oracle o;
  // The fixed seed repeats the same draws, so a failure can be reproduced.
  std::mt19937_64 random(20261226);
  // This is the exponent of ten. Draws near 13 can pass the upper limit of the writer, and
  // compareWithPython leaves those out.
  std::uniform_real_distribution<double> magnitude(-8, 13);
  for (int i = 0; i < 300; ++i) {
    o.values.push_back(std::pow(10.0, magnitude(random)) * std::uniform_real_distribution<double>(1, 9.99)(random));
    // 0 to 20 decimals, more than a double's 17 significant digits, so the exact binary value has
    // to be written out.
    o.decimals.push_back(static_cast<int>(random() % 21));
  }
  for (double edge : {0.0, 0.5, 1.5, 2.5, 0.125, 2.675, 1e-7, 3.1556952e13, 0.05, 9.995}) {
    for (int d : {0, 1, 2, 3, 17}) o.values.push_back(edge), o.decimals.push_back(d);
  }
  for (int i = 0; i < 300; ++i) {
    char text[64];
    const double v = std::pow(10.0, magnitude(random));
    // Takes turns between round-trip digits, fixed decimals, exponents and long digit strings.
    switch (i % 4) {
      case 0: std::snprintf(text, sizeof text, "%.17g", v); break;
      case 1: std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 12), v); break;
      case 2: std::snprintf(text, sizeof text, "%.9e", v); break;
      default:
        std::snprintf(text, sizeof text, "%llu.%llu", static_cast<unsigned long long>(random() % 100000),
                      static_cast<unsigned long long>(random()));
        break;
    }
    // The C locale's snprintf above: the texts hold points.
    o.numbers.push_back(text);
  }
  // Covers a sign, leading blanks, a missing digit on either side of the point, a subnormal, an
  // overflow to infinity and more digits than a double holds.
  for (const char* edge : {"0", "-0.5", "  42", "7.", ".5", "1e-320", "1e400", "123456789012345678901234567890",
                           "0.1000000000000000055511151231257827", "2.2250738585072011e-308"})
    o.numbers.push_back(edge);
  return o;
}

// Python's answers: one line per query ('%.*f' texts, then float().hex()).
std::vector<std::string> askPython(const Oracle& o, const qdr_test::TempDir& dir) {
  const std::string input = dir.file("queries.txt");
  {
    // The inner block closes the stream, so the file is complete before Python opens it.
    std::ofstream out(input);
    char hex[64];
    for (std::size_t i = 0; i < o.values.size(); ++i) {
      // Hexadecimal floats carry the exact double, so no decimal rounding gets in between the two
      // sides.
      std::snprintf(hex, sizeof hex, "%a", o.values[i]);
      out << "f " << o.decimals[i] << " " << hex << "\n";
    }
    for (const std::string& n : o.numbers) out << "p " << n << "\n";
  }
  // Splitting just once keeps the leading blanks of a number such as "  42", and hex() returns the
  // result without loss.
  const std::string script =
      "import sys\n"
      "for line in open(sys.argv[1]):\n"
      "    kind, rest = line.rstrip('\\n').split(' ', 1)\n"
      "    if kind == 'f':\n"
      "        d, h = rest.split(' ')\n"
      "        print('%.*f' % (int(d), float.fromhex(h)))\n"
      "    else:\n"
      "        print(float(rest).hex())\n";
  const std::string scriptPath = dir.file("oracle.py");
  qdr_test::writeText(scriptPath, script);
  return qdr_test::runCommand(std::string(qdr_test::kPython) + " '" + scriptPath + "' '" + input + "'").lines();
}

// `parsed` holds Python's float() answers, read in the C locale.
void compareWithPython(const Oracle& o, const std::vector<std::string>& answers, const std::vector<double>& parsed) {
  // Runs on through both loops, since the answers to the number texts follow those to the values.
  std::size_t a = 0;
  for (std::size_t i = 0; i < o.values.size(); ++i, ++a) {
    vxwchar buffer[256];
    // Unit 1 is seconds, which are written as a plain number and not as clock text, so the result
    // can be compared with '%.*f'.
    Utils::TimeDoubleToTimeStringWithoutUnit(buffer, 256, o.values[i], 1, 0, o.decimals[i]);
    const bool outOfRange = o.values[i] > 3.1556952e13;
    // An out-of-range value has no number text to compare, but its answer is still stepped over to
    // keep the index aligned.
    if (!outOfRange) {
      EXPECT_EQ(narrow(buffer), answers[a]) << o.values[i] << " " << o.decimals[i];
    }
  }
  for (const std::string& n : o.numbers) {
    std::u16string text(n.begin(), n.end());
    // Some typed with a decimal comma and a unit word: they read the same.
    std::u16string comma = text;
    for (auto& c : comma) {
      if (c == u'.') c = u',';
    }
    comma += u" sec";
    // -1 is not among the expected numbers, so a value left unset would fail.
    double value = -1, valueComma = -1;
    unsigned unit = 0, unitComma = 0;
    Utils::ParseTimeString(text.data(), value, unit, 0);
    Utils::ParseTimeString(comma.data(), valueComma, unitComma, 0);
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", value);
    // parsed holds only the answers to the number texts, so the count of values is taken off: with
    // 350 values, answer 350 is parsed[0].
    const double expected = parsed[a - o.values.size()];
    // Equality is exact and also holds for infinity, the result of 1e400.
    EXPECT_EQ(value, expected) << n << " " << hex << " vs " << answers[a];
    EXPECT_EQ(valueComma, expected) << n;
    EXPECT_EQ(unitComma, 1u) << n;
    ++a;
  }
}

TEST(TimeUtils, NumbersAgreeWithPythonInTheCAndACommaLocale) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  qdr_test::TempDir dir;
  const Oracle o = makeQueries();
  // Must run before the locale changes, because snprintf would otherwise write commas into the
  // queries.
  const std::vector<std::string> answers = askPython(o, dir);
  ASSERT_EQ(answers.size(), o.values.size() + o.numbers.size()) << "python3 gave an unexpected answer";
  std::vector<double> parsed;
  for (std::size_t a = o.values.size(); a < answers.size(); ++a)
    parsed.push_back(std::strtod(answers[a].c_str(), nullptr));  // C99 hex floats, still in the C locale
  qdr_test::DiagCapture quiet;                                   // out-of-range draws write trace lines
  compareWithPython(o, answers, parsed);
  qdr_test::CommaLocale comma(LC_ALL);
  if (!comma.active()) QDR_SKIP_UNLESS_CI("no locale with a decimal comma could be made (localedef)");
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Without this proof that the C library now writes commas, the second comparison could pass
  // while testing nothing new.
  ASSERT_STREQ(probe, "1,5") << "the host locale is in effect";
  // The same answers must hold again, which shows that reading and writing do not depend on the
  // host locale.
  compareWithPython(o, answers, parsed);
}

}  // namespace
