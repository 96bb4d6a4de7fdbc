// MappingHelpers.h - copies of raw members into normalized documents, guarded
// by a predicate and passed through a converter. Internal to the metadata
// layer.
//
// Predicates and converters read values with the layer's number reader: a
// value of the wrong kind raises nlohmann's type error 302, which the copy
// functions let pass (the destination then keeps what it had, or the array
// the elements appended before). A destination that is neither null nor an
// object raises type error 305.
#pragma once

#include "jsonmetadata/JsonReading.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

using Predicate = bool (*)(const nlohmann::json&);
using Converter = nlohmann::json (*)(const nlohmann::json&);

// --- predicates ----------------------------------------------------------------
inline bool acceptAlways(const nlohmann::json&) { return true; }
inline bool isNonEmptyString(const nlohmann::json& value) { return !readString(value).empty(); }
inline bool isNonZeroUnsigned(const nlohmann::json& value) { return readNumber<std::uint32_t>(value) != 0; }
inline bool isPositiveInt(const nlohmann::json& value) { return readNumber<std::int32_t>(value) > 0; }
inline bool isPositiveDouble(const nlohmann::json& value) { return readNumber<double>(value) > 0.0; }
// Any other kind than a number is refused without an error.
inline bool isNonNegativeNumber(const nlohmann::json& value) {
  return value.is_number() && readNumber<double>(value) >= 0.0;
}

// --- converters ----------------------------------------------------------------
inline nlohmann::json copyValue(const nlohmann::json& value) { return value; }
inline nlohmann::json radiusToDiameter(const nlohmann::json& value) { return readNumber<double>(value) * 2.0; }
inline nlohmann::json axisKindName(const nlohmann::json& value) {
  return readNumber<std::int32_t>(value) == 2 ? "time" : "distance";
}
inline nlohmann::json timerSourceName(const nlohmann::json&) { return "NIDAQ"; }
// Positive values are kept as they are (an integer stays an integer);
// anything else, NaN included, becomes the floating 0.0.
inline nlohmann::json clampNegativeToZero(const nlohmann::json& value) {
  return readNumber<double>(value) > 0.0 ? value : nlohmann::json(0.0);
}

// --- copies --------------------------------------------------------------------

// destination[destinationKey] = convert(source[sourceKey]) when the source is
// an object holding the key and the predicate accepts its value. Returns
// whether it copied.
inline bool copyItemIf(nlohmann::json& destination, const std::string& destinationKey, const nlohmann::json& source,
                       const std::string& sourceKey, Predicate accept, Converter convert) {
  if (!source.is_object()) return false;
  const auto found = source.find(sourceKey);
  if (found == source.end() || !accept(*found)) return false;
  nlohmann::json converted = convert(*found);
  destination[destinationKey] = std::move(converted);
  return true;
}

// destination[destinationKey] = one element per source key: the converted
// member when present and accepted, else the converted fallback.
inline void copyItemsToArray(nlohmann::json& destination, const std::string& destinationKey,
                             const nlohmann::json& source, const std::vector<std::string>& sourceKeys,
                             const nlohmann::json& fallback, Predicate accept, Converter convert) {
  nlohmann::json& array = destination[destinationKey];
  array = nlohmann::json::array();
  for (const std::string& key : sourceKeys) {
    const nlohmann::json* value = &fallback;
    if (source.is_object()) {
      const auto found = source.find(key);
      if (found != source.end() && accept(*found)) value = &*found;
    }
    array.push_back(convert(*value));
  }
}

// destination[destinationKey] = the members of the listed keys that the
// source holds, in list order.
inline void copyItemsToArray(nlohmann::json& destination, const std::string& destinationKey,
                             const nlohmann::json& source, const std::vector<std::string>& sourceKeys) {
  nlohmann::json& array = destination[destinationKey];
  array = nlohmann::json::array();
  if (!source.is_object()) return;
  for (const std::string& key : sourceKeys) {
    const auto found = source.find(key);
    if (found != source.end()) array.push_back(*found);
  }
}

// The value of the first listed key that the source holds, or null.
inline nlohmann::json firstPresentItem(const nlohmann::json& source, const std::vector<std::string>& keys) {
  if (!source.is_object()) return nullptr;
  for (const std::string& key : keys) {
    const auto found = source.find(key);
    if (found != source.end()) return *found;
  }
  return nullptr;
}

// "a" + the index in decimal (3 gives "a3", -3 "a-3").
inline std::string makeShortArrayNameFromIndex(std::int32_t index) { return "a" + std::to_string(index); }

}  // namespace qdr_internal::metadata
