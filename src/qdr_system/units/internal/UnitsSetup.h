// UnitsSetup.h - the units' part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The unit name tables (InitUnitTables), before any units function is called.
void UnitTables();

}  // namespace qdr_internal::setup
