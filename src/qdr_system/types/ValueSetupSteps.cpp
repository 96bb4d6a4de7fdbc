// ValueSetupSteps.cpp - the load step of the value types: the constant range
// mask.
#include "qdr_system/types/CVxRangeMask.h"

#include "types/internal/TypesSetup.h"

void qdr_internal::setup::RangeMaskFullMask() {
  // Never freed: callers may read it until the process ends.
  CVxRangeMask::FULL_MASK = new CVxRangeMask(129, 0, 128, 1);
}
