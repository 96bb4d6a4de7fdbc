// LitePath.h - internal: the full path of the lite reader's files and a
// closer for their handles.
#pragma once

#include "w32_system/VxFile.h"
#include "w32_system/VxStorage.h"

#include <string>

namespace qdr_internal::lite {

inline constexpr unsigned kMaxPathUnits = 260;  // with the terminating NUL

// `path`, or `path` inside the storage folder (VX_STORAGE_CACHE when
// storageKind, else VX_STORAGE_DATA) and a backslash. VX_OK; VX_E_BADARG for
// a null path or a full path of 260 units or more; the storage folder's status.
inline int fullPath(const vxwchar* path, bool useStorageFolder, bool storageKind, std::u16string& out) {
  if (!path) return VX_E_BADARG;
  out.clear();
  if (useStorageFolder) {
    vxwchar folder[kMaxPathUnits];
    const int rc = VX_GetStoragePath(folder, kMaxPathUnits, storageKind ? VX_STORAGE_CACHE : VX_STORAGE_DATA);
    if (rc != VX_OK) return rc;
    out = folder;
    out += u'\\';
  }
  out += path;
  return out.size() < kMaxPathUnits ? VX_OK : VX_E_BADARG;
}

// Closes the handle it holds when it goes.
struct FileCloser {
  VX_HFILE file = nullptr;
  FileCloser() = default;
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (file) VX_CloseFile(file);
  }
};

}  // namespace qdr_internal::lite
