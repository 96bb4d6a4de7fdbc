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

// The number of active processors of the machine, at least 1. Computed on the
// first call and cached; never fails.
QDR_API unsigned int VX_GetProcessorCount();

// The library's own module handle (stored at attach).
QDR_API VX_HMODULE VX_GetQdrModule();

// The full path of the library's module file; empty when it cannot be found.
QDR_API std::u16string VX_GetQdrModuleFileName();
