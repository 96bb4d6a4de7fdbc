// ExperimentLoops.h - the walk over the experiment tree and the loop
// parameters, shared by the documents that read loops. Internal to the
// metadata layer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

// The period object of a time loop's record, or null when its "uiCount_u32"
// is 0 (`count` then untouched) or it has no period member; the count goes to
// `count` when given.
nlohmann::json makeTimeLoopPeriodJson(const nlohmann::json& record, std::int32_t* count);
// The index of the Z stack's home plane (NaN gives 0; capped at count - 1;
// within 32 bits).
std::int32_t zStackHomeIndex(bool inverted, std::int32_t count, std::int32_t zType, double home, double low,
                             double high, double step, double tolerance);
// The loop object of one experiment level without "nestingLevel", or null; an
// NE time loop appends its sub-experiments to `subExperiments`.
nlohmann::json makeLoopJson(const nlohmann::json& level, nlohmann::json* subExperiments);
// Appends to or updates the loops array for the level and walks its children;
// `timeLoopNesting` NE time loops above it handed out the sub-experiments it
// lies in (std::runtime_error past kMaxTimeLoopNesting).
void collectExperimentLoops(std::int32_t level, nlohmann::json& loops, const nlohmann::json& experimentLevel,
                            int timeLoopNesting = 0);

}  // namespace qdr_internal::metadata
