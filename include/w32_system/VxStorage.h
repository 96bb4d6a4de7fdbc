// VxStorage.h - the family's storage folders and directory creation.
//
// A storage folder is a folder of the family's own ("Quillon Works") under the
// standard location that QStandardPaths gives for its kind, or, once a host or
// test set a storage root with VX_SetStorageRoot, a folder named after the kind
// under that root. VX_GetStoragePath only names the folder; VX_CreateDirectory
// makes it. Folders it makes are never world-writable. Thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

// Kinds of storage folders.
inline constexpr int VX_STORAGE_DATA = 0;  // data that roams with the user (~/.local/share/Quillon Works)
inline constexpr int VX_STORAGE_CACHE =
    1;  // data of this machine that lasts between processes (~/.cache/Quillon Works)
inline constexpr int VX_STORAGE_CONFIG = 2;  // settings (~/.config/Quillon Works)
inline constexpr int VX_STORAGE_TEMP = 3;    // temporary files (<temp>/Quillon Works)

// The folder's name under each standard location.
inline constexpr const char16_t* kVxFamilyFolderName = u"Quillon Works";

// Writes the folder of `kind` (without a trailing "/") and a NUL into `buffer`
// of `size` UTF-16 units. VX_E_BADARG for an unknown kind or a buffer too
// small (left unchanged); VX_E_NOTFOUND when the system has no such location.
W32_API int VX_GetStoragePath(vxwchar* buffer, unsigned int size, int kind);

// Puts every storage folder under `root` (kinds map to "data", "cache",
// "config", "temp" below it); null or empty restores the standard locations.
W32_API void VX_SetStorageRoot(const vxwchar* root);

// Makes `folder` ("\" means "/"; a trailing separator is allowed). With
// `makeParents` non-zero every missing folder of the path is made, else only
// the last one. A folder that already exists is VX_OK. `flags` is ignored.
// Folders are made with mode 0775 (before the umask): never world-writable.
W32_API int VX_CreateDirectory(const vxwchar* folder, int makeParents, unsigned int flags);
