// The frame metadata document and its JSON pointer selection.
#include "MetadataTestSupport.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <limits>
#include <random>

using namespace metadata_test;
using namespace JsonMetadata;

namespace {

// "loops" maps a loop type to its index, which selects both the entry of the loops array and the
// element of the frame's row. The position here is what a frame keeps wherever its loops supply
// nothing usable.
const json kGlobal = json::parse(R"({
  "loops":{"XYPosLoop":0,"ZStackLoop":1},
  "time":{"relativeTimeMs":0.0,"absoluteJulianDayNumber":2459000.5,"timerSourceHardware":"NIDAQ"},
  "position":{"stagePositionUm":[10.0,20.0,30.0]}})");

// The third point has just two coordinates, to test a point that is too short once isSettingZ asks
// for its z. The counts, 3 and 5, are the bounds that the row indexes are tested against.
json loopsWith(bool settingZ, const json& zParameters) {
  json loops = json::parse(R"([
    {"type":"XYPosLoop","count":3,"nestingLevel":0,"parameters":{"points":[
      {"stagePositionUm":[1.0,2.0,3.0]},{"stagePositionUm":[4.0,5.0,6.0]},{"stagePositionUm":[7.0,8.0]}]}},
    {"type":"ZStackLoop","count":5,"nestingLevel":1}])");
  loops[0]["parameters"]["isSettingZ"] = settingZ;
  loops[1]["parameters"] = zParameters;
  return loops;
}

const json kChannels = {{"contents", {{"channelCount", 2}}},
                        {"channels", {{{"channel", {{"index", 0}}}}, {{"channel", {{"index", 1}}}}}}};
const json kZ = {{"homeIndex", 2}, {"stepUm", 0.5}};

// The path must exist in the document: reading a missing key through a const reference is
// undefined in the JSON library.
json positionOf(const json& document, std::size_t channel = 0) {
  return document["channels"][channel]["position"]["stagePositionUm"];
}

// A known frame time replaces the global time entry, so timerSourceHardware is not carried over.
// 1500 ms is about 1.7e-8 days, still some 37 steps of a double near 2459000.5, so the exact
// comparison does notice the added part.
TEST(FrameMetadataDocument, TimeOfTheFrame) {
  const json frame = frameMetadata(kGlobal, kChannels, loopsWith(false, kZ), 1500.0, {0, 0}, "");
  ASSERT_EQ(frame["channels"].size(), 2u);
  for (const json& entry : frame["channels"]) {
    EXPECT_EQ(entry["time"],
              json({{"relativeTimeMs", 1500.0}, {"absoluteJulianDayNumber", 2459000.5 + 1500.0 / 86400000.0}}));
  }
  EXPECT_EQ(frame["contents"], kChannels["contents"]);
  // Without a global day number the sum starts from 0, leaving the bare fraction of a day. The
  // loop indexes are removed as well, which lets null stand in for the loops.
  json noDay = kGlobal;
  noDay["time"].erase("absoluteJulianDayNumber");
  noDay.erase("loops");
  EXPECT_EQ(frameMetadata(noDay, kChannels, nullptr, 1500.0, {}, "/channels/1/time/absoluteJulianDayNumber"),
            1500.0 / 86400000.0);
  // A time that is not finite counts as unknown, and each channel then gets the global time whole,
  // timer source included.
  for (const double unknown : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(frameMetadata(kGlobal, kChannels, loopsWith(false, kZ), unknown, {}, "/channels/0/time"),
              kGlobal["time"]);
  }
}

TEST(FrameMetadataDocument, PositionAlongTheLoops) {
  struct Row {
    const char* what;
    bool settingZ;
    json zParameters;
    std::vector<std::uint32_t> row;
    json expected;
  };
  // Row {1, 4} takes x and y from point 1 and adds (4 - 2) * 0.5 to z: 30 becomes 31, or 6 becomes
  // 7 when the point sets z. An index at or above its loop's count, or absent from a short row,
  // leaves that loop's part unchanged. A point too short for z is ignored entirely, x and y
  // included, while the Z stack still applies: {2, 4} gives {10, 20, 31}.
  const Row rows[] = {
      {"xy point 1 and z from the global position", false, kZ, {1, 4}, {4.0, 5.0, 31.0}},
      {"the point sets z", true, kZ, {1, 4}, {4.0, 5.0, 7.0}},
      {"no step: 1.0 per plane", false, {{"homeIndex", 2}}, {0, 0}, {1.0, 2.0, 28.0}},
      {"index not below the count", false, kZ, {4294967295u, 4294967295u}, {10.0, 20.0, 30.0}},
      {"index equal to the count", true, kZ, {3, 5}, {10.0, 20.0, 30.0}},
      {"last indexes", true, kZ, {2, 4}, {10.0, 20.0, 31.0}},
      {"short row", false, kZ, {1}, {4.0, 5.0, 30.0}},
      {"point too short for z", true, kZ, {2, 2}, {10.0, 20.0, 30.0}},
  };
  for (const Row& row : rows) {
    const json frame = frameMetadata(kGlobal, kChannels, loopsWith(row.settingZ, row.zParameters), 0.0, row.row, "");
    EXPECT_EQ(positionOf(frame, 0), row.expected) << row.what;
    EXPECT_EQ(positionOf(frame, 1), row.expected) << row.what;
  }
  // Loops that are not an array while a loop index is set: 305.
  EXPECT_THAT([] { frameMetadata(kGlobal, kChannels, json::object(), 0.0, {0, 0}, ""); }, ThrowsJsonError(305));
  // The global document must be an object, even when no loops are given.
  EXPECT_THAT([] { frameMetadata(json::array(), kChannels, nullptr, 0.0, {}, ""); }, ThrowsJsonError(306));
}

TEST(FrameMetadataDocument, ChannelsContentsAndPointers) {
  // Contents alone are kept without a channels member; with neither contents nor channels the
  // result is null, not an empty object.
  EXPECT_EQ(frameMetadata(kGlobal, {{"contents", {{"a", 1}}}}, nullptr, 0.0, {}, ""), json({{"contents", {{"a", 1}}}}));
  EXPECT_TRUE(frameMetadata(kGlobal, json::object(), nullptr, 0.0, {}, "").is_null());
  const json loops = loopsWith(false, kZ);
  EXPECT_EQ(frameMetadata(kGlobal, kChannels, loops, 0.0, {1, 2}, "/channels/0/position"),
            json({{"stagePositionUm", {4.0, 5.0, 30.0}}}));
  // A well-formed pointer that leads nowhere, by a missing key or an index past the end, selects
  // null. A malformed one, such as "abc" without its leading slash, throws.
  EXPECT_TRUE(frameMetadata(kGlobal, kChannels, loops, 0.0, {1, 2}, "/channels/0/missing").is_null());
  EXPECT_TRUE(frameMetadata(kGlobal, kChannels, loops, 0.0, {1, 2}, "/channels/7").is_null());
  EXPECT_THAT([&] { frameMetadata(kGlobal, kChannels, loops, 0.0, {}, "abc"); }, ThrowsJsonError(107));

  // The pointers of RFC 6901, section 5, on the document as "contents".
  const json rfc = json::parse(R"({"foo":["bar","baz"],"":0,"a/b":1,"c%d":2,"e^f":3,"g|h":4,"i\\j":5,
                                   "k\"l":6," ":7,"m~n":8})");
  const std::pair<const char*, json> pointers[] = {{"", rfc},         {"/foo", {"bar", "baz"}},
                                                   {"/foo/0", "bar"}, {"/", 0},
                                                   {"/a~1b", 1},      {"/c%d", 2},
                                                   {"/e^f", 3},       {"/g|h", 4},
                                                   {"/i\\j", 5},      {"/k\"l", 6},
                                                   {"/ ", 7},         {"/m~0n", 8}};
  for (const auto& [path, expected] : pointers) {
    // The prefix moves each pointer below "contents": "" selects the whole object and "/" its
    // member with the empty key. In a token "~1" stands for a slash and "~0" for a tilde.
    EXPECT_EQ(frameMetadata(kGlobal, {{"contents", rfc}}, nullptr, 0.0, {}, std::string("/contents") + path), expected)
        << path;
  }
}

TEST(FrameMetadataDocument, PointersAgreeWithPythonJsonpointer) {
  QDR_REQUIRE_TOOL(kPython);
  const json loops = loopsWith(true, kZ);
  json channels = kChannels;
  channels["channels"][0]["channel"]["name"] = "a/b~c";
  // Python resolves the pointers on this full document, so the calls in the last loop must repeat
  // the same arguments and differ only in the pointer.
  const json frame = frameMetadata(kGlobal, channels, loops, 12.0, {2, 1}, "");
  std::mt19937 random(33);
  std::vector<std::string> pointers;
  const char* tokens[] = {"channels",
                          "0",
                          "1",
                          "2",
                          "9",
                          "-",
                          "channel",
                          "name",
                          "a~1b~0c",
                          "position",
                          "stagePositionUm",
                          "time",
                          "relativeTimeMs",
                          "contents",
                          "channelCount",
                          "index",
                          "x"};
  std::string input = frame.dump() + "\n";
  for (int i = 0; i < 200; ++i) {
    std::string pointer;
    // Zero to four tokens; zero gives the empty pointer, which selects the whole document and is
    // sent as a blank line. The script therefore splits on line breaks and drops only the piece
    // after the last one.
    const int length = static_cast<int>(random() % 5);
    for (int k = 0; k < length; ++k) pointer += std::string("/") + tokens[random() % std::size(tokens)];
    pointers.push_back(pointer);
    input += pointer + "\n";
  }
  const char* script = R"(
import json, sys, jsonpointer
lines = sys.stdin.read().split('\n')
doc = json.loads(lines[0])
for p in lines[1:-1]:
    value = jsonpointer.resolve_pointer(doc, p, None)
    if isinstance(value, jsonpointer.EndOfList): value = None
    print(json.dumps(value))
)";
  bool ok = false;
  const std::string output = runPython(script, input, ok);
  // A failed run is taken to mean that the jsonpointer package is absent, so the test is skipped
  // here where the other Python tests would fail.
  if (!ok) GTEST_SKIP() << "python3-json-pointer is missing";
  const std::vector<std::string> answers = qdr_test::splitLines(output);
  ASSERT_EQ(answers.size(), pointers.size());
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    // Python prints null for pointers that do not resolve and for "-", the position after the last
    // element, so both must give null here too.
    EXPECT_EQ(frameMetadata(kGlobal, channels, loops, 12.0, {2, 1}, pointers[i]), json::parse(answers[i]))
        << pointers[i];
  }
}

TEST(FrameMetadataDocument, CopiesBounded) {
  // The entries are copied, and each gets the global time (for an unknown
  // frame time), the global position and the XY point.
  constexpr std::size_t kText = 64 << 10;
  json global = kGlobal;
  // This text is copied only when the frame time is unknown, so the difference between the two
  // budgets isolates the cost of copying the global time.
  global["time"]["timerSourceHardware"] = std::string(kText, 't');
  const auto channelsOf = [](int count) {
    json entries = json::array();
    for (int i = 0; i < count; ++i) entries.push_back({{"channel", {{"index", i}}}});
    return json({{"channels", entries}});
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Searches for the least budget with which the call succeeds. Row {0, 0} selects point 0, the
  // one enlarged further down.
  const auto needed = [&](int count, double timeMs, const json& loops) {
    const json channels = channelsOf(count);
    return smallestBudget([&](std::uint64_t budget) {
      frameMetadata(global, channels, loops, timeMs, {0, 0}, "", budget);
    });
  };
  const json loops = loopsWith(false, kZ);
  const std::uint64_t known = needed(4, 0.0, loops);
  const std::uint64_t unknown = needed(4, nan, loops);
  // Four entries each copy the 64 KiB text, so at least 262144 bytes more are needed, with up to 1
  // KiB of overhead allowed per entry.
  EXPECT_GE(unknown - known, 4 * kText);
  EXPECT_LE(unknown - known, 4 * (kText + 1024));
  // The charge grows linearly: rearranged, the extra cost of an unknown time for eight entries is
  // exactly twice that for four.
  EXPECT_EQ(needed(8, nan, loops) - needed(4, nan, loops), unknown - known + needed(8, 0.0, loops) - known);
  json bigPoint = loops;
  // A coordinate is copied whatever its kind, so a long text in place of x makes the cost of
  // copying the point visible in every entry.
  bigPoint[0]["parameters"]["points"][0]["stagePositionUm"][0] = std::string(kText, 'x');
  EXPECT_GE(needed(4, 0.0, bigPoint) - known, 4 * kText);
  const json channels = channelsOf(4);
  EXPECT_NO_THROW(frameMetadata(global, channels, loops, nan, {0, 0}, "", unknown));
  // One byte below the measured budget must fail, which shows that the limit is exact.
  EXPECT_THROW(frameMetadata(global, channels, loops, nan, {0, 0}, "", unknown - 1), std::runtime_error);

  // 300 entries and a 1 MB global time (some 300 MB): refused by the default
  // budget before anything is copied.
  global["time"]["timerSourceHardware"] = std::string(1 << 20, 't');
  // 300 entries times 1 MiB would come to 300 MiB. A peak below 32 MiB shows that the cost is
  // added up and refused before the copies are made.
  const json many = channelsOf(300);
  EXPECT_PEAK_BELOW(32 << 20, EXPECT_THROW(frameMetadata(global, many, loops, nan, {0, 0}, ""), std::runtime_error));
}

}  // namespace
