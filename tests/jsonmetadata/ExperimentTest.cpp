// The experiment loops array, the loop parameters and the frame table.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cmath>
#include <limits>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// An experiment level of the raw form.
json level(std::uint32_t type, const json& parameters, const std::vector<json>& children = {},
           json extra = json::object()) {
  json out = std::move(extra);
  out["eType_u32"] = type;
  out["uLoopPars_dic"] = {{"i0000000000_dic", parameters}};
  if (!children.empty()) {
    json next = json::object();
    for (std::size_t i = 0; i < children.size(); ++i)
      next[makeJsonArrayNameFromIndex(static_cast<std::int32_t>(i)) + "_dic"] = children[i];
    out["ppNextLevelEx_dic"] = next;
    out["uiNextLevelCount_u32"] = static_cast<std::uint32_t>(children.size());
  }
  return out;
}

json counted(std::uint32_t count) { return {{"uiCount_u32", count}}; }

json rawExperiment(const json& root) { return {{"Attributes_dic", {{"uiWidth_u32", 1u}}}, {"Experiment_dic", root}}; }

json loopsOf(const json& root, FrameTable* table = nullptr) {
  FrameTable local;
  return experiment(rawExperiment(root), json(), table ? *table : local);
}

TEST(ExperimentDocument, NoLoopsGiveOneEmptyRow) {
  FrameTable table = {{7, 7}};
  EXPECT_TRUE(experiment(json::object(), json(), table).is_null());
  EXPECT_EQ(table, FrameTable(1));
  try {
    experiment({{"Experiment_dic", level(1, counted(2))}}, json(), table);
    ADD_FAILURE() << "no attributes accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot parse image attributes");
  }
  const json zChild = level(4, counted(3));
  for (const json& root : {level(0, counted(3), {zChild}), level(1, counted(0), {zChild}),
                           level(11, counted(3), {zChild}), json({{"eType_u32", 1u}})}) {
    table = {{1}};
    EXPECT_TRUE(experiment(rawExperiment(root), json(), table).is_null()) << root.dump();
    EXPECT_EQ(table, FrameTable(1));
  }
}

TEST(ExperimentDocument, LoopsAndFrameTable) {
  const json root = level(1, {{"uiCount_u32", 3u}, {"dPeriod_dbl", 1000.0}}, {level(4, counted(2))});
  FrameTable table = {{9}};  // replaced, not appended to
  const json loops = experiment(rawExperiment(root), {{"sequenceCount", 100u}}, table);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0],
            json({{"type", "TimeLoop"}, {"count", 3}, {"nestingLevel", 0}, {"parameters", {{"periodMs", 1000.0}}}}));
  EXPECT_EQ(loops[1]["type"], "ZStackLoop");
  EXPECT_EQ(loops[1]["nestingLevel"], 1);
  EXPECT_EQ(table, FrameTable({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));

  // A spectral root is never listed; its child takes its depth.
  const json spectral =
      loopsOf(level(6, {{"pPlanes_dic", {{"uiCount_u32", 0u}}}, {"uiCount_u32", 4u}}, {level(4, counted(5))}));
  ASSERT_EQ(spectral.size(), 1u);
  EXPECT_EQ(spectral[0]["type"], "ZStackLoop");
  EXPECT_EQ(spectral[0]["nestingLevel"], 0);
  // A spectral level of count 0 drops its subtree.
  EXPECT_TRUE(loopsOf(level(6, {{"pPlanes_dic", {{"uiCount_u32", 0u}}}}, {level(4, counted(5))})).is_null());
}

// A Z stack of `count` planes whose step tells siblings apart.
json zStack(std::uint32_t count, double step, const std::vector<json>& children = {}) {
  return level(4, {{"uiCount_u32", count}, {"dZStep_dbl", step}}, children);
}

TEST(ExperimentDocument, SiblingsAndChildLookup) {
  // Siblings under a time loop whose loop objects differ: one loop per depth.
  struct Row {
    const char* what;
    std::vector<json> children;
    json expected;  // (type, count, stepUm or null, nestingLevel) after the time loop
  };
  const Row rows[] = {
      {"a larger count of the same type replaces", {zStack(3, 1.0), zStack(7, 2.0)}, {{"ZStackLoop", 7, 2.0, 1}}},
      {"a tie keeps the first", {zStack(7, 1.0), zStack(7, 2.0)}, {{"ZStackLoop", 7, 1.0, 1}}},
      {"a smaller count is dropped", {zStack(7, 1.0), zStack(3, 2.0)}, {{"ZStackLoop", 7, 1.0, 1}}},
      {"the largest of three", {zStack(3, 1.0), zStack(9, 2.0), zStack(5, 3.0)}, {{"ZStackLoop", 9, 2.0, 1}}},
      {"another type is dropped, its children walked",
       {zStack(3, 1.0), level(5, counted(9), {level(7, counted(2))})},
       {{"ZStackLoop", 3, 1.0, 1}, {"CustomLoop", 2, nullptr, 2}}},
      {"no replacement once a deeper loop is recorded",
       {zStack(3, 1.0, {level(7, counted(2))}), zStack(9, 2.0)},
       {{"ZStackLoop", 3, 1.0, 1}, {"CustomLoop", 2, nullptr, 2}}},
      {"a sibling's children add only below the deepest loop",
       {zStack(3, 1.0), zStack(2, 2.0, {level(7, counted(4), {level(3, counted(5))})})},
       {{"ZStackLoop", 3, 1.0, 1}, {"CustomLoop", 4, nullptr, 2}, {"XYDiscrLoop", 5, nullptr, 3}}},
      {"a spectral sibling's child takes its depth",
       {zStack(3, 1.0), level(6, {{"uiCount_u32", 2u}}, {zStack(8, 4.0)})},
       {{"ZStackLoop", 8, 4.0, 1}}},
  };
  for (const Row& row : rows) {
    const json loops = loopsOf(level(1, counted(2), row.children));
    ASSERT_EQ(loops.size(), row.expected.size() + 1) << row.what;
    for (std::size_t k = 0; k < row.expected.size(); ++k) {
      const json& loop = loops[k + 1];
      const json& expected = row.expected[k];
      EXPECT_EQ(loop["type"], expected[0]) << row.what;
      EXPECT_EQ(loop["count"], expected[1]) << row.what;
      EXPECT_EQ(loop.contains("parameters") ? loop["parameters"]["stepUm"] : json(), expected[2]) << row.what;
      EXPECT_EQ(loop["nestingLevel"], expected[3]) << row.what;
    }
  }

  // uiNextLevelCount_u32 limits the children looked up by index name.
  json sparse = level(1, counted(2));
  sparse["ppNextLevelEx_dic"] = {{"i0000000000_dic", level(4, counted(3))}, {"i0000000005_dic", level(4, counted(9))}};
  sparse["uiNextLevelCount_u32"] = 2u;
  EXPECT_EQ(loopsOf(sparse)[1]["count"], 3);
  sparse["uiNextLevelCount_u32"] = 0u;
  EXPECT_EQ(loopsOf(sparse)[1]["count"], 9);
  sparse["uiNextLevelCount_u32"] = 2147483647u;  // visits the members, not 2^31 names
  EXPECT_EQ(loopsOf(sparse)[1]["count"], 9);
}

TEST(ExperimentDocument, TimeAndNeTimeLoops) {
  const json time = loopsOf(level(
      1, {{"uiCount_u32", 5u}, {"dPeriod_dbl", 1000.0}, {"dMinPeriodDiff_dbl", -1.0}, {"dMaxPeriodDiff_dbl", 2.0}}));
  EXPECT_EQ(time[0]["parameters"], json({{"periodMs", 1000.0}, {"periodDiff", {{"max", 2.0}}}}));
  EXPECT_FALSE(loopsOf(level(1, counted(5)))[0].contains("parameters"));

  const unsigned char flags[] = {1, 0, 1};
  json ne = {{"pPeriod_dic",
              {{"i0000000000_dic", {{"uiCount_u32", 4u}, {"dPeriod_dbl", 10.0}}},
               {"i0000000001_dic", {{"uiCount_u32", 100u}, {"dPeriod_dbl", 20.0}}},
               {"i0000000002_dic", {{"uiCount_u32", 6u}, {"dPeriod_dbl", 30.0}}}}},
             {"pPeriodValid_bar", encodeBase64(flags, 3)},
             {"uiCount_u32", 999u}};
  const json loops = loopsOf(level(8, ne));
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0]["count"], 10);
  EXPECT_EQ(loops[0]["parameters"]["periods"],
            json({{{"periodMs", 10.0}, {"count", 4}}, {{"periodMs", 30.0}, {"count", 6}}}));
  ne.erase("pPeriodValid_bar");
  EXPECT_TRUE(loopsOf(level(8, ne)).is_null());
  ne["pPeriodValid_dic"] = {{"i0000000000_bol", false}, {"i0000000001_bol", true}};
  EXPECT_EQ(loopsOf(level(8, ne))[0]["count"], 100);

  // Sub-experiments of valid sub-loops are walked in place of the children.
  ne["pSubLoops_dic"] = {
      {"i0000000000_dic", json::object()},
      {"i0000000001_dic",
       {{"uiNextLevelCount_u32", 1u},
        {"ppNextLevelEx_dic", {{"i0000000000_dic", {{"SVxExperiment_dic", level(4, counted(3))}}}}}}}};
  const json withSub = loopsOf(level(8, ne, {level(7, counted(9))}));
  ASSERT_EQ(withSub.size(), 2u);
  EXPECT_EQ(withSub[1]["type"], "ZStackLoop");

  // Period counts that overflow 32 bits end the call.
  const json period = {{"uiCount_u32", 2147483647u}, {"dPeriod_dbl", 1.0}};
  json huge = {{"pPeriod_dic", {{"a_dic", period}, {"b_dic", period}}},
               {"pPeriodValid_dic", {{"a_bol", true}, {"b_bol", true}}}};
  FrameTable table;
  EXPECT_THROW(experiment(rawExperiment(level(8, huge)), json(), table), std::runtime_error);
}

TEST(ExperimentDocument, XyPositionLoops) {
  const json stored = {
      {"bRelativeXY_bol", true},
      {"dReferenceX_dbl", 100.0},
      {"dReferenceY_dbl", 200.0},
      {"Points_dic",
       {{"i0000000000_dic", {{"dPosX_dbl", 1.0}, {"dPosY_dbl", 2.0}, {"dPosZ_dbl", 3.0}, {"pPosName_str", "A1"}}},
        {"i0000000001_dic", {{"dPosX_dbl", 4.0}, {"dRVKOffset_dbl", -1.0}, {"pPosName_str", ""}}}}}};
  const json points = loopsOf(level(2, stored))[0]["parameters"];
  EXPECT_EQ(points, json({{"isSettingZ", false},
                          {"points",
                           {{{"stagePositionUm", {101.0, 202.0, 0.0}}, {"rvkOffset", 0.0}, {"name", "A1"}},
                            {{"stagePositionUm", {104.0, 200.0, 0.0}}}}}}));
  json absolute = stored;
  absolute["bRelativeXY_bol"] = false;
  absolute["bUseZ_bol"] = true;
  EXPECT_EQ(loopsOf(level(2, absolute))[0]["parameters"]["points"][0]["stagePositionUm"], json({1.0, 2.0, 3.0}));

  const json lists = {{"dPosX_dic", {{"i0000000000_dbl", 1.0}, {"i0000000001_dbl", 2.0}, {"i0000000002_dbl", 3.0}}},
                      {"dPosY_dic", {{"i0000000000_dbl", 5.0}, {"i0000000001_dbl", 6.0}}},
                      {"dRVKOffset_dic", {{"i0000000000_dbl", 0.5}}},
                      {"pPosName_dic", {{"i0000000000_str", ""}, {"i0000000001_str", "B"}}}};
  const json fromLists = loopsOf(level(2, lists))[0];
  EXPECT_EQ(fromLists["count"], 3);
  EXPECT_EQ(fromLists["parameters"]["points"], json({{{"stagePositionUm", {1.0, 5.0, 0.0}}, {"rvkOffset", 0.5}},
                                                     {{"stagePositionUm", {2.0, 6.0, 0.0}}, {"name", "B"}},
                                                     {{"stagePositionUm", {3.0, 0.0, 0.0}}}}));
  const unsigned char one[] = {1};
  const json filtered = loopsOf(level(2, lists, {}, {{"pItemValid_bar", encodeBase64(one, 1)}}))[0];
  EXPECT_EQ(filtered["count"], 1);
  EXPECT_EQ(filtered["parameters"]["points"].size(), 1u);
  EXPECT_TRUE(loopsOf(level(2, {{"Points_dic", json::object()}})).is_null());
  EXPECT_THAT([] { loopsOf(level(2, {{"Points_dic", {{"a", 5}}}})); }, ThrowsJsonError(306));
  EXPECT_THAT(
      [] {
        loopsOf(level(2, {{"pPosName_dic", {{"a", 5}}}, {"dPosX_dic", {{"a", 1.0}}}}));
      },
      ThrowsJsonError(302));
}

TEST(ExperimentDocument, ZStackHomeIndex) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    json parameters;
    std::int64_t homeIndex;
    double stepUm;
  };
  const Row rows[] = {
      {{{"uiCount_u32", 11u}, {"dZLow_dbl", 0.0}, {"dZHigh_dbl", 10.0}, {"iType_i32", 2}, {"dZHome_dbl", 3.02}},
       3,
       1.0},
      {{{"uiCount_u32", 11u}, {"dZLow_dbl", 0.0}, {"dZHigh_dbl", 10.0}, {"iType_i32", 2}, {"dZHome_dbl", 3.1}}, 4, 1.0},
      {{{"uiCount_u32", 11u}, {"dZLow_dbl", 0.0}, {"dZHigh_dbl", 10.0}, {"iType_i32", 6}, {"dZHome_dbl", 3.0}}, 7, 1.0},
      {{{"uiCount_u32", 11u},
        {"dZLow_dbl", 0.0},
        {"dZHigh_dbl", 10.0},
        {"iType_i32", 3},
        {"dZHome_dbl", 3.0},
        {"bZInverted_bol", true}},
       7,
       1.0},
      {{{"uiCount_u32", 10u}}, 4, 0.0},
      {{{"uiCount_u32", 1u}}, 0, 0.0},
      {{{"uiCount_u32", 5u}, {"dZStep_dbl", -0.5}, {"dZHigh_dbl", 2.0}, {"iType_i32", 2}, {"dZHome_dbl", 1.0}},
       2,
       -0.5},
      // Home far beyond the stack: capped at the last plane.
      {{{"uiCount_u32", 5u}, {"dZStep_dbl", 1.0}, {"iType_i32", 2}, {"dZHome_dbl", 1e300}}, 4, 1.0},
      // low = high without a step, and NaN positions: a defined 0.
      {{{"uiCount_u32", 1u}, {"iType_i32", 2}}, 0, 0.0},
      {{{"uiCount_u32", 5u}, {"iType_i32", 2}, {"dZHome_dbl", nan}, {"dZStep_dbl", 1.0}}, 0, 1.0},
  };
  for (const Row& row : rows) {
    const json parameters = loopsOf(level(4, row.parameters))[0]["parameters"];
    EXPECT_EQ(parameters["homeIndex"], row.homeIndex) << row.parameters.dump();
    EXPECT_EQ(parameters["stepUm"], row.stepUm) << row.parameters.dump();
  }
  const json device = loopsOf(level(4, {{"uiCount_u32", 2u}, {"iType_i32", 4}, {"wsZDevice_str", "Piezo"}}));
  EXPECT_EQ(device[0]["parameters"]["bottomToTop"], false);
  EXPECT_EQ(device[0]["parameters"]["deviceName"], "Piezo");
}

TEST(ExperimentDocument, HostileCountsAndDepth) {
  // Three loops of 2^31 - 1: refused at once, before any allocation.
  const json big = level(1, counted(2147483647u), {level(4, counted(2147483647u), {level(7, counted(2147483647u))})});
  FrameTable table = {{5}};
  EXPECT_THROW(experiment(rawExperiment(big), json(), table), std::runtime_error);
  EXPECT_EQ(table, FrameTable({{5}}));
  // A negative count (as signed 32-bit) ends there too.
  EXPECT_THROW(experiment(rawExperiment(level(7, {{"uiCount_u32", 4294967295u}})), json(), table), std::runtime_error);
  // NaN and 1e300 where counts are read: clamped, never undefined.
  const json odd = level(7, {{"uiCount_u32", 1e300}});
  EXPECT_THROW(experiment(rawExperiment(odd), json(), table), std::runtime_error);
  EXPECT_TRUE(loopsOf(level(7, {{"uiCount_u32", std::numeric_limits<double>::quiet_NaN()}})).is_null());
  // 10^5-deep experiments are refused before the walk.
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += R"({"eType_u32":7,"uLoopPars_dic":{"uiCount_u32":1},"ppNextLevelEx_dic":{"i0000000000_dic":)";
  text += "{}";
  for (int i = 0; i < 100000; ++i) text += "}}";
  json deep = rawExperiment(nullptr);
  deep["Experiment_dic"] = json::parse(text);  // moved in: a copy would recurse
  EXPECT_THROW(experiment(deep, json(), table), std::runtime_error);
  // Raw members of the wrong kind.
  EXPECT_THAT(
      [&] {
        experiment(rawExperiment(level(7, {{"uiCount_u32", "3"}})), json(), table);
      },
      ThrowsJsonError(302));
  EXPECT_THAT([&] { experiment(rawExperiment(5), json(), table); }, ThrowsJsonError(306));
  json badChild = level(1, counted(2));
  badChild["ppNextLevelEx_dic"] = {{"x", 5}};
  EXPECT_THAT([&] { experiment(rawExperiment(badChild), json(), table); }, ThrowsJsonError(306));
}

// A chain of `loops` levels of count `count` (the last one innermost), each of
// another type than its parent so that every one is listed.
json chain(int loops, std::uint32_t count) {
  json root = level(7, counted(count));
  for (int i = 1; i < loops; ++i) root = level(i % 2 ? 3 : 7, counted(count), {root});
  return root;
}

TEST(ExperimentDocument, FrameTableBoundedByItsMemory) {
  // A row takes its vector (24 bytes) and a heap block of 4 bytes a loop
  // plus 8, rounded up to 16, at least 32: at the limit and one byte below.
  // A smaller stated frame count must not let the table grow past what was
  // priced: its storage holds its rows exactly.
  struct Row {
    int loops;
    std::uint32_t count;
    std::uint64_t rows;
    std::uint64_t rowBytes;
  };
  const Row rows[] = {{1, 6, 6, 56}, {2, 3, 9, 56}, {6, 1, 1, 56}, {7, 1, 1, 72}, {10, 1, 1, 72}, {11, 1, 1, 88}};
  for (const Row& row : rows) {
    const json raw = rawExperiment(chain(row.loops, row.count));
    FrameTable table;
    EXPECT_EQ(experiment(raw, {{"sequenceCount", 1u}}, table, row.rows * row.rowBytes).size(), std::size_t(row.loops))
        << row.loops;
    EXPECT_EQ(table.size(), row.rows);
    EXPECT_EQ(table.capacity(), row.rows) << row.loops;
    table = {{5}};
    EXPECT_THROW(experiment(raw, json(), table, row.rows * row.rowBytes - 1), std::runtime_error) << row.loops;
    EXPECT_EQ(table, FrameTable({{5}}));
  }

  // 2^23 rows of two loops from a record of a few hundred bytes (some
  // 470 MB): refused by the default limit before anything is reserved.
  const json raw = rawExperiment(level(1, counted(4096), {level(4, counted(2048))}));
  ASSERT_LT(raw.dump().size(), 300u);
  FrameTable table;
  EXPECT_PEAK_BELOW(16 << 20, EXPECT_THROW(experiment(raw, {{"sequenceCount", 1u << 23}}, table), std::runtime_error));
  EXPECT_TRUE(table.empty());
}

// An NE time loop whose one sub-loop hands out `inner` as its sub-experiment.
json neTimeLoop(const json& inner) {
  return level(8, {{"pPeriod_dic", {{"i0000000000_dic", {{"uiCount_u32", 1u}, {"dPeriod_dbl", 1.0}}}}},
                   {"pPeriodValid_dic", {{"i0000000000_bol", true}}},
                   {"pSubLoops_dic",
                    {{"i0000000000_dic",
                      {{"uiNextLevelCount_u32", 1u},
                       {"ppNextLevelEx_dic", {{"i0000000000_dic", {{"SVxExperiment_dic", inner}}}}}}}}}});
}

TEST(ExperimentDocument, TimeLoopNestingBounded) {
  // Each NE time loop holds a copy of what it hands out while it is walked.
  const auto nested = [](int depth, const json& innermost) {
    json root = innermost;
    for (int i = 0; i < depth; ++i) root = neTimeLoop(root);
    return root;
  };
  const json z = level(4, counted(2));
  const json atLimit = loopsOf(nested(kMaxTimeLoopNesting, z));
  ASSERT_EQ(atLimit.size(), std::size_t(kMaxTimeLoopNesting) + 1);
  EXPECT_EQ(atLimit.back()["type"], "ZStackLoop");
  FrameTable table = {{5}};
  EXPECT_THROW(experiment(rawExperiment(nested(kMaxTimeLoopNesting + 1, z)), json(), table), std::runtime_error);
  EXPECT_EQ(table, FrameTable({{5}}));

  // 100 nested loops around 1 MB: refused within a few copies, not 100.
  const json raw = rawExperiment(nested(100, level(4, counted(2), {}, {{"payload", std::string(1 << 20, 'x')}})));
  EXPECT_PEAK_BELOW(32 << 20, EXPECT_THROW(experiment(raw, json(), table), std::runtime_error));
}

}  // namespace
