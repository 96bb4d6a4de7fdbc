// VxRegistry.h - the settings store that stands in for the Windows registry.
//
// Values live under key paths such as "Software\Quillon Works\Misc\Taskmarshal"
// ("\" and "/" both separate keys) and have a value name such as
// "SocketName". Key paths and names are case-sensitive. The store is one INI
// file, "registry.ini", in the store's folder: by default the storage folder
// of kind VX_STORAGE_CONFIG (VxStorage.h); a host or test sets another with
// VX_SetRegistryFolder. The folder is made with mode 0700 and the file kept at
// 0600; a folder or file that others may write to is refused (VX_E_NOTSUPPORTED
// and an assertion), so the store is never world-writable. Every call is
// thread-safe and writes through to the file before it returns.
#pragma once

#include "w32_system/VxPlatformDefs.h"

// Sets the store's folder; null or empty restores the default.
W32_API void VX_SetRegistryFolder(const vxwchar* folder);

// Reads a value as text into `buffer` of `size` UTF-16 units with its NUL.
// VX_E_NOTFOUND when missing, VX_E_BADARG when it does not fit (the buffer is
// left unchanged). Integer values read as their decimal text.
W32_API int VX_RegGetString(const vxwchar* keyPath, const vxwchar* valueName, vxwchar* buffer, unsigned int size);
W32_API int VX_RegSetString(const vxwchar* keyPath, const vxwchar* valueName, const vxwchar* value);

// Reads and writes 32-bit unsigned values. VX_E_NOTFOUND when missing or not
// a decimal number of that range (*value then unchanged).
W32_API int VX_RegGetDWord(const vxwchar* keyPath, const vxwchar* valueName, unsigned int* value);
W32_API int VX_RegSetDWord(const vxwchar* keyPath, const vxwchar* valueName, unsigned int value);

// Removes one value; VX_E_NOTFOUND when it was not there.
W32_API int VX_RegDeleteValue(const vxwchar* keyPath, const vxwchar* valueName);
