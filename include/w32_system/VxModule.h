// VxModule.h - modules (ELF shared objects): handles, file names, loading and
// symbols.
//
// A module handle is the handle that dlopen gives; null stands for the main
// program where a call says so. Modules loaded with VX_LoadLibrary stay loaded
// unless a caller frees them with VX_FreeLibrary (the class registry never
// does). Thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

using VX_HMODULE = void*;

// Loads the module file at `path` ("\" means "/") with its symbols local to it;
// null when it cannot be loaded (the loader's reason goes to a trace line).
// Loading a module that is already loaded gives its handle again.
W32_API VX_HMODULE VX_LoadLibrary(const vxwchar* path);

// Drops one load that VX_LoadLibrary made; VX_OK, or VX_E_FAIL (null or a
// handle that was not loaded).
W32_API int VX_FreeLibrary(VX_HMODULE module);

// The address of the symbol `name` (undecorated, as exported) in `module`;
// null when missing or when `module` is null.
W32_API void* VX_GetSymbol(VX_HMODULE module, const char* name);

// Writes the full path of `module`'s file (null: the main program) and a NUL
// into `buffer` of `size` UTF-16 units. Returns the length written without the
// NUL; 0 on failure or when the path does not fit (the buffer then holds an
// empty text when size > 0).
W32_API unsigned int VX_GetModuleFileName(VX_HMODULE module, vxwchar* buffer, unsigned int size);

// The handle of the module that contains `address` (code or data); null when
// no module does. No load is added (never pass it to VX_FreeLibrary): the
// handle stays valid while that module is loaded.
W32_API VX_HMODULE VX_GetModuleHandleFromAddress(const void* address);

// The handle of the module whose code calls this function: each module
// compiles its own hidden copy, so the address below lies in the caller.
__attribute__((visibility("hidden"))) inline VX_HMODULE VX_GetCurrentModule() {
  return VX_GetModuleHandleFromAddress(reinterpret_cast<const void*>(&VX_GetCurrentModule));
}
