// CVxRangeMask_testing.h - a hook of the range mask for its tests: the count
// without the processor's popcount instruction, as on a processor that lacks it.
// Not installed; hosts have no use for it.
#pragma once

#include "qdr_system/core/VxDefs.h"

namespace qdr_internal {

// True makes every count of the process take the portable path from the next
// call on, whatever the processor offers; returns the previous setting.
QDR_API bool RangeMaskPortableCountForTest(bool portable);

}  // namespace qdr_internal
