// FrameDocument.cpp - the metadata of one frame.

#include "jsonmetadata/JsonReading.h"
#include "jsonmetadata/MappingHelpers.h"
#include "qdr_system/jsonmetadata/MetadataDocuments.h"

#include <cmath>
#include <optional>

using nlohmann::json;

namespace JsonMetadata {

using namespace qdr_internal::metadata;

namespace {

const json::json_pointer kX("/position/stagePositionUm/0");
const json::json_pointer kY("/position/stagePositionUm/1");
const json::json_pointer kZ("/position/stagePositionUm/2");

bool readPointerFlag(const json& object, const json::json_pointer& pointer, bool fallback) {
  if (!object.is_object()) raiseNotAnObject(object);
  return object.contains(pointer) ? object.at(pointer).get<bool>() : fallback;
}

// The loop of the row's index `which` when the row, the loops array and the
// loop's count all hold it; null otherwise. 305 for loops that are no array.
const json* loopAtRow(const json& loops, std::int32_t which, const std::vector<std::uint32_t>& row) {
  if (which < 0) return nullptr;
  if (!loops.is_array())
    throw json::type_error::create(
        305, std::string("cannot use operator[] with a numeric argument with ") + loops.type_name(), &loops);
  const auto at = static_cast<std::size_t>(which);
  if (at >= loops.size() || at >= row.size()) return nullptr;
  const json& loop = loops[at];
  return std::int64_t{row[at]} < readMember<std::int64_t>(loop, "count", 0) ? &loop : nullptr;
}

// The stage position of the row's point of an XY loop, or null when the
// points list, the point or its position (x, y and, when it sets Z, z) is
// missing or short.
const json* pointPosition(const json& loop, std::uint32_t index, bool settingZ) {
  static const json::json_pointer kPoints("/parameters/points");
  if (!loop.contains(kPoints)) return nullptr;
  const json& points = loop.at(kPoints);
  if (!points.is_array() || index >= points.size()) return nullptr;
  const json& point = points[index];
  if (!point.is_object()) return nullptr;
  const auto found = point.find("stagePositionUm");
  if (found == point.end() || !found->is_array() || found->size() < (settingZ ? 3u : 2u)) return nullptr;
  return &*found;
}

}  // namespace

json frameMetadata(const json& global, const json& channels, const json& loops, double timeMs,
                   const std::vector<std::uint32_t>& row, const std::string& pointer, std::uint64_t maxDocumentBytes) {
  // Only what is copied needs the depth check: the loops and the global
  // document are read through keys and pointers, without recursion. The walk
  // that checks a copied group also measures it, for the budget below.
  const std::uint64_t timeBytes = memberBytes(global, "time");
  const std::uint64_t positionBytes = memberBytes(global, "position");
  checkDepth(channels);
  static const json::json_pointer kXYLoop("/loops/XYPosLoop");
  static const json::json_pointer kZLoop("/loops/ZStackLoop");
  static const json::json_pointer kDay("/time/absoluteJulianDayNumber");
  static const json::json_pointer kSettingZ("/parameters/isSettingZ");
  static const json::json_pointer kHome("/parameters/homeIndex");
  static const json::json_pointer kStep("/parameters/stepUm");
  const auto xyIndex = readPointer<std::int32_t>(global, kXYLoop, -1);
  const auto zIndex = readPointer<std::int32_t>(global, kZLoop, -1);

  // The result copies the channel entries (as large as the caller's own
  // document) and gives each the frame's time and position: these copies are
  // measured before anything is copied.
  const bool hasEntries = channels.is_object() && channels.contains("channels");
  static const std::uint64_t kFrameTime =
      documentBytes(json{{"absoluteJulianDayNumber", 0.0}, {"relativeTimeMs", 0.0}});
  const std::uint64_t entryCount = hasEntries ? channels["channels"].size() : 0;
  const std::uint64_t perEntry = (std::isfinite(timeMs) ? kFrameTime : timeBytes) + positionBytes;
  checkDocumentBudget(0, entryCount, perEntry, maxDocumentBytes);

  // What depends only on the frame is looked up once, at the first entry that
  // needs it, so that errors still arise where the entry-by-entry order puts
  // them.
  std::optional<double> day;
  std::optional<const json*> xyLoop;
  bool settingZ = false;
  const json* point = nullptr;
  std::optional<const json*> zLoop;
  double zShift = 0.0;

  json result;
  if (hasEntries) {
    json entries = channels["channels"];
    for (json& entry : entries) {
      if (std::isfinite(timeMs)) {
        entry["time"]["relativeTimeMs"] = timeMs;
        if (!day) day = readPointer<double>(global, kDay, 0.0) + timeMs / 86400000.0;
        entry["time"]["absoluteJulianDayNumber"] = *day;
      } else {
        copyItemIf(entry, "time", global, "time", acceptAlways, copyValue);
      }
      copyItemIf(entry, "position", global, "position", acceptAlways, copyValue);
      if (!xyLoop) {
        xyLoop = loopAtRow(loops, xyIndex, row);
        if (*xyLoop) {
          settingZ = readPointerFlag(**xyLoop, kSettingZ, false);
          point = pointPosition(**xyLoop, row[static_cast<std::size_t>(xyIndex)], settingZ);
          // Its coordinates go into every entry too.
          if (point) checkDocumentBudget(entryCount * perEntry, entryCount, documentBytes(*point), maxDocumentBytes);
        }
      }
      if (point) {
        entry[kX] = (*point)[0];
        entry[kY] = (*point)[1];
        if (settingZ) entry[kZ] = (*point)[2];
      }
      if (!zLoop) {
        zLoop = loopAtRow(loops, zIndex, row);
        if (*zLoop) {
          const auto home = readPointer<std::int32_t>(**zLoop, kHome, 0);
          const double step = readPointer<double>(**zLoop, kStep, 1.0);
          // The plane's distance from home, as a 32-bit difference.
          const auto planes =
              static_cast<std::int32_t>(std::int64_t{row[static_cast<std::size_t>(zIndex)]} - std::int64_t{home});
          zShift = planes * step;
        }
      }
      if (*zLoop) entry[kZ] = readPointer<double>(entry, kZ, 0.0) + zShift;
    }
    result["channels"] = std::move(entries);
  }
  copyItemIf(result, "contents", channels, "contents", acceptAlways, copyValue);
  if (pointer.empty()) return result;
  const json::json_pointer selected(pointer);
  return result.contains(selected) ? result.at(selected) : json();
}

}  // namespace JsonMetadata
