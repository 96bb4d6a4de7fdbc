// Wavelength colours, rainbow tables and the CIE table, checked against the
// published table in colord-data and the D65 white point.
#include "qdr_system/types/VxWavelengthColor.h"

#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the wavelength colours, the rainbow tables and the 1 nm colour-matching table through
// plain calls that share no changing state. The table tests read rows through rowAt and hold them
// against quoted values, colord's 5 nm data and the output of the generator script. The colour
// tests compare packed numbers with red in the low byte, then green, then blue, so 0xFF is red and
// 0xFF0000 is blue. Tests that read a data file from disk skip themselves when it is absent.
const SVxColorMatchingFunction& cie = g_ColorMatchingFunction_CIE2deg;

// Rows start at 360 and are 1 nm apart, so 555 nm is row 195. The index is not checked here: nm
// must lie within 360..830.
const SVxColorMatchingRow& rowAt(int nm) { return cie.pRows[nm - 360]; }

// The data sets (lines between BEGIN_DATA and END_DATA) of a colord spectral file.
std::vector<std::vector<double>> readColordSets(const std::string& path) {
  // A file that cannot be opened gives no lines and so no sets, which the callers' size assertions
  // turn into a failure.
  std::ifstream in(path);
  std::vector<std::vector<double>> sets;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    // rfind from position 0 is a prefix test. BEGIN_DATA_FORMAT has the same prefix and must be
    // excluded, or the format block would be read as numbers.
    if (line.rfind("BEGIN_DATA", 0) == 0 && line.rfind("BEGIN_DATA_FORMAT", 0) != 0) {
      data = true;
    } else if (line.rfind("END_DATA", 0) == 0 && line.rfind("END_DATA_FORMAT", 0) != 0) {
      break;
    } else if (data) {
      std::istringstream values(line);
      std::vector<double> set;
      // strtod turns a token that is not a number into 0 instead of ending the row, so stray words
      // change the set's size.
      for (std::string token; values >> token;) set.push_back(std::strtod(token.c_str(), nullptr));
      sets.push_back(set);
    }
  }
  return sets;
}

constexpr const char* kColordCmf = "/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf";
constexpr const char* kColordD65 = "/usr/share/colord/illuminant/CIE-D65.sp";

TEST(CieTable, ShapeAndQuotedRows) {
  ASSERT_EQ(cie.iCount, 471);
  // Exact comparison is sound because whole numbers of this size have exact doubles; the last row
  // is 360 + 470 = 830.
  for (int i = 0; i < cie.iCount; ++i) EXPECT_EQ(cie.pRows[i].dWavelength, 360 + i);
  struct Quoted {
    int nm;
    double x, y, z;
  } quoted[] = {{360, 0.0001299, 0.000003917, 0.0006061},
                {361, 0.000145847, 0.00000439358, 0.000680879},
                {555, 0.5120501, 1.0, 0.005749999},
                {830, 0.00000125114, 0.00000045181, 0}};
  for (const Quoted& q : quoted) {
    EXPECT_EQ(rowAt(q.nm).dX, q.x) << q.nm;
    EXPECT_EQ(rowAt(q.nm).dY, q.y) << q.nm;
    EXPECT_EQ(rowAt(q.nm).dZ, q.z) << q.nm;
  }
}

// Every 5-nm row equals Debian's colord-data table; the rows kept rounded to
// fewer digits agree to their last digit.
TEST(CieTable, FiveNanometreRowsMatchColord) {
  if (!std::filesystem::exists(kColordCmf)) GTEST_SKIP() << kColordCmf << " is missing (package colord-data)";
  const auto sets = readColordSets(kColordCmf);
  ASSERT_EQ(sets.size(), 3u);
  // Only the presence of a key matters: it selects the relative tolerance below instead of exact
  // equality.
  const std::map<int, bool> rounded = {{360, true}, {361, true}, {555, true}, {830, true}};
  // 95 rows cover the range: 360 + 5 * 94 = 830.
  for (int k = 0; k < 95; ++k) {
    const int nm = 360 + 5 * k;
    const double mine[3] = {rowAt(nm).dX, rowAt(nm).dY, rowAt(nm).dZ};
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(sets[c].size(), 95u);
      if (rounded.count(nm)) {
        // The tolerance scales with the reference, about 5e-7 for a value of 0.512; where the
        // reference is 0, an exact match is required.
        EXPECT_NEAR(mine[c], sets[c][k], 1e-6 * sets[c][k]) << nm << " channel " << c;
      } else {
        EXPECT_EQ(mine[c], sets[c][k]) << nm << " channel " << c;
      }
    }
  }
}

// D65 through the table and the sRGB matrix is white.
TEST(CieTable, D65IsWhite) {
  if (!std::filesystem::exists(kColordD65)) GTEST_SKIP() << kColordD65 << " is missing (package colord-data)";
  const auto sets = readColordSets(kColordD65);
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].size(), 107u);  // 300 .. 830 nm
  double X = 0, Y = 0, Z = 0;
  for (int nm = 360; nm <= 830; nm += 5) {
    // The illuminant starts at 300 nm in 5 nm steps, so 360 reads entry 12 and 830 reads entry
    // 106, the last one.
    const double s = sets[0][(nm - 300) / 5];
    // The 5 nm step width is left out of the sums because the division by Y cancels it.
    X += s * rowAt(nm).dX, Y += s * rowAt(nm).dY, Z += s * rowAt(nm).dZ;
  }
  // X and Z must be divided before Y is overwritten with 1.
  X /= Y, Z /= Y, Y = 1;
  // Each line is one matrix row, giving linear red, green and blue; white means that all three are
  // 1.
  EXPECT_NEAR(3.24071 * X - 1.53726 * Y - 0.498571 * Z, 1, 1e-3);
  EXPECT_NEAR(-0.969258 * X + 1.87599 * Y + 0.0415557 * Z, 1, 1e-3);
  EXPECT_NEAR(0.0556352 * X - 0.203996 * Y + 1.05707 * Z, 1, 1e-3);
}

// The committed table is what the generator makes of the published data.
TEST(CieTable, GeneratedSourceIsCurrent) {
  QDR_REQUIRE_TOOL(qdr_test::kPython);
  const std::string data = std::string(QDR_TEST_SOURCE_DIR) + "/data/cie1931_2deg_1nm.csv";
  if (!std::filesystem::exists(data)) GTEST_SKIP() << "needs " << data;
  const std::string source = std::string(QDR_TEST_SOURCE_DIR) + "/src/qdr_system/types/VxCieColorMatching.cpp";
  // The fresh copy goes to the build directory, so the committed source is not overwritten by the
  // test.
  const std::string fresh = std::string(QDR_TEST_BINARY_DIR) + "/VxCieColorMatching.regenerated.cpp";
  const std::string command =
      std::string(qdr_test::kPython) + " " + QDR_TEST_SOURCE_DIR + "/scripts/gen_cie_table.py " + data + " " + fresh;
  const qdr_test::CommandResult generated = qdr_test::runCommand(command);
  ASSERT_EQ(generated.status, 0) << command << "\n" << generated.output;
  // A mismatch here does not end the test, so the fresh copy is still removed.
  EXPECT_EQ(qdr_test::readText(fresh), qdr_test::readText(source));
  std::filesystem::remove(fresh);
}

TEST(WavelengthColor, SRgbColours) {
  // The range is half open: 360 has a colour and 829.5 too, but 830 gives 0. 0xFF002C reads as
  // blue 255, green 0, red 44.
  struct Case {
    double nm;
    unsigned colour;
  } cases[] = {{650, 0xFF}, {520, 0xFF00}, {360, 0xFF002C}, {829.5, 0xFF}, {830, 0},
               {359, 0},    {1e9, 0},      {-5, 0},         {NAN, 0}};
  for (const Case& c : cases) {
    // The filler shows that wavelengths outside the range, and NaN, really write 0 instead of
    // leaving the target alone.
    unsigned colour = 0xDEADBEEF;
    EXPECT_EQ(VX_sRGBFromWavelength(&colour, c.nm), VX_OK);
    EXPECT_EQ(colour, c.colour) << c.nm;
  }
  // Every colour of the visible range has 255 in its largest channel.
  for (double nm = 360; nm < 830; nm += 0.7) {
    unsigned colour = 0;
    VX_sRGBFromWavelength(&colour, nm);
    // The shift binds tighter than the mask, so this is (colour >> 8) & 0xFF.
    const unsigned r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
    EXPECT_EQ(std::max({r, g, b}), 255u) << nm;
    EXPECT_EQ(colour >> 24, 0u);
  }
  EXPECT_EQ(VX_sRGBFromWavelength(nullptr, 500), VX_E_BADARG);
}

TEST(WavelengthColor, QuickColours) {
  // Both functions must give the same colour for each case. 0x7F is half of 255 cut down, 127.5 to
  // 127; rounding would give 0x80.
  struct Case {
    double nm;
    unsigned colour;
  } cases[] = {{0.3, 0xFFFFFF}, {300, 0xFF00FF}, {400, 0xFF0071}, {440, 0xFF0000}, {465, 0xFF7F00},
               {500, 0x7FFF00}, {545, 0xFF7F},   {610, 0x7FFF},   {720, 0xBF},     {800, 0x7F},
               {1000, 0x7F},    {350, 0xFF00FF}, {639.999, 0xFF}};
  for (const Case& c : cases) {
    unsigned one = 0, two = 0;
    EXPECT_EQ(VX_RGBFromWavelength(&one, c.nm), VX_OK);
    EXPECT_EQ(VX_RGBFromWavelength2(&two, c.nm), VX_OK);
    EXPECT_EQ(one, c.colour) << c.nm;
    EXPECT_EQ(two, c.colour) << c.nm;
  }
  unsigned untouched = 0x123456;
  // NaN succeeds but leaves the target as it was, unlike VX_sRGBFromWavelength, which writes 0.
  EXPECT_EQ(VX_RGBFromWavelength(&untouched, NAN), VX_OK);
  EXPECT_EQ(untouched, 0x123456u);
  EXPECT_EQ(VX_RGBFromWavelength(nullptr, 500), VX_E_BADARG);
  EXPECT_EQ(VX_RGBFromWavelength2(nullptr, 500), VX_E_BADARG);
}

TEST(RainbowTable, WorkedTables) {
  unsigned six[6];
  ASSERT_EQ(VX_RGBRainbowColorTable(six, 6), VX_OK);
  EXPECT_EQ(std::vector<unsigned>(six, six + 6),
            (std::vector<unsigned>{0xFF00FF, 0xFF, 0xFFFF, 0xFF00, 0xFFFF00, 0xFF0000}));
  // Eleven entries make five spans of two steps, so each pure colour is followed by a midpoint:
  // between magenta 0xFF00FF and red 0xFF lies 0x7F00FF.
  unsigned eleven[11];
  ASSERT_EQ(VX_RGBRainbowColorTable(eleven, 11), VX_OK);
  EXPECT_EQ(std::vector<unsigned>(eleven, eleven + 11),
            (std::vector<unsigned>{0xFF00FF, 0x7F00FF, 0xFF, 0x7FFF, 0xFFFF, 0xFF7F, 0xFF00, 0x7FFF00, 0xFFFF00,
                                   0xFF7F00, 0xFF0000}));
}

TEST(RainbowTable, ExactlyNEntriesWithPureJoints) {
  // Most of these sizes do not divide evenly into five spans (7 entries have 6 steps), yet the
  // pure colours must still be hit exactly.
  for (unsigned n : {6u, 7u, 8u, 9u, 10u, 13u, 22u, 1001u}) {
    // The extra entry is a guard against writing past n, and the filler has a nonzero top byte, so
    // an unwritten entry stands out.
    std::vector<unsigned> table(n + 1, 0xABCDEF01u);
    ASSERT_EQ(VX_RGBRainbowColorTable(table.data(), n), VX_OK) << n;
    EXPECT_EQ(table[n], 0xABCDEF01u) << n;
    EXPECT_EQ(table[0], 0xFF00FFu) << n;
    EXPECT_EQ(table[n - 1], 0xFF0000u) << n;
    // Red, yellow, green and cyan each appear exactly once, in this order.
    std::vector<unsigned> joints;
    for (unsigned i = 0; i < n; ++i) {
      EXPECT_NE(table[i], 0xABCDEF01u) << n << " entry " << i;
      if (table[i] == 0xFF || table[i] == 0xFFFF || table[i] == 0xFF00 || table[i] == 0xFFFF00) {
        joints.push_back(table[i]);
      }
    }
    EXPECT_EQ(joints, (std::vector<unsigned>{0xFF, 0xFFFF, 0xFF00, 0xFFFF00})) << n;
  }
  unsigned small[5] = {1, 2, 3, 4, 5};
  // Six is the smallest accepted size, one entry for each pure colour; a refused call leaves the
  // first entry unchanged.
  for (unsigned n : {0u, 1u, 5u}) EXPECT_EQ(VX_RGBRainbowColorTable(small, n), VX_E_BADARG) << n;
  EXPECT_EQ(small[0], 1u);
  EXPECT_EQ(VX_RGBRainbowColorTable(nullptr, 10), VX_E_BADARG);
}

}  // namespace
