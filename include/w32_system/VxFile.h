// VxFile.h - files of the platform layer: open, read, write, set end, size,
// times and the absolute ("UNC") form of a path.
//
// A file handle is an opaque pointer that VX_OpenFile hands out and
// VX_CloseFile frees; null is never a valid handle. Paths are UTF-16 and may
// use "\" as well as "/" (both mean "/"); they reach the file system as UTF-8.
// Every call returns VX_OK or a negative result code (VxPlatformDefs.h); the
// code of a failed system call follows its errno: ENOENT/ENOTDIR ->
// VX_E_NOTFOUND, ENOMEM/ENOSPC/EDQUOT -> VX_E_OUTOFMEMORY, EINVAL/ENAMETOOLONG/
// EBADF -> VX_E_BADARG, EACCES/EPERM -> VX_E_NOTSUPPORTED, others VX_E_FAIL.
// One handle must not be used by two threads at once; different handles may.
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <ctime>

struct SVxFile;
using VX_HFILE = SVxFile*;

// Access modes of VX_OpenFile.
inline constexpr unsigned int VX_FILE_READ = 1;  // read an existing file
inline constexpr unsigned int VX_FILE_OPEN_OR_CREATE =
    10;  // read and write; made when missing, kept otherwise (see VX_SetEOF)
inline constexpr unsigned int VX_FILE_CREATE_TRUNCATE = 30;  // read and write; made when missing, emptied otherwise

// Opens `path` in `mode` (one of the constants above; others give
// VX_E_BADARG). `share` and `attributes` exist for the family's call form
// (for example share 3, attributes 0xFFFFFFFF or -1) and are ignored. The
// position starts at 0. On failure *handle is left unchanged.
W32_API int VX_OpenFile(const vxwchar* path, unsigned int mode, unsigned int share, unsigned int attributes,
                        VX_HFILE* handle);

// Reads up to `count` bytes at the current position, looping over short reads
// and EINTR. *done (when given) gets the bytes read; fewer than `count` means
// the end of the file was reached, which is still VX_OK. `overlapped` must be null.
W32_API int VX_ReadFile(VX_HFILE handle, void* buffer, unsigned int count, unsigned int* done, void* overlapped);
// Writes all `count` bytes at the current position, looping over short
// writes. *done (when given) gets the bytes written, also on failure.
W32_API int VX_WriteFile(VX_HFILE handle, const void* data, unsigned int count, unsigned int* done, void* overlapped);

// The size of the file in bytes.
W32_API int VX_GetFileSize(VX_HFILE handle, unsigned __int64* size);
W32_API int VX_GetFileSize(VX_HFILE handle, __int64* size);

// Origins of VX_SetFilePointer.
inline constexpr int VX_FILE_BEGIN = 0;
inline constexpr int VX_FILE_CURRENT = 1;
inline constexpr int VX_FILE_END = 2;
// Moves the position; *newPosition (when given) gets the new position.
W32_API int VX_SetFilePointer(VX_HFILE handle, __int64 offset, int origin, unsigned __int64* newPosition);

// Ends the file at the current position (the separate set-end of the
// open-or-create mode: write from the start, then cut the rest).
W32_API int VX_SetEOF(VX_HFILE handle);

// Closes the file and frees the handle; null is VX_E_BADARG. After the call
// the handle is invalid whatever the result.
W32_API int VX_CloseFile(VX_HFILE handle);

// The file's creation, last access and last write times as local broken-down
// times. Any pointer may be null. The creation time is the birth time where the
// file system records one, else the last status change time.
W32_API int VX_GetFileTimes(VX_HFILE handle, std::tm* creation, std::tm* lastAccess, std::tm* lastWrite);

// The absolute form of `path` ("\" turned into "/", relative paths taken from
// the current folder, "." and ".." removed; symbolic links are kept). With a
// null buffer, *length gets the length needed in UTF-16 units without the
// terminator. With a buffer, *length is its capacity without the terminator
// (the buffer holds *length + 1 units); the text and a NUL are written and
// *length gets the text's length. A buffer that is too small gives
// VX_E_BADARG and is left unchanged.
W32_API int VX_GetUNCPath(const vxwchar* path, vxwchar* buffer, unsigned int* length);
