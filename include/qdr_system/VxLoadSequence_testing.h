// VxLoadSequence_testing.h - what the tests of the library's load, attach
// and detach observe. Not installed; hosts have no use for it.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>

namespace qdr_internal {

// The number of load, attach and detach steps that raised an exception so far.
QDR_API int LoadStepsFailed();
QDR_API bool IsAttached();

// Called once, after the detach steps ran (null: none). Lets a test see the
// unload from a child process.
using PFN_DetachObserver = void (*)();
QDR_API void SetDetachObserver(PFN_DetachObserver observer);

// Runs the steps in order with the guard of the load: a step that raises is
// reported (naming it) and the next one still runs. The number that raised.
struct GuardedStep {
  const char16_t* name;
  void (*run)();
};
QDR_API int RunGuardedSteps(const GuardedStep* steps, std::size_t count);

}  // namespace qdr_internal
