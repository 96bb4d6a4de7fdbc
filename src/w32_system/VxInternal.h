// VxInternal.h - helpers shared by the sources of the platform layer (not
// installed, not exported).
#pragma once

#include "w32_system/VxModule.h"
#include "w32_system/VxPlatformDefs.h"
#include "w32_system/internal/VxFileReplace.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdr_internal::w32 {

// UTF-16 to UTF-8; a unit outside a valid surrogate pair becomes U+FFFD.
void appendUtf8(std::string& out, const vxwchar* text, std::size_t length);
// UTF-8 to UTF-16; an invalid sequence (its lead with the continuation bytes
// read after it) becomes one U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// A UTF-16 path as the file system's UTF-8 bytes, with "\" turned into "/".
std::string pathToUtf8(const vxwchar* path);

// The absolute form of a UTF-8 path: relative paths are taken from the current
// folder, "." and ".." removed lexically; empty when the folder is unknown.
std::string absolutePath(const std::string& path);

// Opens the UTF-8 `path` for reading when it names a regular file: the open
// does not block (a FIFO would wait for a writer for ever) and anything but a
// regular file is refused with VX_E_NOTFOUND. On success *fd is a blocking
// descriptor the caller closes; *size is the file's size when not null.
int openRegularFileForReading(const std::string& path, int* fd, std::uint64_t* size = nullptr);

// Copies `text` and a NUL into `buffer` of `size` units when it fits.
bool copyOut(std::u16string_view text, vxwchar* buffer, std::size_t size);

// The file of a module (null: the main program) as a UTF-8 path; empty when
// unknown.
std::string modulePath(VX_HMODULE module);

// Reads section `name` of the ELF file at the UTF-8 `path` into a new buffer
// from std::malloc (never null on success; the caller frees it). Sections
// larger than `maxSize` give VX_E_NOTSUPPORTED. The statuses are those of
// VX_GetDataSeg; *sectionMissing tells a file without that section apart from
// the other VX_E_NOTFOUND cases.
int readModuleSection(const std::string& path, const char* name, std::size_t maxSize, void** data, std::size_t* size,
                      bool* sectionMissing);

}  // namespace qdr_internal::w32
