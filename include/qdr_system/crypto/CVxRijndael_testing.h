// CVxRijndael_testing.h - the AES engine's hook for tests and benchmarks (not
// installed): forcing the table path where the processor has AES-NI, so that
// both paths can be compared on one machine.
#pragma once

#include "qdr_system/core/VxDefs.h"

namespace qdr_internal {

// True makes every engine of the process use the tables from the next call on;
// returns the previous setting.
QDR_API bool RijndaelForceTablesForTest(bool force);

}  // namespace qdr_internal
