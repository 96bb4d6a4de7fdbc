// VxResources.h - a module's numbered resources (RCDATA), read from its file.
//
// Resource form: a module carries its resources in the ELF section "kes9RC", a
// sequence of records, each starting at a multiple of 4 bytes:
//
//   offset 0   u32  tag 0x5352394B (the bytes "K9RS")
//   offset 4   u32  resource id (for message catalogs: the language id)
//   offset 8   u32  data size in bytes
//   offset 12  u32  reserved, 0
//   offset 16  the data, then zero padding to the next multiple of 8
//
// All numbers are little-endian. A zero 32-bit word where a record would start
// is padding (the linker may put some between the parts that several object
// files contribute) and is skipped. Records keep their order in the section;
// ids need not be unique. Anything else (an unknown tag, a record running past
// the section's end) makes the whole section invalid: VX_E_BADARG, and the
// caller's collection is left as it was.
//
// Embedding files: in a source file of the module write
//     VX_RCDATA_EMBED(1033, "/absolute/path/catalog_en.mo");
// at namespace scope (id: a decimal literal; the path is read by the assembler
// with `.incbin`, so give it absolutely; it must not contain '"' or '\'). The CMake
// function qdr_module_rcdata(<target> <id> <file> [<id> <file> ...]) of the
// platform layer writes such a source for a target, with the files' absolute
// paths, and rebuilds it when a file changes.
//
// Copies of CVxByteArrayW32 and CVxRscData are deep. Not thread-safe: a
// collection belongs to one thread at a time.
#pragma once

#include "w32_system/VxModule.h"
#include "w32_system/VxPlatformDefs.h"

#include <cstddef>
#include <utility>
#include <vector>

// The name of the resource section and the tag of each record.
inline constexpr const char* kVxRcDataSectionName = "kes9RC";
inline constexpr unsigned int kVxRcDataRecordTag = 0x5352394Bu;

#define VX_RCDATA_STR_(x) #x
#define VX_RCDATA_STR(x) VX_RCDATA_STR_(x)
// One record of the resource section, with the bytes of `file` as its data.
#define VX_RCDATA_EMBED(id, file) \
  __asm__(".pushsection kes9RC,\"a\",@progbits\n"                     \
          ".balign 8\n"                                               \
          ".4byte 0x5352394B, " VX_RCDATA_STR(id) ", 8812f - 8811f, 0\n" \
          "8811:\n"                                                   \
          ".incbin \"" file "\"\n"                                    \
          "8812:\n"                                                   \
          ".balign 8, 0\n"                                            \
          ".popsection\n")

// One numbered resource: its bytes.
class W32_API CVxByteArrayW32 {
 public:
  CVxByteArrayW32() = default;
  CVxByteArrayW32(const void* data, unsigned int size);

  // The bytes; null for an empty resource.
  const unsigned char* GetData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  unsigned char* GetData() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  unsigned int GetSize() const { return static_cast<unsigned int>(m_bytes.size()); }

 private:
  std::vector<unsigned char> m_bytes;
};

// The resources of one module, in section order.
class W32_API CVxRscData {
 public:
  // The module the resources were read from (the first member, as the family's
  // callers expect).
  VX_HMODULE m_hModule = nullptr;

  CVxRscData() = default;

  int GetCVxByteArrayW32Count() const { return static_cast<int>(m_items.size()); }
  // The resource at `index` and, through `id` when given, its id; null (id
  // unchanged) for an index out of range.
  const CVxByteArrayW32* GetCVxByteArrayW32(int index, unsigned int* id = nullptr) const;
  VX_HMODULE GetModule() const { return m_hModule; }

  void Add(unsigned int id, const void* data, unsigned int size);
  void Clear() { m_items.clear(); }

 private:
  std::vector<std::pair<unsigned int, CVxByteArrayW32>> m_items;
};

// Reads the resources of `module` (null: the main program) from its file into
// `collection`, replacing its resources and setting its module. A module
// without a resource section gives VX_OK and no resources. On failure (the
// statuses of VX_GetDataSeg, VX_E_BADARG for an invalid section) the collection
// is left as it was.
W32_API int VX_RCDATAToCVxRscData(CVxRscData& collection, VX_HMODULE module);
W32_API int VX_RCDATAToCVxRscData(CVxRscData* collection, VX_HMODULE module);

// The same parser over the bytes of a resource section in memory: replaces the
// resources of `collection` (its module is kept) on VX_OK.
W32_API int VX_ParseRcDataSection(const void* bytes, std::size_t size, CVxRscData& collection);
