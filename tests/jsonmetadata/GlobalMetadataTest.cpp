// The global metadata document.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <limits>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// Builds raw metadata by hand, passes it to globalMetadata and compares the returned document with
// literal JSON. rawWith joins these shared attributes with an optional picture metadata section;
// the loop list, the text info object and the absolute time go in as separate arguments, and null
// stands for an absent one. The cases show which stored values are taken, which are replaced by a
// fallback, and which leave a member out or turn a section into null.
const json kAttributes = {{"uiWidth_u32", 512u},
                          {"uiHeight_u32", 256u},
                          {"uiSequenceCount_u32", 21u},
                          {"uiBpcInMemory_u32", 16u},
                          {"uiBpcSignificant_u32", 12u}};

// Only a null argument leaves Metadata_dic out. An empty object is kept as a section without
// members, and the two inputs give different documents.
json rawWith(const json& metadata) {
  json raw = {{"Attributes_dic", kAttributes}};
  if (!metadata.is_null()) raw["Metadata_dic"] = metadata;
  return raw;
}

// The negative step shows that only its size reaches the z calibration, as 0.3.
const json kLoops = json::parse(R"([
  {"type":"TimeLoop","count":3,"nestingLevel":0},
  {"type":"ZStackLoop","count":21,"nestingLevel":1,"parameters":{"stepUm":-0.3,"homeIndex":10}}])");

TEST(GlobalMetadataDocument, WithoutPictureMetadata) {
  const json document = globalMetadata(rawWith(nullptr), kLoops, nullptr, 2459000.5);
  // Without picture metadata the z voxel count is 1, although the loops hold 21 planes, and
  // relativeTimeMs is a plain 0.0 instead of being left out.
  const json expected = json::parse(R"({
    "contents":{"frameCount":21},
    "loops":{"TimeLoop":0,"ZStackLoop":1},
    "microscope":null,
    "position":{"stagePositionUm":[0.0,0.0,0.0]},
    "time":{"relativeTimeMs":0.0,"absoluteJulianDayNumber":2459000.5},
    "volume":{"voxelCount":[512,256,1],"bitsPerComponentInMemory":16,"bitsPerComponentSignificant":12,
              "componentDataType":"unsigned","axesInterpretation":["distance","distance","distance"],
              "axesCalibrated":[false,false,false],"axesCalibration":[1.0,1.0,1.0]}})");
  EXPECT_EQ(document, expected);
  // Caught by hand so that the message can be compared too. ADD_FAILURE does not throw, so it
  // reports a call that returned normally.
  try {
    globalMetadata({{"Metadata_dic", json::object()}}, nullptr, nullptr, 0.0);
    ADD_FAILURE() << "no attributes accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot parse image attributes");
  }
}

TEST(GlobalMetadataDocument, VolumeMicroscopeTimeAndPosition) {
  // Several values are unusable on purpose: the calibration is negative, and the zoom and the
  // absolute time are zero. dYPos_dbl and two matrix elements are absent.
  const json metadata = {
      {"ePictureXAxis_i32", 2},     {"bCalibrated_bol", true},    {"dCalibration_dbl", -0.5},
      {"dStgLgCT11_dbl", 1.0},      {"dStgLgCT22_dbl", 1.0},      {"wsObjectiveName_str", "Plan Apo"},
      {"dObjectiveMag_dbl", 60.0},  {"dObjectiveNA_dbl", 1.4},    {"dZoom_dbl", 0.0},
      {"dRefractIndex1_dbl", 1.33}, {"dRefractIndex2_dbl", 1.52}, {"dPinholeRadius_dbl", 25.0},
      {"dTimeMSec_dbl", 12.5},      {"eTimeSource_i32", 1},       {"dTimeAbsolute_dbl", 0.0},
      {"dXPos_dbl", 10.0},          {"dZPos_dbl", -3.0}};
  const json document = globalMetadata(rawWith(metadata), kLoops, nullptr, 7.5);
  const json& volume = document["volume"];
  EXPECT_EQ(volume["axesInterpretation"], json({"time", "distance", "distance"}));
  EXPECT_EQ(volume["axesCalibrated"], json({true, true, true}));
  // The stored -0.5 is not carried over, so x and y expect 1.0 while still counting as calibrated.
  // The z value is the size of the loop step, -0.3 giving 0.3.
  EXPECT_EQ(volume["axesCalibration"], json({1.0, 1.0, 0.3}));
  EXPECT_EQ(volume["voxelCount"], json({512, 256, 21}));
  // Only elements 11 and 22 are stored; the missing 12 and 21 are filled with 0.0.
  EXPECT_EQ(volume["cameraTransformationMatrix"], json({1.0, 0.0, 0.0, 1.0}));
  // Comparing the whole object also proves absences: the zero zoom gives no member. Index 1.52
  // wins over 1.33 when both are stored, and the pinhole radius 25.0 is doubled to 50.0.
  EXPECT_EQ(document["microscope"], json({{"objectiveName", "Plan Apo"},
                                          {"objectiveMagnification", 60.0},
                                          {"objectiveNumericalAperture", 1.4},
                                          {"immersionRefractiveIndex", 1.52},
                                          {"pinholeDiameterUm", 50.0}}));
  // The stored absolute time of 0.0 gives way to the caller's 7.5.
  EXPECT_EQ(document["time"],
            json({{"relativeTimeMs", 12.5}, {"timerSourceHardware", "NIDAQ"}, {"absoluteJulianDayNumber", 7.5}}));
  EXPECT_EQ(document["position"]["stagePositionUm"], json({10.0, 0.0, -3.0}));

  // Without loops the z axis stays uncalibrated; refractive index 2 alone is
  // not taken; a metadata section without members still gives the arrays.
  const json plain =
      globalMetadata(rawWith({{"dRefractIndex2_dbl", 1.52}, {"dPinholeRadius_dbl", 0.0}}), nullptr, nullptr, 7.5);
  EXPECT_EQ(plain["volume"]["axesCalibrated"], json({false, false, false}));
  EXPECT_EQ(plain["volume"]["axesCalibration"], json({1.0, 1.0, 1.0}));
  EXPECT_EQ(plain["volume"]["voxelCount"][2], 1);
  // The zero pinhole radius is refused like the lone index, so no member is left and the section
  // becomes null instead of an empty object.
  EXPECT_TRUE(plain["microscope"].is_null());
  EXPECT_EQ(plain["time"], json({{"absoluteJulianDayNumber", 7.5}}));
  EXPECT_TRUE(plain["loops"].is_null());
  // A stored NaN stays NaN, which dump() writes as null.
  const json nanTime =
      globalMetadata(rawWith({{"dTimeMSec_dbl", std::numeric_limits<double>::quiet_NaN()}}), nullptr, nullptr, 1.0);
  // Compared as text because NaN is unequal even to itself.
  EXPECT_EQ(nanTime["time"].dump(), R"({"absoluteJulianDayNumber":1.0,"relativeTimeMs":null})");
  // Significant 32 bits are floats.
  json raw32 = rawWith(json::object());
  // rawWith copied the shared attributes, so this change does not reach the other tests.
  raw32["Attributes_dic"]["uiBpcSignificant_u32"] = 32u;
  EXPECT_EQ(globalMetadata(raw32, nullptr, nullptr, 0.0)["volume"]["componentDataType"], "float");
}

TEST(GlobalMetadataDocument, MagnificationFromOpticsText) {
  struct Row {
    const char* optics;
    double expected;  // NaN: no member
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The number must stand directly before the x, in either case. In "1.5.3x" the match starts
  // again after the first dot and gives 5.3; in "12.x 7X" the dot lacks digits after it, so 7 is
  // found instead.
  const Row rows[] = {{"Plan Fluor 40X Oil", 40.0},
                      {"Apo 10.5x", 10.5},
                      {"no number", none},
                      {"1.5.3x", 5.3},
                      {"12.x 7X", 7.0},
                      {"x40", none}};
  for (const Row& row : rows) {
    const json info = {{"optics", row.optics}};
    // A stored magnification of 0.0 does not count, which lets the optics text supply the value.
    const json microscope = globalMetadata(rawWith({{"dObjectiveMag_dbl", 0.0}}), nullptr, info, 0.0)["microscope"];
    if (std::isnan(row.expected)) {
      EXPECT_TRUE(microscope.is_null()) << row.optics;
    } else {
      EXPECT_EQ(microscope["objectiveMagnification"], row.expected) << row.optics;
    }
  }
  // A 10^5-digit number: no recursion, and infinity past the double range.
  const json info = {{"optics", std::string(100000, '9') + "x"}};
  const json microscope = globalMetadata(rawWith(json::object()), nullptr, info, 0.0)["microscope"];
  EXPECT_EQ(microscope["objectiveMagnification"].get<double>(), std::numeric_limits<double>::infinity());
  // 302 is the library's id for a value of the wrong type: a non-string optics entry raises an
  // error and is not skipped.
  EXPECT_THAT([] { globalMetadata(rawWith(json::object()), nullptr, {{"optics", 5}}, 0.0); }, ThrowsJsonError(302));
  EXPECT_THAT(
      [] {
        globalMetadata(rawWith(json::object()), json::array({{{"type", 1}}}), nullptr, 0.0);
      },
      ThrowsJsonError(302));
}

}  // namespace
