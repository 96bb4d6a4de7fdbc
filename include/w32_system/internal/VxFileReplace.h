// VxFileReplace.h - the one safe replacement of a whole file and the one
// table from errno to the platform's status codes, for every writer of the
// two libraries that replaces a document or cache. Internal to the two
// libraries (not installed).
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstddef>
#include <type_traits>

namespace qdr_internal::w32 {

// The platform's status code for a failed system call (the codes of VxFile.h).
W32_API int statusFromErrno(int error);

// Writes a whole file at `path` (made empty for it, or the existing file to
// be overwritten from its start, see below) and gives VX_OK or a status. It
// must leave the file holding exactly what it wrote (VX_SetEOF after an
// open that does not truncate, or VX_FILE_CREATE_TRUNCATE).
using FileFill = int (*)(const vxwchar* path, void* context);

// Makes the file at `path` (UTF-16, "\" meaning "/") hold what `fill` writes.
// - An existing file is replaced: `fill` writes a temporary file of a unique
//   name beside it, given the old file's mode (and owner where the caller
//   may set it), which is flushed to disk and then renamed into place, so
//   any failure or crash leaves the old file whole. Symbolic links in the
//   last step are followed (the link stays a link). The replacement is a new
//   file: other hard links keep the old content, and the owner becomes the
//   caller where it may not be kept.
// - When no temporary file can be made beside it (a folder the caller may
//   not write), and for anything but a regular file (a device, a pipe),
//   `fill` writes the file in place: the old content stays whole up to that
//   write.
// - A missing file (ENOENT) is created. The call removes only files it made
//   itself; a path it cannot resolve (a loop of links) is reported and left.
// VX_OK, the status of `fill`, or statusFromErrno of the failing call.
W32_API int replaceFile(const vxwchar* path, FileFill fill, void* context);

// The same with the bytes to write.
W32_API int replaceFileContents(const vxwchar* path, const void* data, std::size_t size);

// replaceFile with any callable taking the path.
template <class Fill>
int replaceFileWith(const vxwchar* path, Fill& fill) {
  return replaceFile(
      path, [](const vxwchar* where, void* context) -> int { return (*static_cast<Fill*>(context))(where); }, &fill);
}

}  // namespace qdr_internal::w32
