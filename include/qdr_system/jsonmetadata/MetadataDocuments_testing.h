// MetadataDocuments_testing.h - hooks of the metadata documents for tests and
// fuzz targets only.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstdint>

namespace JsonMetadata::testhooks {

// The most rows `experiment` builds a frame table of (2^26 by default); returns
// the previous limit. Process-wide: set it before the calls it is meant for.
QDR_API std::uint64_t setFrameTableRowLimit(std::uint64_t rows);

}  // namespace JsonMetadata::testhooks
