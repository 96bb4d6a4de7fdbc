// Unit conversion, calibrations and the automatic unit; the factors and the
// temperature formulas are checked against GNU units.
#include "OutsideTool.h"
#include "TempDir.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/units/VxUnitConversion.h"
#include "qdr_system/units/VxUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks unit conversion, pixel calibration and the choice of a display unit, first with worked
// cases and then against the GNU units program. The comparison tests collect (have, want) queries,
// send them in one run through askGnuUnits and match the answers by position, so queries and
// results must be built and read in the same order. An answer that is not a number becomes this
// NaN, which is near nothing and so fails its comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(UnitConversion, CasesOfTheCatalogue) {
  struct Case {
    double value;
    int type, from, to;
    double expected;
  };
  // Velocity ids pack two units as (length id + 1) * 100 + time id: 316 is um/s and 315 is um/min,
  // hence the factor 60. An unknown target such as 99 returns the value unchanged.
  const Case cases[] = {
      {1, 1, 3, 2, 1000},    {1, 2, 3, 2, 1e6},        {1, 3, 4, 3, 1000},      {2, 1, 0, 2, 2},
      {2, 1, 2, 0, 2},       {100, 8, 22, 23, 373.15}, {0, 8, 23, 22, -273.15}, {212, 8, 24, 22, 100},
      {0, 8, 22, 24, 32},    {5, 8, 22, 99, 5},        {50, 7, 21, 20, 0.5},    {1, 10, 26, 25, 1000},
      {1, 11, 316, 315, 60}, {1, 11, 116, 115, 60},    {1, 11, 416, 316, 1000}, {3, 0, 29, 30, 3},
      {7, 5, 1, 2, 7},       {1, 6, 14, 16, 3600},     {1, 6, 16, 19, 1e9},     {9, 1, 9, 9, 9},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Convert_Unit_To_Unit(c.value, c.type, c.from, c.to), c.expected, 1e-9 * std::fabs(c.expected) + 1e-12)
        << c.value << " " << c.type << " " << c.from << " " << c.to;
  // The stored degree constant, not pi/180.
  EXPECT_EQ(Convert_Unit_To_Unit(180, 4, 11, 12), 180 * 0.017453292519943334);
  EXPECT_NE(Convert_Unit_To_Unit(180, 4, 11, 12), M_PI);
  EXPECT_NEAR(Convert_Unit_To_Unit(300, 8, 23, 24), 80.33, 0.005);
  // Length id 0 stands for pixels and has no fixed size, so its factor is NaN. Velocity 116
  // contains it, as 116 / 100 - 1 = 0, although 116 to 115 above still converts because the length
  // part is the same.
  EXPECT_TRUE(std::isnan(Get_Unit_MulFactor(1, 0)));
  EXPECT_TRUE(std::isnan(Get_Unit_MulFactor(11, 116)));
  EXPECT_EQ(Get_Unit_MulFactor(12, 29), 1);
  EXPECT_EQ(HowManyMillisecondsAmI(14), 3.6e6);
  // An id that is not a time counts as factor 1.
  EXPECT_EQ(HowManyMillisecondsAmI(42), 1);
  EXPECT_EQ(HowManyMicronsAmI(0), 1);
}

TEST(UnitConversion, Calibrations) {
  // The calibration is microns per pixel: 10 * 0.5 = 5 um, which is 0.005 mm.
  EXPECT_DOUBLE_EQ(Convert_Pixels_To_Unit(10, 1, 3, 0.5), 0.005);
  EXPECT_DOUBLE_EQ(Convert_Unit_To_Pixels(0.005, 1, 3, 0.5), 10);
  EXPECT_DOUBLE_EQ(Convert_Unit_To_Pixels(0.005, 1, 3, 0), 5);  // calibration 0 counts as 1
  // 4 * 0.5 * 0.5 = 1; the volume below goes the other way, 1 / 0.125 = 8.
  EXPECT_DOUBLE_EQ(Convert_Pixels_To_Unit(4, 2, 2, 0.5), 1);    // area: calibration squared
  EXPECT_DOUBLE_EQ(Convert_Unit_To_Pixels(1, 3, 2, 0.5), 8);    // volume: cubed
  EXPECT_EQ(Convert_Pixels_To_Unit(7, 1, 0, 0.5), 7);
  EXPECT_EQ(Convert_Unit_To_Pixels(7, 1, 0, 0.5), 7);
  // Between two real units the calibration plays no part; it matters only when one side is unit 0.
  EXPECT_DOUBLE_EQ(Convert_Unit_To_Unit_Cal(1, 1, 3, 2, 0.5), 1000);
  EXPECT_DOUBLE_EQ(Convert_Unit_To_Unit_Cal(0.005, 1, 3, 0, 0.5), 10);
  EXPECT_DOUBLE_EQ(Convert_Unit_To_Unit_Cal(10, 1, 0, 3, 0.5), 0.005);
  EXPECT_EQ(Convert_Unit_To_Unit_Cal(10, 1, 0, 3, 0), 0);  // from pixels a calibration 0 stays 0
  EXPECT_EQ(Convert_Unit_To_Unit_Cal(10, 1, 0, 0, 0.5), 10);
}

TEST(UnitConversion, AutomaticUnits) {
  struct Case {
    double value;
    int current, expected;
  };
  // The value is taken in ms for times and in um for lengths, whatever the current unit is: 200
  // from id 5 is 0.2 mm and gives mm. Bounds are exclusive in the case of 3.6e6 ms, exactly one
  // hour, which still gives minutes, while 5.4e6 gives hours. Zero, negative and non-finite
  // lengths fall back to id 0, such times to ms, and ids 8 and 9 are kept.
  const Case cases[] = {{5.4e6, 16, 14}, {3.6e6, 16, 15}, {0.5, 17, 18}, {0, 14, 17},  {2000, 19, 16},
                        {kNaN, 16, 17},  {kInf, 16, 17},  {1500, 2, 3},  {0.05, 2, 1}, {5e7, 2, 6},
                        {5e8, 2, 7},     {0, 2, 0},       {-3, 2, 0},    {kNaN, 2, 0}, {kInf, 3, 0},
                        {-kInf, 3, 0},   {1e-300, 2, 1},  {1e300, 2, 7}, {100, 9, 9},  {0.01, 8, 8},
                        {0, 24, 0},      {1, 2, 2},       {20, 2, 2},    {200, 5, 3},  {1e5, 1, 5}};
  for (const Case& c : cases) {
    // -1 is no unit id, so a call that writes nothing would be noticed.
    int unit = -1;
    Calc_Auto_Units(c.value, &unit, c.current);
    EXPECT_EQ(unit, c.expected) << c.value << " from " << c.current;
  }
  Calc_Auto_Units(1, nullptr, 2);  // a null target is ignored
}

TEST(UnitConversion, TimeCalibrationText) {
  double value = 900;
  CVxStringW unit;
  EXPECT_EQ(FormatTimeCalibration(&value, &unit), 0);
  EXPECT_EQ(value, 900);
  EXPECT_TRUE(unit == u"ms");
  // 900 ms stays in ms and 901 already changes to seconds, so both value and unit text are
  // rewritten together.
  value = 901;
  FormatTimeCalibration(&value, &unit);
  EXPECT_DOUBLE_EQ(value, 0.901);
  EXPECT_TRUE(unit == u"s");
  EXPECT_EQ(FormatTimeCalibration(nullptr, &unit), 0);
  EXPECT_EQ(FormatTimeCalibration(&value, nullptr), 0);
}

// --- GNU units --------------------------------------------------------------

const char* kGnuUnits = "/usr/bin/units";

// Asks GNU units for each pair (have, want) in one run; empty when it fails.
std::vector<double> askGnuUnits(const std::vector<std::pair<std::string, std::string>>& queries) {
  qdr_test::TempDir dir;
  const std::string path = dir.file("queries.txt");
  std::string input;
  // Each query takes two input lines, first the unit to convert and then the target.
  for (const auto& [have, want] : queries) input += have + "\n" + want + "\n";
  qdr_test::writeText(path, input);
  std::vector<double> answers;
  // Terse output at full precision without prompts leaves one line per answer. Error text is
  // merged into the same stream, so a refused query shows up as NaN or as a wrong count.
  const std::string command = std::string(kGnuUnits) + " -t -d max -q < " + path + " 2>&1";
  for (const std::string& line : qdr_test::runCommand(command).lines()) {
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    answers.push_back(end == line.c_str() ? kNaN : v);
  }
  return answers;
}

// gnu is null for areas, volumes and velocities, whose names are put together later from the
// length and time names.
struct Named {
  int id;
  const char* gnu;
};

TEST(UnitConversion, FactorsAgreeWithGnuUnits) {
  QDR_REQUIRE_TOOL(kGnuUnits);
  const std::vector<Named> lengths = {{1, "nm"}, {2, "um"}, {3, "mm"},  {4, "cm"},  {5, "dm"},
                                      {6, "m"},  {7, "km"}, {8, "mil"}, {9, "inch"}};
  const std::vector<Named> times = {{14, "hour"}, {15, "min"}, {16, "s"}, {17, "ms"}, {18, "us"}, {19, "ns"}};
  struct Group {
    int type;
    std::vector<Named> units;
    std::string base;
  };
  std::vector<Group> groups = {
      {1, lengths, "um"},
      {4, {{11, "degree"}, {12, "radian"}, {13, "gon"}}, "radian"},
      {6, times, "s"},
      {7, {{20, "1"}, {21, "percent"}}, "1"},
      {10, {{25, "nmol"}, {26, "umol"}, {27, "mmol"}, {28, "mol"}}, "nmol"},
  };
  Group area{2, {}, "um^2"}, volume{3, {}, "um^3"}, velocity{11, {}, "um/s"};
  for (const Named& l : lengths) {
    area.units.push_back({l.id, nullptr});
    volume.units.push_back({l.id, nullptr});
    // 9 lengths times 6 times give 54 velocity ids, for example (2 + 1) * 100 + 16 = 316.
    for (const Named& t : times) velocity.units.push_back({(l.id + 1) * 100 + t.id, nullptr});
  }
  groups.push_back(area);
  groups.push_back(volume);
  groups.push_back(velocity);

  // The GNU name of every unit of every group, and its size in the base unit.
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> queries;
  for (Group& g : groups)
    for (Named& u : g.units) {
      std::string name;
      if (g.type == 2 || g.type == 3) {
        for (const Named& l : lengths)
          if (l.id == u.id) name = std::string(l.gnu) + (g.type == 2 ? "^2" : "^3");
      } else if (g.type == 11) {
        // Undoes the packing of the id: 316 / 100 - 1 = 2 is um, and 316 % 100 = 16 is s.
        std::string l, t;
        for (const Named& x : lengths)
          if (x.id == u.id / 100 - 1) l = x.gnu;
        for (const Named& x : times)
          if (x.id == u.id % 100) t = x.gnu;
        name = l + "/" + t;
      } else {
        name = u.gnu;
      }
      // names and queries grow together, so one index serves both and the answers as well.
      names.push_back(name);
      queries.push_back({name, g.base});
    }
  const std::vector<double> sizes = askGnuUnits(queries);
  // The loops below index sizes by query position, so a short answer must stop the test here.
  ASSERT_EQ(sizes.size(), queries.size()) << "GNU units gave an unexpected answer";

  std::size_t q = 0;
  int pairs = 0;
  for (const Group& g : groups) {
    const std::size_t start = q;
    for (std::size_t i = 0; i < g.units.size(); ++i)
      for (std::size_t j = 0; j < g.units.size(); ++j) {
        // Dividing two sizes in the same base gives the factor between them: an hour is 3600 s and
        // a minute 60 s, so 60.
        const double expected = sizes[start + i] / sizes[start + j];
        const double got = Convert_Unit_To_Unit(1, g.type, g.units[i].id, g.units[j].id);
        EXPECT_NEAR(got, expected, 1e-12 * std::fabs(expected)) << names[start + i] << " -> " << names[start + j];
        ++pairs;
      }
    // Moves on to the next group's first answer; pairs are formed only within one group.
    q += g.units.size();
  }
  // Guards against groups that lost their units: velocities alone give 54 * 54 = 2916 pairs and
  // the others 308, together 3224.
  EXPECT_GT(pairs, 3000);
}

TEST(UnitConversion, TemperaturesAgreeWithGnuUnits) {
  QDR_REQUIRE_TOOL(kGnuUnits);
  const Named scales[] = {{22, "tempC"}, {23, "tempK"}, {24, "tempF"}};
  const double values[] = {-40, 0, 36.6, 100, 300, 1234.5};
  std::vector<std::pair<std::string, std::string>> queries;
  // Holds this library's results, while answers holds those of GNU units.
  std::vector<double> expected;
  for (const Named& from : scales)
    for (const Named& to : scales)
      for (double v : values) {
        if (from.id == 23 && v < 0) continue;  // below absolute zero: GNU units refuses
        char have[64];
        // The scales have different zero points, so the function form tempC(x) is needed instead
        // of a factor; 17 digits carry the double over unchanged.
        std::snprintf(have, sizeof have, "%s(%.17g)", from.gnu, v);
        queries.push_back({have, to.gnu});
        expected.push_back(Convert_Unit_To_Unit(v, 8, from.id, to.id));
      }
  const std::vector<double> answers = askGnuUnits(queries);
  ASSERT_EQ(answers.size(), queries.size());
  // The added 1 keeps the tolerance useful for results near 0, such as 32 F in Celsius.
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_NEAR(expected[i], answers[i], 1e-9 * (1 + std::fabs(answers[i])))
        << queries[i].first << " -> " << queries[i].second;
}

}  // namespace
