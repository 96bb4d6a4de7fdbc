// ProfilerSetup.h - the profiler's part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// Every channel (CVxProfiler .. CVxProfiler4) takes its start time, in channel order.
void ProfilerStartTimes();

}  // namespace qdr_internal::setup
