// CVxStringUtils_testing.h - the switch the tests use to run the strings'
// vector paths in their SSE2 forms on a processor that has more (SSSE3,
// AVX2), so that both forms meet the same differential tests. Not installed.
#pragma once

#include "qdr_system/core/VxDefs.h"

namespace qdr_internal {

// true: the SSE2 forms only; false: the best forms the processor runs.
QDR_API void StringsBaselineVectorsForTest(bool baseline);

}  // namespace qdr_internal
