// OpticsText.h - the objective's magnification in a free optics text ("Plan
// Fluor 40X Oil"). Internal to the metadata layer.
#pragma once

#include <string_view>

namespace JsonMetadata {}

namespace qdr_internal::metadata {
using namespace JsonMetadata;  // the layer's own names, as from inside it

// The leftmost digits, optionally "." and digits, followed by "x" or "X"
// (what the pattern \d+(\.\d+)?x finds, case-insensitive): true and the
// number (infinity past the double range) when there is one. A linear scan:
// no recursion, whatever the length of the text.
bool magnificationFromOptics(std::string_view text, double& magnification);

}  // namespace qdr_internal::metadata
