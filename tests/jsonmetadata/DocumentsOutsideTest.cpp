// The normalized documents against Python: the optics pattern with re and
// float(), the frame table with itertools.product, and every document
// written by dump() read strictly by json.loads and back.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// Each generated text is passed as the optics name with no loops, and the magnification read back
// is compared with what Python found. The parts are joined without separators, so awkward mixes
// arise: "3.x" alone has no match, ".5x" gives 5.0 and "1.4.5x" gives 4.5, because the search
// moves on past "1.".
TEST(DocumentsPython, OpticsMagnificationAgreesWithRe) {
  QDR_REQUIRE_TOOL(kPython);
  // Python makes the texts and the expected values; one JSON line each.
  const char* script = R"(
import json, random, re
random.seed(31)
parts = ['Plan', 'Apo', 'Fluor', '40', '60', '10.5', '1.4', 'x', 'X', ' ', '.', 'Oil', 'NA', '0', '7x', '2.', '.5x', '100X', '\u00b5m', '3.x']
for i in range(64):
    s = ''.join(random.choice(parts) for _ in range(random.randint(0, 8)))
    m = re.search(r'\d+(\.\d+)?x', s, re.I | re.A)
    print(json.dumps({'optics': s, 'expected': float(m.group(0)[:-1]) if m else None}))
)";
  bool ok = false;
  const std::vector<std::string> rows = qdr_test::splitLines(runPython(script, "", ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), 64u);
  // Metadata_dic stays empty so that the raw document offers no magnification of its own and the
  // optics text is the one source.
  const json raw = {{"Attributes_dic", {{"uiWidth_u32", 1u}}}, {"Metadata_dic", json::object()}};
  for (const std::string& line : rows) {
    const json row = json::parse(line);
    const json microscope = globalMetadata(raw, nullptr, {{"optics", row["optics"]}}, 0.0)["microscope"];
    // Without a match the whole microscope entry must be null, not an object that merely lacks the
    // magnification.
    if (row["expected"].is_null()) {
      EXPECT_TRUE(microscope.is_null()) << line;
    } else {
      EXPECT_EQ(microscope["objectiveMagnification"].get<double>(), row["expected"].get<double>()) << line;
    }
  }
}

// Builds the level at index `at` and, through recursion, everything below it. `at` must be below
// counts.size(), and counts may hold four entries at most, one for each type in the table.
json chainOf(const std::vector<std::uint32_t>& counts, std::size_t at) {
  // Distinct loop types down the chain: time, XY discrete, Z, custom.
  static const std::uint32_t kTypes[] = {1, 3, 4, 7};
  json level = {{"eType_u32", kTypes[at]}, {"uLoopPars_dic", {{"uiCount_u32", counts[at]}, {"dPeriod_dbl", 1.0}}}};
  if (at + 1 < counts.size()) level["ppNextLevelEx_dic"] = {{"i0000000000_dic", chainOf(counts, at + 1)}};
  return level;
}

// The rows must agree in order as well as in content, with the innermost loop running fastest:
// counts 2 and 3 give [0,0], [0,1], [0,2], [1,0] and so on.
TEST(DocumentsPython, FrameTableIsItertoolsProduct) {
  QDR_REQUIRE_TOOL(kPython);
  std::mt19937 random(32);
  std::vector<std::vector<std::uint32_t>> trees;
  std::string input;
  for (int t = 0; t < 40; ++t) {
    // One to four levels, which is as many as chainOf has types for.
    std::vector<std::uint32_t> counts(1 + random() % 4);
    // Counts start at 1 because a level of count 0 is not listed, which would break the comparison
    // of loop counts below. The largest table has 6^4 = 1296 rows.
    for (auto& c : counts) c = 1 + random() % 6;
    trees.push_back(counts);
    input += json(counts).dump() + "\n";
  }
  const char* script = R"(
import itertools, json, sys
for line in sys.stdin:
    print(json.dumps([list(r) for r in itertools.product(*[range(c) for c in json.loads(line)])]))
)";
  bool ok = false;
  const std::vector<std::string> rows = qdr_test::splitLines(runPython(script, input, ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), trees.size());
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const json raw = {{"Attributes_dic", {{"uiWidth_u32", 1u}}}, {"Experiment_dic", chainOf(trees[t], 0)}};
    FrameTable table;
    // Null attributes state no sequence count, so the table is the full product of the loop
    // counts.
    const json loops = experiment(raw, json(), table);
    ASSERT_EQ(loops.size(), trees[t].size());
    EXPECT_EQ(json(table), json::parse(rows[t])) << json(trees[t]).dump();
  }
}

TEST(DocumentsPython, EveryDocumentSurvivesJsonLoadsAndDumps) {
  QDR_REQUIRE_TOOL(kPython);
  const json raw = json::parse(R"({
    "Attributes_dic":{"uiWidth_u32":512,"uiHeight_u32":256,"uiComp_u32":1,"uiBpcSignificant_u32":12,
                      "uiSequenceCount_u32":6,"eCompression_i32":1,"dCompressionParam_dbl":85.0},
    "Experiment_dic":{"eType_u32":1,"uLoopPars_dic":{"i0000000000_dic":{"uiCount_u32":3,"dPeriod_dbl":515.0}},
      "ppNextLevelEx_dic":{"i0000000000_dic":{"eType_u32":4,"uLoopPars_dic":{"uiCount_u32":2,"dZStep_dbl":0.5,
        "dZLow_dbl":0.0,"dZHigh_dbl":0.5,"iType_i32":2,"wsZDevice_str":"Ti Z\u00b5"}}}},
    "Metadata_dic":{"dObjectiveMag_dbl":60.0,"dTimeAbsolute_dbl":2459000.25,"dXPos_dbl":-1e-300},
    "TextInfo_dic":{"TextInfoItem_13_str":"Plan Apo 60x \ud83d\udd2c"}})");
  FrameTable table;
  const json attributesDocument = attributes(raw);
  const json loops = experiment(raw, attributesDocument, table);
  const json info = textInfo(raw);
  // The loops must stay at index 2, where the check of number kinds below looks for them.
  const std::vector<json> documents = {attributesDocument, info, loops, globalMetadata(raw, loops, info, 1.0)};
  std::string input;
  // dump() without an indent escapes line breaks inside strings, so each document takes exactly
  // one input line and one answer line.
  for (const json& document : documents) input += document.dump() + "\n";
  bool ok = false;
  const std::vector<std::string> rows = qdr_test::splitLines(runPython(kStrictJsonScript, input, ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const json back = json::parse(rows[i]);
    // Equality in the JSON library converts between integers and floats, so 515 would pass for
    // 515.0 here; the kinds therefore need their own check.
    EXPECT_EQ(back, documents[i]) << rows[i];
    // Kinds kept: 515.0 stays a float, counts stay integers.
    if (i == 2) {
      EXPECT_TRUE(back[0]["parameters"]["periodMs"].is_number_float());
      EXPECT_TRUE(back[0]["count"].is_number_integer());
    }
  }
}

}  // namespace

namespace {

// Each line holds the base64 of four little-endian doubles, then the hex bytes of each one, all
// separated by spaces. The stream must be read in that order: the matrix data first, then one hex
// field per element.
TEST(DocumentsPython, CameraMatrixFromPythonStructIsBitExact) {
  QDR_REQUIRE_TOOL(kPython);
  const char* script = R"(
import base64, random, struct, sys
random.seed(34)
for i in range(30):
    values = [random.choice([random.uniform(-1e3, 1e3), 5e-324, -0.0, 1e308, random.random()]) for _ in range(4)]
    print(base64.b64encode(struct.pack('<4d', *values)).decode('ascii') + ' ' + ' '.join(struct.pack('<d', v).hex() for v in values))
)";
  bool ok = false;
  const std::vector<std::string> rows = qdr_test::splitLines(runPython(script, "", ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), 30u);
  for (const std::string& line : rows) {
    std::istringstream fields(line);
    std::string data;
    fields >> data;
    const json raw = {
        {"Attributes_dic", {{"uiComp_u32", 1u}}},
        {"Metadata_dic",
         {{"sPicturePlanes_dic",
           {{"uiCount_u32", 1u},
            {"sPlane_dic", {{"i0000000000_dic", {{"uiSampleIndex_u32", 0}}}}},
            {"sSampleSetting_dic",
             {{"a0_dic", {{"matCameraToStage_dic", {{"Columns_u32", 2}, {"Rows_u32", 2}, {"Data_bar", data}}}}}}}}}}}};
    const json matrix = metadata(raw, json::object(), {}, {})["channels"][0]["volume"]["cameraTransformationMatrix"];
    ASSERT_EQ(matrix.size(), 4u) << line;
    for (std::size_t k = 0; k < 4; ++k) {
      std::string hex;
      fields >> hex;
      // The bytes are compared instead of the values, since -0.0 == 0.0 would hide a lost sign. On
      // a little-endian host 1.0 reads "000000000000f03f", as struct.pack('<d') writes it.
      const double value = matrix[k].get<double>();
      unsigned char bytes[8];
      std::memcpy(bytes, &value, 8);
      char text[17];
      // Each call writes two digits and a terminator that the next call overwrites; the last
      // terminator lands in text[16], hence the 17 characters.
      for (int b = 0; b < 8; ++b) std::snprintf(text + 2 * b, 3, "%02x", bytes[b]);
      EXPECT_EQ(std::string(text, 16), hex) << line;
    }
  }
}

}  // namespace
