// RttiSetup.h - the class registry's parts of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The struct run types RVxRttiClass, RVxRttiClassDesc, RVxRTTICacheEntry
// (the first registration makes the run-type registry).
void RttiRunTypes();
// The loaded-module map, the catalog variant and the file-time map.
void RttiMaps();
// The catalog lock (error-checking, never destroyed).
void RttiCatalogLock();

}  // namespace qdr_internal::setup
