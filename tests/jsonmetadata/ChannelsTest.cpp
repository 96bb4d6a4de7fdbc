// The channels metadata document.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cstring>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// The tests pass raw acquisition metadata and a document of global groups to metadata() and check
// the channels document that comes back. Each picture plane becomes one channel entry, which
// starts from copies of the global loops, volume and microscope groups and then takes values from
// the plane and from the sample setting it points to. Component minima and maxima are two flat
// lists that the planes share, so a plane's slice depends on the planes before it. Without a
// metadata dictionary one fallback channel is built from the image attributes. The last test
// measures how the memory budget grows with the copies.
const json kGlobal = json::parse(R"({
  "contents":{"frameCount":6},
  "loops":{"ZStackLoop":0},
  "volume":{"voxelCount":[512,256,3],"axesCalibration":[0.5,0.25,1.0],"axesCalibrated":[true,true,false],
            "cameraTransformationMatrix":[1.0,0.0,0.0,1.0]},
  "microscope":{"objectiveMagnification":10.0}})");

// The array reference makes the compiler insist on exactly four doubles, since the copy reads 32
// bytes without a check. The bytes keep the machine's own order.
json matrixBlob(const double (&values)[4]) {
  char bytes[32];
  std::memcpy(bytes, values, 32);
  return encodeBase64(bytes, 32);
}

// A count of 0 means the number of stored planes, so a caller cannot claim zero planes while
// storing some. A larger count claims planes that are missing, which the error and budget tests
// rely on. Null samples leave the key out altogether.
json rawPlanes(const json& planes, const json& samples = nullptr, std::uint32_t count = 0) {
  json section = {{"uiCount_u32", count ? count : static_cast<std::uint32_t>(planes.size())},
                  {"sPlaneNew_dic", planes}};
  if (!samples.is_null()) section["sSampleSetting_dic"] = samples;
  return {{"Attributes_dic", {{"uiComp_u32", 1u}}}, {"Metadata_dic", {{"sPicturePlanes_dic", section}}}};
}

// With attributes but no metadata dictionary there is one channel, named from its component count:
// 3 gives RGB, while 1 and 4 both give Mono. The colour 16777215 is 0xFFFFFF, white.
TEST(ChannelsDocument, SingleChannelFallback) {
  for (const auto& [components, name] :
       std::vector<std::pair<std::uint32_t, const char*>>{{3, "RGB"}, {1, "Mono"}, {4, "Mono"}}) {
    const json document = metadata({{"Attributes_dic", {{"uiComp_u32", components}}}}, kGlobal, {}, {});
    EXPECT_EQ(document["contents"], json({{"frameCount", 6}, {"channelCount", 1}}));
    const json& entry = document["channels"][0];
    EXPECT_EQ(entry["channel"], json({{"index", 0}, {"name", name}, {"colorRGB", 16777215}}));
    EXPECT_EQ(entry["volume"]["componentCount"], components);
    // The global microscope group is not copied into the fallback entry, unlike the entries built
    // from planes.
    EXPECT_FALSE(entry.contains("microscope"));
  }
  // A missing count and a negative one end in the same message. Attributes that are missing
  // altogether give a different one, checked below.
  for (const json& raw :
       {json({{"Attributes_dic", json::object()}}), json({{"Attributes_dic", {{"uiComp_u32", -1}}}})}) {
    try {
      metadata(raw, kGlobal, {}, {});
      ADD_FAILURE() << raw.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Wrong component count");
    }
  }
  try {
    metadata(json::object(), kGlobal, {}, {});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot parse image attributes");
  }
}

// An empty metadata dictionary is enough to switch the fallback off: no attributes are given here,
// yet nothing is raised and no channel appears.
TEST(ChannelsDocument, NoPlanes) {
  EXPECT_EQ(metadata({{"Metadata_dic", json::object()}}, kGlobal, {}, {}), json({{"contents", {{"frameCount", 6}}}}));
  // With no channels and no global groups nothing is added, so the result stays null rather than
  // becoming an empty object.
  EXPECT_TRUE(metadata(rawPlanes(json::object(), nullptr, 0), json::object(), {}, {}).is_null());
}

TEST(ChannelsDocument, PlanesRangesMatricesAndFlags) {
  const double camera[4] = {0.0, -1.0, 1.0, 0.0};
  // Sample 1 is stored under its long item name and sample 0 under its short one, so both lookups
  // are used. The refractive index of 0.0 must not reach the microscope group, which is compared
  // whole below.
  const json samples = {
      {"i0000000001_dic",
       {{"matCameraToStage_dic", {{"Columns_u32", 2}, {"Rows_u32", 2}, {"Data_bar", matrixBlob(camera)}}},
        {"pDeviceSetting_dic", {{"m_iXYUse0_i32", 1}, {"m_iXOrientation0_i32", -1}, {"m_iYOrientation0_i32", 1}}},
        {"pObjectiveSetting_dic",
         {{"dObjectiveMag_dbl", 60.0}, {"dObjectiveNA_dbl", 1.4}, {"dRefractIndex_dbl", 0.0}}}}},
      {"a0_dic", {{"matCameraToStage_dic", {{"Columns_u32", 3}, {"Rows_u32", 3}, {"Data_bar", matrixBlob(camera)}}}}}};
  const json planes = {
      // Plane 0: no sample index (item 1), two components, a modality mask.
      {"i0000000000_dic",
       {{"sDescription_str", "DAPI"},
        {"uiColor_u32", 16711680u},
        {"uiCompCount_u32", 2},
        {"dPinholeDiameter_dbl", 30.0},
        {"uiModalityMask_u64", 0x201u}}},
      // Plane 1 under its short name only: sample 0 (3 x 3: ignored), code 1.
      {"a1_dic", {{"uiSampleIndex_u32", 0}, {"uiCompCount_u32", 1}, {"eModality_u32", 1u}}},
      // Plane 2: a signed code counts as absent; no ranges left for 4 components.
      {"i0000000002_dic", {{"uiSampleIndex_u32", 7}, {"uiCompCount_u32", 4}, {"eModality_u32", 1}}},
      {"a2_dic", {{"sDescription_str", "loses to the unnamed-item name"}}},
  };
  // The planes ask for 2, 1 and 4 components. Plane 0 takes positions 0 and 1, plane 1 takes
  // position 2, and plane 2 would need positions 3 to 6 of a list that ends at 3.
  const std::vector<float> minima = {1, 2, 3, 4};
  const std::vector<float> maxima = {10, 20, 30, 40};
  const json document = metadata(rawPlanes(planes, samples, 3), kGlobal, minima, maxima);
  EXPECT_EQ(document["contents"]["channelCount"], 3);
  const json& c0 = document["channels"][0];
  EXPECT_EQ(c0["channel"], json({{"index", 0}, {"name", "DAPI"}, {"colorRGB", 16711680u}}));
  EXPECT_EQ(c0["loops"], kGlobal["loops"]);
  EXPECT_EQ(c0["volume"]["componentCount"], 2);
  EXPECT_EQ(c0["volume"]["componentMinima"], json({1.0, 2.0}));
  EXPECT_EQ(c0["volume"]["componentMaxima"], json({10.0, 20.0}));
  // The sample's matrix replaces the copied global one. The stage matrix then follows from
  // calibrations 0.5 and 0.25, voxel counts 512 and 256, and orientations -1 and 1. For example b
  // = -1 * 0.25 * -1 = 0.25 and c = (0.25 * 256 + 0) * -0.5 = -32, while d = 1 * 0.5 * 1 = 0.5 and
  // f = (0 + 0.5 * 512) * -0.5 = -128.
  EXPECT_EQ(c0["volume"]["cameraTransformationMatrix"], json({0.0, -1.0, 1.0, 0.0}));
  // a = xo*cx*m0, b = xo*cy*m1, c = (b*vy + a*vx) * -0.5, d, e, f likewise.
  EXPECT_EQ(c0["volume"]["pixelToStageTransformationMatrix"], json({-0.0, 0.25, -32.0, 0.5, 0.0, -128.0}));
  EXPECT_EQ(c0["microscope"], json({{"objectiveMagnification", 60.0},
                                    {"objectiveNumericalAperture", 1.4},
                                    {"pinholeDiameterUm", 30.0},
                                    {"modalityFlags", {"fluorescence", "laserScanConfocal"}}}));
  const json& c1 = document["channels"][1];
  EXPECT_EQ(c1["volume"]["cameraTransformationMatrix"], kGlobal["volume"]["cameraTransformationMatrix"]);
  EXPECT_FALSE(c1["volume"].contains("pixelToStageTransformationMatrix"));
  EXPECT_EQ(c1["volume"]["componentMinima"], json({3.0}));
  EXPECT_EQ(c1["microscope"]["modalityFlags"], json({"brightfield", "camera"}));
  // Sample 0 has no objective setting, so the global magnification stays.
  EXPECT_EQ(c1["microscope"]["objectiveMagnification"], 10.0);
  const json& c2 = document["channels"][2];
  // Sample index 7 has no item, which is not an error. The name is missing because the description
  // sits in the short-named item, and the two items are not merged.
  EXPECT_FALSE(c2["channel"].contains("name"));
  EXPECT_FALSE(c2["volume"].contains("componentMinima"));
  EXPECT_EQ(c2["microscope"]["modalityFlags"], json::array());

  // Lists of different lengths: no ranges at all.
  const json unequal = metadata(rawPlanes(planes, samples, 3), kGlobal, minima, {1.0f});
  EXPECT_FALSE(unequal["channels"][0]["volume"].contains("componentMinima"));
  // A channel that does not fit still moves the offset: the next takes its own.
  const json shortLists = metadata(
      rawPlanes({{"i0000000000_dic", {{"uiCompCount_u32", 3}}}, {"i0000000001_dic", {{"uiCompCount_u32", 1}}}}),
      kGlobal, {1, 2}, {3, 4});
  EXPECT_FALSE(shortLists["channels"][0]["volume"].contains("componentMinima"));
  EXPECT_FALSE(shortLists["channels"][1]["volume"].contains("componentMinima"));
  // A mask of 0 gives the single fallback name; 0 components count as not 3.
  const json zero =
      metadata(rawPlanes({{"i0000000000_dic", {{"uiCompCount_u32", 0}, {"uiModalityMask_u64", 0u}}}}), kGlobal, {}, {});
  EXPECT_EQ(zero["channels"][0]["volume"]["componentCount"], 0);
  EXPECT_EQ(zero["channels"][0]["microscope"]["modalityFlags"], json({"fluorescence"}));
}

TEST(ChannelsDocument, ItemKeysAndRangeBoundaries) {
  // What each entry took: its name, its minima and its objective.
  const auto summary = [](const json& document) {
    // A missing member becomes null, so one row of three values shows both what was taken and what
    // was left out.
    json out = json::array();
    for (const json& entry : document["channels"]) {
      out.push_back({entry["channel"].value("name", json()), entry["volume"].value("componentMinima", json()),
                     entry["microscope"].value("objectiveMagnification", json())});
    }
    return out;
  };
  // The magnifications 20 and 40 tell which sample was used: 40 in a result means sample 1, the
  // default for a plane that names no index, whatever the plane's own position.
  const json samples = {{"i0000000000_dic", {{"pObjectiveSetting_dic", {{"dObjectiveMag_dbl", 20.0}}}}},
                        {"a1_dic", {{"pObjectiveSetting_dic", {{"dObjectiveMag_dbl", 40.0}}}}}};
  const auto plane = [](const char* name, int components) {
    return json({{"sDescription_str", name}, {"uiCompCount_u32", components}});
  };
  struct Row {
    const char* what;
    json section;  // the members of "sPicturePlanes_dic" besides the samples
    std::vector<float> minima;
    json expected;
  };
  // The range rows can be traced by offset. With three values, plane a takes position 0; plane b
  // then fits with 2 components (1 + 2 = 3) but not with 3 (1 + 3 = 4). A plane of 0 components
  // leaves the offset at 0, so b still gets the 5.
  const Row rows[] = {
      {"the short item name alone",
       {{"uiCount_u32", 1u}, {"sPlaneNew_dic", {{"a0_dic", plane("short", 1)}}}},
       {},
       {{"short", nullptr, 40.0}}},
      {"the unnamed-item name wins over the short one",
       {{"uiCount_u32", 1u}, {"sPlaneNew_dic", {{"a0_dic", plane("short", 1)}, {"i0000000000_dic", plane("long", 1)}}}},
       {},
       {{"long", nullptr, 40.0}}},
      {"sPlaneNew_dic wins over sPlane_dic",
       {{"uiCount_u32", 1u},
        {"sPlane_dic", {{"a0_dic", plane("old", 1)}}},
        {"sPlaneNew_dic", {{"a0_dic", plane("new", 1)}}}},
       {},
       {{"new", nullptr, 40.0}}},
      {"sPlane_dic alone",
       {{"uiCount_u32", 1u}, {"sPlane_dic", {{"a0_dic", plane("old", 1)}}}},
       {},
       {{"old", nullptr, 40.0}}},
      {"sample index 0 named, 1 by default",
       {{"uiCount_u32", 2u}, {"sPlaneNew_dic", {{"a0_dic", {{"uiSampleIndex_u32", 0}}}, {"a1_dic", plane("p1", 1)}}}},
       {},
       {{nullptr, nullptr, 20.0}, {"p1", nullptr, 40.0}}},
      {"the count ends the planes",
       {{"uiCount_u32", 1u}, {"sPlaneNew_dic", {{"a0_dic", plane("a", 1)}, {"a1_dic", plane("b", 1)}}}},
       {},
       {{"a", nullptr, 40.0}}},
      {"ranges that fit exactly",
       {{"uiCount_u32", 2u}, {"sPlaneNew_dic", {{"a0_dic", plane("a", 1)}, {"a1_dic", plane("b", 2)}}}},
       {1, 2, 3},
       {{"a", {1.0}, 40.0}, {"b", {2.0, 3.0}, 40.0}}},
      {"one component short",
       {{"uiCount_u32", 2u}, {"sPlaneNew_dic", {{"a0_dic", plane("a", 1)}, {"a1_dic", plane("b", 3)}}}},
       {1, 2, 3},
       {{"a", {1.0}, 40.0}, {"b", nullptr, 40.0}}},
      {"0 components take none and keep the offset",
       {{"uiCount_u32", 2u}, {"sPlaneNew_dic", {{"a0_dic", plane("a", 0)}, {"a1_dic", plane("b", 1)}}}},
       {5},
       {{"a", nullptr, 40.0}, {"b", {5.0}, 40.0}}},
  };
  for (const Row& row : rows) {
    json section = row.section;
    section["sSampleSetting_dic"] = samples;
    const json raw = {{"Metadata_dic", {{"sPicturePlanes_dic", section}}}};
    // The minima also serve as maxima, which keeps both lists the same length. The raw document
    // has no attributes, because channels built from planes do not need them.
    EXPECT_EQ(summary(metadata(raw, kGlobal, row.minima, row.minima)), row.expected) << row.what;
  }
}

TEST(ChannelsDocument, Errors) {
  // A count beyond the stored planes: the missing plane is null (306).
  EXPECT_THAT(
      [] {
        // One plane is stored, so the walk has to fail at plane 1 instead of working through the
        // claimed count.
        metadata(rawPlanes({{"i0000000000_dic", json::object()}}, nullptr, 2147483647u), kGlobal, {}, {});
      },
      ThrowsJsonError(306));
  // A matrix without data, a short camera matrix, one that is no array.
  const json noData = {{"i0000000001_dic", {{"matCameraToStage_dic", {{"Columns_u32", 2}}}}}};
  EXPECT_THAT(
      [&] {
        // The plane names no sample, so it uses item 1, which is where the incomplete matrix was
        // put.
        metadata(rawPlanes({{"i0000000000_dic", json::object()}}, noData), kGlobal, {}, {});
      },
      ThrowsJsonError(302));
  json shortMatrix = kGlobal;
  shortMatrix["volume"]["cameraTransformationMatrix"] = {1.0, 0.0};
  EXPECT_THAT(
      [&] {
        metadata(rawPlanes({{"i0000000000_dic", json::object()}}), shortMatrix, {}, {});
      },
      ThrowsJsonError(302));
  // Non-const operator[] on a json array fills missing positions with null, so the size check
  // proves that reading past the end did not lengthen the caller's matrix.
  EXPECT_EQ(shortMatrix["volume"]["cameraTransformationMatrix"].size(), 2u);
  json textMatrix = kGlobal;
  textMatrix["volume"]["cameraTransformationMatrix"] = "m";
  EXPECT_THAT(
      [&] {
        metadata(rawPlanes({{"i0000000000_dic", json::object()}}), textMatrix, {}, {});
      },
      ThrowsJsonError(305));
}

TEST(ChannelsDocument, CopiesOfTheGlobalGroupsBounded) {
  // Every entry copies the global loops, volume and microscope: the budget a
  // document needs grows with the entries times the copied groups.
  json global = kGlobal;
  constexpr std::size_t kName = 64 << 10;
  global["microscope"]["objectiveName"] = std::string(kName, 'n');
  const auto planes = [](int count) {
    json items = json::object();
    for (int i = 0; i < count; ++i) items[makeJsonArrayNameFromIndex(i) + "_dic"] = {{"uiCompCount_u32", 1}};
    return rawPlanes(items, nullptr, 1000);  // more planes claimed than stored: the stored ones count
  };
  const auto needed = [&](int count) {
    return smallestBudget([&](std::uint64_t budget) {
      try {
        // The missing plane raises a json exception, which means the budget was large enough to
        // get that far, so it is swallowed. A refused budget raises std::runtime_error, which json
        // exceptions do not derive from, and that one reaches smallestBudget.
        metadata(planes(count), global, {}, {}, budget);
      } catch (const json::exception&) {  // plane `count` is missing
      }
    });
  };
  const std::uint64_t four = needed(4);
  // Twice the planes need exactly twice the budget, so there is no fixed part and the 1000 claimed
  // planes cost nothing. The bounds allow each entry its 65536-byte name plus at most 4096 bytes
  // for the rest.
  EXPECT_EQ(needed(8), 2 * four);
  EXPECT_GE(four, 4 * kName);
  EXPECT_LE(four, 4 * (kName + 4096));
  // These two calls pin the boundary: the exact budget gets through to the missing plane, and one
  // byte less is refused.
  EXPECT_THAT([&] { metadata(planes(4), global, {}, {}, four); }, ThrowsJsonError(306));
  EXPECT_THROW(metadata(planes(4), global, {}, {}, four - 1), std::runtime_error);

  // 300 channels and a 1 MB objective name (some 300 MB): refused by the
  // default budget before anything is copied.
  global["microscope"]["objectiveName"] = std::string(1 << 20, 'n');
  const json raw = planes(300);
  // The 32 MB bound leaves room for about 32 copies of the name, far fewer than the 300 the
  // document would hold, so a refusal that came late would show up as a peak.
  EXPECT_PEAK_BELOW(32 << 20, EXPECT_THROW(metadata(raw, global, {}, {}), std::runtime_error));
}

}  // namespace
