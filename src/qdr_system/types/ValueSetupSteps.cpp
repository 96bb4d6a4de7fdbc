// ValueSetupSteps.cpp - the load step of the value types: the constant range
// mask and the unit name tables.
#include "qdr_system/types/CVxRangeMask.h"
#include "qdr_system/units/VxUnits.h"

#include "core/StaticSetupSteps.h"

void vx_setup::RangeMaskAndUnitTables() {
  // Never freed: callers may read it until the process ends.
  CVxRangeMask::FULL_MASK = new CVxRangeMask(129, 0, 128, 1);
  InitUnitTables();
}
