// VxModule.h - the library as a module: its own handle and file, and the
// machine's processor count.
//
// The library's static set-up runs once when the module loads and its detach
// steps run before any object of that set-up is destroyed. The handle below is
// stored at attach, before any caller can use the library, and never changes.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "w32_system/VxModule.h"

#include <string>
#include <vector>

// The number of active processors of the machine, at least 1. Computed on the
// first call and cached; never fails.
QDR_API unsigned int VX_GetProcessorCount();

// The library's own module handle (stored at attach).
QDR_API VX_HMODULE VX_GetQdrModule();

// The full path of the library's module file; empty when it cannot be found.
QDR_API std::u16string VX_GetQdrModuleFileName();

// What the tests of the module frame observe; not for callers.
namespace vx_internal {

// Step numbers of the load sequence: 200 + N for static set-up step 2.N,
// kAttachStep for the attach; kDetachStep for the detach at unload.
inline constexpr int kAttachStep = 300;
inline constexpr int kDetachStep = 400;

// The load steps in the order they ran.
QDR_API std::vector<int> LoadStepsRun();
QDR_API bool IsAttached();

// Called with each detach step number as it runs (null: none). Lets a test see
// the unload order from a child process.
using PFN_DetachObserver = void (*)(int step);
QDR_API void SetDetachObserver(PFN_DetachObserver observer);

}  // namespace vx_internal
