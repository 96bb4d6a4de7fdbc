// SchedulerSetup.h - the scheduler client's part of the library's load (run
// by ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The lock that lets one caller at a time send to the service; never destroyed,
// so a worker still alive at exit never meets a dead mutex.
void SchedulerSendLock();

}  // namespace qdr_internal::setup
