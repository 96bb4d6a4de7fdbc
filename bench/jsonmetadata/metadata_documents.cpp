// The normalized documents: frameMetadata for one frame of a 4-channel image
// against one nlohmann copy of the channels document, and experiment's frame
// table of 100 x 50 x 100 rows against a plain nested loop filling the same
// vector of vectors.
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using nlohmann::json;

// Times the building of metadata documents and of a frame table, each beside a plain yardstick.
// The inputs of the frame benchmarks are built once by image(), which compares two results with
// known values before any loop runs. The table benchmark instead compares its table with
// nestedLoop() at the start of each call. A failed comparison ends up here and aborts the process,
// so no figures appear for a wrong result.
[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "bench_metadata_documents: %s differs from the reference\n", what);
  std::abort();
}

// The inputs of frameMetadata. The row holds one index per loop in nesting order: time 7, XY point
// 3, Z plane 2.
struct Image {
  json global;
  json channels;
  json loops;
  std::vector<std::uint32_t> row{7, 3, 2};
};

// The index shifts the name and the wavelengths, so the channels differ: index 3 gives "Channel
// 3", 491.0 and 528.0 nm.
json channelEntry(int index) {
  json entry;
  entry["channel"] = {{"index", index},
                      {"name", "Channel " + std::to_string(index)},
                      {"colorRGB", 65280},
                      {"excitationLambdaNm", 488.0 + index},
                      {"emissionLambdaNm", 525.0 + index}};
  entry["loops"] = {{"TimeLoop", 0}, {"XYPosLoop", 1}, {"ZStackLoop", 2}};
  entry["volume"] = {{"voxelCount", {2048, 2048, 21}},
                     {"componentCount", 1},
                     {"componentMinima", {0.0}},
                     {"componentMaxima", {4095.0}},
                     {"axesCalibration", {0.108, 0.108, 0.3}},
                     {"axesCalibrated", {true, true, true}},
                     {"axesInterpretation", {"distance", "distance", "distance"}},
                     {"cameraTransformationMatrix", {1.0, 0.0, 0.0, 1.0}},
                     {"bitsPerComponentInMemory", 16},
                     {"bitsPerComponentSignificant", 12},
                     {"componentDataType", "unsigned"}};
  // nlohmann makes an object of a brace list when each element is itself a pair starting with a
  // string. The two plain strings of modalityFlags therefore stay an array.
  entry["microscope"] = {{"objectiveMagnification", 60.0},
                         {"objectiveNumericalAperture", 1.4},
                         {"immersionRefractiveIndex", 1.515},
                         {"pinholeDiameterUm", 30.0},
                         {"modalityFlags", {"fluorescence", "camera"}}};
  return entry;
}

// The library calls a benchmark function several times to settle the iteration count. The static
// keeps the build and its checks to the first call, and the benchmarks then share the same
// constant inputs.
const Image& image() {
  static const Image i = [] {
    Image out;
    out.global = json::parse(R"({"loops":{"TimeLoop":0,"XYPosLoop":1,"ZStackLoop":2},
      "time":{"relativeTimeMs":0.0,"absoluteJulianDayNumber":2459000.5},
      "position":{"stagePositionUm":[100.0,200.0,300.0]}})");
    json points = json::array();
    // The outer braces make each point an object with one key. Point 3 becomes {30, 60, 0}.
    for (int p = 0; p < 10; ++p) points.push_back({{"stagePositionUm", {p * 10.0, p * 20.0, 0.0}}});
    out.loops = json::array({{{"type", "TimeLoop"}, {"count", 10}, {"nestingLevel", 0}},
                             {{"type", "XYPosLoop"},
                              {"count", 10},
                              {"nestingLevel", 1},
                              {"parameters", {{"points", points}, {"isSettingZ", false}}}},
                             {{"type", "ZStackLoop"},
                              {"count", 21},
                              {"nestingLevel", 2},
                              {"parameters", {{"homeIndex", 10}, {"stepUm", 0.3}}}}});
    // The frame count is the product of the loop counts below: 10 * 10 * 21 = 2100.
    out.channels["contents"] = {{"channelCount", 4}, {"frameCount", 2100}};
    // The "channels" value starts as null, and push_back turns a null into an array.
    for (int c = 0; c < 4; ++c) out.channels["channels"].push_back(channelEntry(c));
    // For row {7, 3, 2}, x and y come from point 3, giving 30 and 60. The z value is the global
    // 300 moved by the distance from the home plane: 300 + (2 - 10) * 0.3 = 297.6. The doubles are
    // compared exactly, so a change in the order of the arithmetic can trip this check.
    const json frame = JsonMetadata::frameMetadata(out.global, out.channels, out.loops, 1500.0, out.row, "");
    if (frame["channels"].size() != 4 ||
        frame["channels"][3]["position"]["stagePositionUm"] != json({30.0, 60.0, 297.6}))
      mismatch("the frame's position");
    // Selecting by pointer has to give the same value as looking it up in the whole document.
    if (JsonMetadata::frameMetadata(out.global, out.channels, out.loops, 1500.0, out.row, "/channels/0/position") !=
        frame["channels"][0]["position"])
      mismatch("the selected position");
    return out;
  }();
  return i;
}

void BM_FrameMetadata(benchmark::State& state) {
  const Image& i = image();
  for (auto _ : state)
    benchmark::DoNotOptimize(JsonMetadata::frameMetadata(i.global, i.channels, i.loops, 1500.0, i.row, ""));
}

// Same inputs as BM_FrameMetadata, so the gap between the two is what asking for a single position
// saves.
void BM_FrameMetadataPointer(benchmark::State& state) {
  const Image& i = image();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        JsonMetadata::frameMetadata(i.global, i.channels, i.loops, 1500.0, i.row, "/channels/0/position"));
}

void BM_NlohmannCopyOfChannels(benchmark::State& state) {
  const Image& i = image();
  for (auto _ : state) {
    // The copy lives inside the loop, so its allocation and its destruction are both timed.
    json copy = i.channels;
    benchmark::DoNotOptimize(copy);
  }
}

// Builds a raw experiment of three nested levels with counts a, b and c from the outermost
// inwards.
json chainOf(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const auto level = [](std::uint32_t type, std::uint32_t count) {
    return json{{"eType_u32", type}, {"uLoopPars_dic", {{"uiCount_u32", count}, {"dPeriod_dbl", 1.0}}}};
  };
  // The levels are built from the inside out because assigning a json value copies it. A change to
  // z after it is placed in xy would not reach the result.
  json z = level(4, c);
  json xy = level(3, b);
  xy["ppNextLevelEx_dic"] = {{"i0000000000_dic", z}};
  json t = level(1, a);
  t["ppNextLevelEx_dic"] = {{"i0000000000_dic", xy}};
  return {{"Attributes_dic", {{"uiWidth_u32", 1u}}}, {"Experiment_dic", t}};
}

// The last index runs fastest: row 0 is {0, 0, 0}, row 1 is {0, 0, 1} and row c is {0, 1, 0}.
// Comparing tables therefore checks the order of the rows as well as their content.
JsonMetadata::FrameTable nestedLoop(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  JsonMetadata::FrameTable table;
  // Widening the first factor makes the whole product std::size_t arithmetic instead of 32-bit.
  table.reserve(std::size_t{a} * b * c);
  for (std::uint32_t i = 0; i < a; ++i)
    for (std::uint32_t j = 0; j < b; ++j)
      for (std::uint32_t k = 0; k < c; ++k) table.push_back({i, j, k});
  return table;
}

void BM_ExperimentFrameTable(benchmark::State& state) {
  const json raw = chainOf(100, 50, 100);
  // Matches the product of the loop counts: 100 * 50 * 100 = 500000. Change the two together.
  const json attributes = {{"sequenceCount", 500000u}};
  {
    // The extra scope frees the checked table before the timed loop starts.
    JsonMetadata::FrameTable table;
    JsonMetadata::experiment(raw, attributes, table);
    if (table != nestedLoop(100, 50, 100)) mismatch("the frame table");
  }
  for (auto _ : state) {
    // A fresh table for each iteration makes it pay for its own memory, as nestedLoop() does.
    JsonMetadata::FrameTable table;
    benchmark::DoNotOptimize(JsonMetadata::experiment(raw, attributes, table));
    benchmark::DoNotOptimize(table.data());
  }
}

void BM_NestedLoopFrameTable(benchmark::State& state) {
  for (auto _ : state) {
    JsonMetadata::FrameTable table = nestedLoop(100, 50, 100);
    benchmark::DoNotOptimize(table.data());
  }
}

BENCHMARK(BM_FrameMetadata)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMetadataPointer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannCopyOfChannels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExperimentFrameTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedLoopFrameTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
