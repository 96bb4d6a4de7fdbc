// ExperimentDocument.cpp - the experiment loops array, the parameters of each
// loop type and the frame table.

#include "jsonmetadata/ExperimentLoops.h"
#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/MappingHelpers.h"
#include "qdr_system/jsonmetadata/JsonMetadataCodec.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using nlohmann::json;

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it
namespace {

// Flattens the raw experiment tree into an array of loops, outermost first, and builds the frame
// table, whose row r holds frame r's index in each loop. experiment() validates the input, then
// collectExperimentLoops() walks the levels depth first and has makeLoopJson() turn each into a
// type, a count and optional parameters through the reader for its type. The count steers
// everything: a level counting zero is dropped with all below it, and the surviving counts, in
// array order, multiply to the number of rows. The table is priced against the caller's byte limit
// before it is allocated.
constexpr std::array<const char*, 11> kLoopTypeNames{"Unknown",    "TimeLoop",    "XYPosLoop",         "XYDiscrLoop",
                                                     "ZStackLoop", "PolarLoop",   "SpectLoop",         "CustomLoop",
                                                     "NETimeLoop", "ManTimeLoop", "ZStackLoopAccurate"};

// Values of "eType_u32" whose parameters need their own reader. They also index kLoopTypeNames, so
// the two must stay in step; types left out here get only a plain count in makeLoopJson().
enum LoopType : std::uint32_t {
  kTimeLoop = 1,
  kXYPosLoop = 2,
  kZStackLoop = 4,
  kSpectLoop = 6,
  kNETimeLoop = 8,
};

// What one row of the frame table takes: its vector and its heap block (as
// glibc's allocator sizes it: the request plus 8, rounded up to 16, at least
// 32), as the header states.
std::uint64_t frameTableRowBytes(std::size_t loops) {
  // Each index takes 4 bytes. Three loops ask for 12 bytes and get the 32-byte minimum; seven ask
  // for 28, and (28 + 23) / 16 * 16 gives 48.
  const std::uint64_t block = std::max<std::uint64_t>(32, (std::uint64_t{loops} * 4 + 8 + 15) / 16 * 16);
  return sizeof(std::vector<std::uint32_t>) + block;
}

bool readFlag(const json& object, const char* key, bool fallback) {
  const json* found = findMember(object, key);
  return found ? found->get<bool>() : fallback;
}

// The index of an unnamed-item key "i" + ten digits + "_dic", or -1.
std::int64_t unnamedLevelIndex(const std::string& key) {
  // The size check comes first so that the fixed offsets below stay inside the key.
  // "i0000000012_dic" gives 12; ten digits cannot overflow 64 bits.
  if (key.size() != 15 || key[0] != 'i' || key.compare(11, 4, "_dic") != 0) return -1;
  std::int64_t index = 0;
  for (std::size_t i = 1; i < 11; ++i) {
    if (key[i] < '0' || key[i] > '9') return -1;
    index = index * 10 + (key[i] - '0');
  }
  return index;
}

// The members of `levels` named by the unnamed-item names of 0 to count - 1,
// in index order. The members that exist are visited instead of `count`
// lookups (a damaged count may be 2^31): ten-digit names sort like their
// numbers, so the members and their order are the same.
template <class Visit>
void forEachIndexedLevel(const json& levels, std::int64_t count, Visit&& visit) {
  if (!levels.is_object()) return;
  for (auto it = levels.begin(); it != levels.end(); ++it) {
    const std::int64_t index = unnamedLevelIndex(it.key());
    // Stopping here relies on nlohmann::json keeping object keys sorted; with an insertion-ordered
    // json type, later members below `count` would be lost. Other keys give -1 and are passed
    // over. A count of zero or less visits nothing.
    if (index >= count) break;
    if (index >= 0) visit(it.value());
  }
}

// Per-item flags: a "_bar" form (one byte per item) wins over a "_dic" form
// (booleans in key order); with neither, `whenAbsent` tells whether every item
// counts.
struct Validity {
  // When set, `flags` is ignored. Otherwise an item past the end of `flags` counts as invalid, so
  // a short list drops the tail.
  bool everyItem = false;
  std::vector<bool> flags;
  bool operator()(std::size_t i) const { return everyItem || (i < flags.size() && flags[i]); }
};

// A form that is present decides alone, even when empty: then no item is valid, whatever
// `whenAbsent` says. XY points pass true and so keep all points without flags; NE time loops pass
// false and keep no period.
Validity readValidity(const json& object, const char* barKey, const char* dicKey, bool whenAbsent) {
  Validity validity;
  if (const json* bytes = findMember(object, barKey)) {
    for (const char byte : decodeBase64Member(*bytes)) validity.flags.push_back(byte != 0);
  } else if (const json* list = findMember(object, dicKey)) {
    for (const json& flag : *list) validity.flags.push_back(flag.get<bool>());
  } else {
    validity.everyItem = whenAbsent;
  }
  return validity;
}

std::vector<double> numbersOf(const json& list) {
  std::vector<double> out;
  for (const json& value : list) out.push_back(readNumber<double>(value));
  return out;
}

json pointObject(double x, double y, double z) {
  json point = json::object();
  point["stagePositionUm"] = json::array({x, y, z});
  return point;
}

// "XYPosLoop": the valid points of the level and whether they set Z.
std::int32_t xyPositionLoop(const json& level, const json& parameters, json& out) {
  const bool useZ = readFlag(parameters, "bUseZ_bol", false);
  const bool relative = readFlag(parameters, "bRelativeXY_bol", false);
  // Relative points are stored as offsets from a reference, so a reference X of 100 and a stored 5
  // give 105. Z has no reference and is taken as stored.
  const double refX = relative ? readMember<double>(parameters, "dReferenceX_dbl", 0.0) : 0.0;
  const double refY = relative ? readMember<double>(parameters, "dReferenceY_dbl", 0.0) : 0.0;
  json points = json::array();
  if (const json* stored = findMember(parameters, "Points_dic")) {
    for (const json& q : *stored) {
      json point =
          pointObject(readMember<double>(q, "dPosX_dbl", 0.0) + refX, readMember<double>(q, "dPosY_dbl", 0.0) + refY,
                      useZ ? readMember<double>(q, "dPosZ_dbl", 0.0) : 0.0);
      const double rvk = readMember<double>(q, "dRVKOffset_dbl", 0.0);
      // Negative offsets are left out of the point. Here a missing offset reads as 0 and is
      // written, while in the parallel-list form below a missing one stays absent.
      if (rvk >= 0.0) point["rvkOffset"] = rvk;
      copyItemIf(point, "name", q, "pPosName_str", isNonEmptyString, copyValue);
      points.push_back(std::move(point));
    }
  } else if (const json* xs = findMember(parameters, "dPosX_dic")) {
    // The alternative layout keeps one list per coordinate. The X list sets the number of points;
    // shorter Y and Z lists are filled up with 0, and missing offsets or names are simply omitted.
    const std::vector<double> x = numbersOf(*xs);
    const json* ys = findMember(parameters, "dPosY_dic");
    const json* zs = useZ ? findMember(parameters, "dPosZ_dic") : nullptr;
    const json* rs = findMember(parameters, "dRVKOffset_dic");
    const json* ns = findMember(parameters, "pPosName_dic");
    const std::vector<double> y = ys ? numbersOf(*ys) : std::vector<double>();
    const std::vector<double> z = zs ? numbersOf(*zs) : std::vector<double>();
    const std::vector<double> r = rs ? numbersOf(*rs) : std::vector<double>();
    std::vector<std::string> names;
    if (ns) {
      for (const json& name : *ns) names.push_back(readString(name));
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      json point = pointObject(refX + x[i], refY + (i < y.size() ? y[i] : 0.0), i < z.size() ? z[i] : 0.0);
      if (i < r.size() && r[i] >= 0.0) point["rvkOffset"] = r[i];
      if (i < names.size() && !names[i].empty()) point["name"] = names[i];
      points.push_back(std::move(point));
    }
  }
  // `out` stays null here, so the loop gets no "parameters", and the zero count makes
  // collectExperimentLoops() drop the level.
  if (points.empty()) return 0;
  // Flags come from the level, not from its parameters, and go by the position in `points`, so
  // filtering has to wait until every stored point is in the list.
  const Validity valid = readValidity(level, "pItemValid_bar", "pItemValid_dic", true);
  json kept = json::array();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (valid(i)) kept.push_back(std::move(points[i]));
  }
  // Taken before `kept` is moved into `out`, since the moved-from array no longer tells its size.
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(kept.size(), INT32_MAX));
  out = {{"points", std::move(kept)}, {"isSettingZ", useZ}};
  return count;
}

// "NETimeLoop": its valid periods, and the sub-experiments of its valid
// sub-loops handed to `subExperiments`.
std::int32_t neTimeLoop(const json& parameters, json* subExperiments, json& out) {
  const Validity valid = readValidity(parameters, "pPeriodValid_bar", "pPeriodValid_dic", false);
  json periods = json::array();
  std::int32_t count = 0;
  if (const json* stored = findMember(parameters, "pPeriod_dic")) {
    std::int64_t total = 0;
    std::size_t i = 0;
    for (const json& record : *stored) {
      // The index advances for every record, valid or not, to keep the flags aligned with the
      // stored order.
      if (valid(i++)) {
        std::int32_t periodCount = 0;
        json period = makeTimeLoopPeriodJson(record, &periodCount);
        // A record without frames or without any period member yields null and adds nothing to the
        // total. Periods of 10 and 5 frames give a loop count of 15.
        if (period.is_object()) {
          period["count"] = periodCount;
          periods.push_back(std::move(period));
          total += periodCount;
          // The sum runs in 64 bits and is tested after each period, so the narrowing cast below
          // cannot change its value.
          if (total > INT32_MAX || total < INT32_MIN)
            throw std::runtime_error("The periods of a time loop count more frames than a loop can hold");
        }
      }
    }
    if (i > 0) count = static_cast<std::int32_t>(total);
  }
  if (const json* subLoops = findMember(parameters, "pSubLoops_dic")) {
    std::size_t j = 0;
    for (const json& subLoop : *subLoops) {
      // Sub-loop j shares the validity flag of period j, so switching off a period also removes
      // the experiments nested in it.
      if (!valid(j++)) continue;
      const auto n = readMember<std::int32_t>(subLoop, "uiNextLevelCount_u32", 0);
      const json* next = findMember(subLoop, "ppNextLevelEx_dic");
      if (!next) continue;
      forEachIndexedLevel(*next, n, [&](const json& child) {
        if (child.is_object()) {
          const auto found = child.find("SVxExperiment_dic");
          // Pushes a copy, which turns the caller's null `subExperiments` into an array;
          // collectExperimentLoops() tests for exactly that.
          if (found != child.end() && subExperiments) subExperiments->push_back(*found);
        }
      });
    }
  }
  if (!periods.empty()) out = {{"periods", std::move(periods)}};
  return count;
}

std::int32_t zStackLoop(const json& parameters, json& out) {
  const auto count = readMember<std::int32_t>(parameters, "uiCount_u32", 0);
  const double low = readMember<double>(parameters, "dZLow_dbl", 0.0);
  const double high = readMember<double>(parameters, "dZHigh_dbl", 0.0);
  double step = readMember<double>(parameters, "dZStep_dbl", 0.0);
  const double home = readMember<double>(parameters, "dZHome_dbl", 0.0);
  const bool inverted = readFlag(parameters, "bZInverted_bol", false);
  const auto zType = readMember<std::int32_t>(parameters, "iType_i32", 0);
  // Derives a missing step from the range: 5 planes from 0 to 10 have 4 gaps, so 10 / 4 = 2.5. The
  // count test keeps the divisor from being zero.
  if (step == 0.0 && count > 1) step = std::fabs(high - low) / (static_cast<double>(count) - 1.0);
  out = json::object();
  // Needs the derived step, so it must follow the line above. 0.05 is the share of a step by which
  // home may overshoot a plane.
  out["homeIndex"] = zStackHomeIndex(inverted, count, zType, home, low, high, step, 0.05);
  out["stepUm"] = step;
  out["bottomToTop"] = zType < 4;
  copyItemIf(out, "deviceName", parameters, "wsZDevice_str", isNonEmptyString, copyValue);
  return count;
}

std::int32_t spectralLoop(const json& parameters) {
  static const json::json_pointer kPlaneCount("/pPlanes_dic/uiCount_u32");
  const auto count = readPointer<std::int32_t>(parameters, kPlaneCount, 0);
  // The plane count wins unless it is missing or zero; then the loop's own count is used.
  return count != 0 ? count : readMember<std::int32_t>(parameters, "uiCount_u32", 0);
}

}  // namespace

json makeTimeLoopPeriodJson(const json& record, std::int32_t* count) {
  const auto c = readMember<std::int32_t>(record, "uiCount_u32", 0);
  if (c == 0) return nullptr;
  // Set before the members are read, so a plain time loop keeps its count even when this returns
  // null for want of period members.
  if (count) *count = c;
  json period;
  copyItemIf(period, "startMs", record, "dStart_dbl", acceptAlways, copyValue);
  copyItemIf(period, "periodMs", record, "dPeriod_dbl", acceptAlways, copyValue);
  copyItemIf(period, "durationMs", record, "dDuration_dbl", acceptAlways, copyValue);
  json difference;
  copyItemIf(difference, "min", record, "dMinPeriodDiff_dbl", isNonNegativeNumber, copyValue);
  copyItemIf(difference, "max", record, "dMaxPeriodDiff_dbl", isNonNegativeNumber, copyValue);
  copyItemIf(difference, "avg", record, "dAvgPeriodDiff_dbl", isNonNegativeNumber, copyValue);
  // Stays null when all three differences are missing or negative, and the member is then omitted.
  if (!difference.is_null()) period["periodDiff"] = std::move(difference);
  return period;
}

std::int32_t zStackHomeIndex(bool inverted, std::int32_t count, std::int32_t zType, double home, double low,
                             double high, double step, double tolerance) {
  // In 64 bits, so that subtracting from the lowest 32-bit count cannot overflow.
  const std::int64_t maxIndex = std::int64_t{count} - 1;
  const double dLow = std::fabs(low - home);
  const double dHigh = std::fabs(high - home);
  const double range = std::fabs(high - low);
  double d;
  // The distance is measured from the end where the stack starts: low for types 2 and 3, high for
  // 6 and 7, swapped when inverted. Other types put home in the middle, so 5 planes give index 2
  // and 4 planes give 1.
  switch (zType) {
    case 2:
    case 3: d = inverted ? dHigh : dLow; break;
    case 6:
    case 7: d = inverted ? dLow : dHigh; break;
    default: return saturatingCast<std::int32_t>(static_cast<double>(maxIndex / 2));
  }
  // Rounds up to the next plane after allowing the tolerance. With step 2.5, a distance of 5.05
  // gives ceil((5.05 - 0.125) / 2.5) = 2, where a plain ceil would give 3. Distance 0 gives a
  // negative zero, which fabs clears. Without a positive step the index is scaled by the share of
  // the range.
  double x =
      step > 0.0 ? std::fabs(std::ceil((d - step * tolerance) / step)) : static_cast<double>(maxIndex) * d / range;
  // NaN (low = high without a step) gives 0; then the cap, then 32 bits.
  if (std::isnan(x)) x = 0.0;
  x = std::min(x, static_cast<double>(maxIndex));
  return saturatingCast<std::int32_t>(x);
}

json makeLoopJson(const json& level, json* subExperiments) {
  const auto type = readMember<std::uint32_t>(level, "eType_u32", 0);
  // Keeps the name lookup below within the array; collectExperimentLoops() skips the null as an
  // empty loop.
  if (type >= kLoopTypeNames.size()) return nullptr;
  json loop = {{"type", kLoopTypeNames[type]}};
  const json* stored = findMember(level, "uLoopPars_dic");
  if (!stored) return nullptr;
  const json* parameters = stored;
  // Parameters may be stored directly or wrapped in a first unnamed item; both are accepted.
  if (stored->is_object()) {
    const auto inner = stored->find("i0000000000_dic");
    if (inner != stored->end()) parameters = &*inner;
  }
  json out;
  std::int32_t count = 0;
  switch (type) {
    case kTimeLoop: out = makeTimeLoopPeriodJson(*parameters, &count); break;
    case kXYPosLoop: count = xyPositionLoop(level, *parameters, out); break;
    case kZStackLoop: count = zStackLoop(*parameters, out); break;
    case kSpectLoop: count = spectralLoop(*parameters); break;
    case kNETimeLoop: count = neTimeLoop(*parameters, subExperiments, out); break;
    default: count = readMember<std::int32_t>(*parameters, "uiCount_u32", 0); break;
  }
  loop["count"] = count;
  // Readers that found no details leave `out` null, and the loop then carries only its type and
  // count.
  if (out.is_object()) loop["parameters"] = std::move(out);
  return loop;
}

void collectExperimentLoops(std::int32_t level, json& loops, const json& experimentLevel, int timeLoopNesting) {
  json subExperiments;
  json loop = makeLoopJson(experimentLevel, &subExperiments);
  // Returning here also skips the level's children. It guarantees a nonzero count for each listed
  // loop, which experiment() relies on when it divides by the counts.
  if (loop.empty() || readMember<std::uint32_t>(loop, "count", 0) == 0) return;
  // A reference into `loop`, so it has to be read before `loop` is moved into the array.
  const std::string& type = loop["type"].get_ref<const std::string&>();
  if (type == "Unknown") return;
  std::int32_t childLevel = level + 1;
  if (type == "SpectLoop") {
    childLevel = level;  // never listed: its children take its depth
  } else if (loops.empty() || readMember<std::int32_t>(loops.back(), "nestingLevel", 0) < level) {
    loop["nestingLevel"] = level;
    loops.push_back(std::move(loop));
  } else {
    json& last = loops.back();
    // Siblings share one entry per nesting level. Of two XYPosLoop siblings with 3 and 5 points
    // the larger stays, giving 5; a sibling of another type, or one reached after a deeper loop
    // was listed, changes nothing.
    if (readMember<std::int32_t>(last, "nestingLevel", 0) == level && readString(last["type"]) == type &&
        readMember<std::uint32_t>(loop, "count", 0) > readMember<std::uint32_t>(last, "count", 0)) {
      loop["nestingLevel"] = level;
      last = std::move(loop);
    }
  }
  // Sub-experiments replace the ordinary children. An NE time loop that handed out none falls
  // through to them.
  if (subExperiments.is_array()) {
    // Each NE time loop holds copies of its sub-experiments while they are
    // walked.
    if (timeLoopNesting >= kMaxTimeLoopNesting)
      throw std::runtime_error("The experiment nests time loops deeper than the limit");
    for (const json& child : subExperiments) collectExperimentLoops(childLevel, loops, child, timeLoopNesting + 1);
    return;
  }
  const auto count = readMember<std::int32_t>(experimentLevel, "uiNextLevelCount_u32", 0);
  const json* children = findMember(experimentLevel, "ppNextLevelEx_dic");
  if (!children) return;
  // Without a stated count every child is walked; with one, only the unnamed items below it.
  if (count < 1) {
    for (const json& child : *children) collectExperimentLoops(childLevel, loops, child, timeLoopNesting);
  } else {
    forEachIndexedLevel(*children, count,
                        [&](const json& child) { collectExperimentLoops(childLevel, loops, child, timeLoopNesting); });
  }
}

}  // namespace qdr_internal::metadata

namespace JsonMetadata {

json experiment(const json& raw, const json& /*attributesDocument*/, FrameTable& frameTable,
                std::uint64_t maxFrameTableBytes) {
  if (!raw.is_object() || !raw.contains("Experiment_dic")) {
    // One empty row stands for a single frame that has no loop indexes.
    frameTable.assign(1, {});
    return nullptr;
  }
  if (!raw.contains("Attributes_dic")) throw std::runtime_error("Cannot parse image attributes");
  // Has to precede the walk, which recurses once per level.
  qdr_internal::metadata::checkDepth(raw);
  json loops;
  qdr_internal::metadata::collectExperimentLoops(0, loops, raw["Experiment_dic"]);
  if (loops.empty()) {
    frameTable.assign(1, {});
    return loops;
  }
  // The row count in 64 bits, refused before anything is allocated when the
  // table would take more than the limit.
  const std::uint64_t limit = maxFrameTableBytes / qdr_internal::metadata::frameTableRowBytes(loops.size());
  std::vector<std::uint32_t> counts;
  std::uint64_t rows = 1;
  for (const json& loop : loops) {
    const auto count = qdr_internal::metadata::readMember<std::int32_t>(loop, "count", 0);
    if (count < 0) throw std::runtime_error("A loop of the experiment has a negative count");
    counts.push_back(static_cast<std::uint32_t>(count));
    // Tests rows * count > limit by division, which cannot overflow. With room for 5 rows and
    // counts 3 and 2, the first passes (1 > 1 is false) and the second throws (3 > 2).
    if (rows > limit / counts.back())
      throw std::runtime_error("The experiment's frame table would take more memory than the limit");
    rows *= counts.back();
  }
  // Room for the rows exactly, whatever frame count the attributes state: a
  // table grown from a smaller reservation could take up to twice the row
  // vectors the limit priced.
  FrameTable table;
  table.reserve(static_cast<std::size_t>(rows));
  std::vector<std::uint32_t> row(counts.size(), 0);
  for (std::uint64_t r = 0; r < rows; ++r) {
    table.push_back(row);
    // The last loop varies fastest.
    for (std::size_t k = row.size(); k-- > 0;) {
      // Counts like an odometer: with counts 2 and 3 the rows run 0,0 then 0,1 then 0,2, where the
      // last index wraps to 0 and the first steps to 1.
      if (++row[k] < counts[k]) break;
      row[k] = 0;
    }
  }
  // The caller's table is replaced only once the new one is complete, so a throw during the build
  // leaves it as it was.
  frameTable.swap(table);
  return loops;
}

}  // namespace JsonMetadata
