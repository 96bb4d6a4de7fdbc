// StaticSetupSteps.h - the functions that the library's static set-up calls at
// load, in the fixed order of ModuleLifecycle.cpp, and its detach steps.
//
// Each subsystem that owns a process-wide object of the set-up declares its
// step function here and adds one call in its numbered slot of
// ModuleLifecycle.cpp. A step makes its objects as function-local statics (or
// inside the step), never as namespace-scope objects with dynamic
// initialisation: the set-up runs before those of other translation units, and
// their order depends on the link. An object that a step makes as a
// function-local static is destroyed at exit in the reverse order of making,
// after the detach steps.
#pragma once

#include "w32_system/VxModule.h"

namespace vx_setup {

// Step 2.2: muparser's error texts through VX_GetTranslation (makes the
// translation manager).
void MuParserErrorTexts();
// Step 2.3: profiler channel start times (CVxProfiler.cpp).
void ProfilerStartTimes();
// Step 2.4: run types of the class registry RVxRttiClass, RVxRttiClassDesc,
// RVxRTTICacheEntry (makes the run-type registry; CVxRTTIRegistry.cpp).
void RttiRunTypes();
// Step 2.5: geometry run types RVxIPoint, RVxDPoint, RVxDSize, RVxISize,
// RVxDRect (CVxGeometryPersistence.cpp).
void GeometryRunTypes();
// Step 2.6: class registry maps (loaded modules, catalog variant, file times).
void RttiMaps();
// Step 2.7: class registry catalog lock (CVxRTTIRegistry.cpp).
void RttiCatalogLock();
// Step 2.8: scheduler send lock. -- not yet
// Step 2.9: RVxDateTime, CVxRangeMask::FULL_MASK, RVxDBSortDescriptor,
//           RVxDBGroupDescriptor, unit name tables.
// CVxRangeMask::FULL_MASK, then the unit name tables (ValueSetupSteps.cpp).
void RangeMaskAndUnitTables();
// Step 2.9, continued: the run types RVxDBSortDescriptor and
// RVxDBGroupDescriptor (CVxDBGroupSortDescription.cpp).
void DBCriteriaRunTypes();
// Step 2.10: shared static null variant (CVxVariant.cpp).
void NullVariant();
// Step 2.11: module-language map of the translation manager.
void ModuleLanguageMap();
// Step 2.12: maps of CVxIntLookupTable and CVxNamedReference (CVxNamedTables.cpp).
void NamedTableMaps();
// Attach: the module's own RCDATA resources (VX_RCDATAToCVxRscData) to
// VX_CVxRscDataToCVxLocale.
void HandOverCatalogs(VX_HMODULE module);
// Detach: CVxLocale::Free on the translation manager.
void FreeCatalogs();

}  // namespace vx_setup
