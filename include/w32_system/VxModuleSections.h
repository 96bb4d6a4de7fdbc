// VxModuleSections.h - the bytes of a named section of a module file.
//
// Module files are ELF64 little-endian shared objects; a named data section
// ("kes9IDX", "kes9ID", the resource section "kes9RC") is read from the file,
// not from the loaded image, so a module need not be loaded to be read.
// Module files are outside input: every offset, size and count of the file is
// checked against the file's size with overflow-safe arithmetic, and a
// truncated, garbage or hostile file gives a non-zero status, never a read out
// of bounds. Statuses: VX_E_NOTFOUND (file missing or unreadable, or no section
// of that name), VX_E_BADARG (not an ELF file, or a header, table, name or
// section outside the file), VX_E_NOTSUPPORTED (not ELF64 little-endian, a
// section without file bytes, a section of 4 GiB or more), VX_E_OUTOFMEMORY,
// VX_E_FAIL (read error). Thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstddef>

// Reads section `sectionName` of the module file `modulePath` ("\" means "/")
// into a new buffer: *data gets the buffer (never null on success, also for an
// empty section), *size its byte count. Free the buffer with VX_FreeDataSeg.
// On failure *data and *size are left unchanged.
W32_API int VX_GetDataSeg(const vxwchar* modulePath, const char* sectionName, void** data, unsigned int* size);

// Frees a buffer that VX_GetDataSeg filled and sets *data to null; a null
// pointer or buffer is ignored.
W32_API void VX_FreeDataSeg(void** data);

// The same reader over an ELF image in memory (the bytes of a whole module
// file): on VX_OK *offset and *size give the section's bytes inside `image`,
// which lie wholly within imageSize. On failure the outputs are left unchanged.
W32_API int VX_FindElfSection(const void* image, std::size_t imageSize, const char* sectionName, std::size_t* offset,
                              std::size_t* size);
