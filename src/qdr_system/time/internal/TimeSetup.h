// TimeSetup.h - the date-time's part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The struct run type RVxDateTime (one "vx_int64" member "time").
void DateTimeRunType();

}  // namespace qdr_internal::setup
