// GeometrySetup.h - geometry's part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The struct run types RVxIPoint, RVxDPoint, RVxDSize, RVxISize, RVxDRect, in
// that order.
void GeometryRunTypes();

}  // namespace qdr_internal::setup
