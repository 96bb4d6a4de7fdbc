// ContainersSetup.h - the named tables' part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The empty map of CVxIntLookupTable, then that of CVxNamedReference.
void NamedTableMaps();

}  // namespace qdr_internal::setup
