// Fuzz target: the ELF section reader and the resource section parser over
// arbitrary bytes, through their in-memory entry points.
#include "w32_system/VxModuleSections.h"
#include "w32_system/VxResources.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {"kes9IDX", "kes9ID", kVxRcDataSectionName, ".shstrtab"};
  for (const char* name : kNames) {
    std::size_t offset = 0, length = 0;
    if (VX_FindElfSection(data, size, name, &offset, &length) != VX_OK) continue;
    // The span must lie in the input: touching every byte lets ASan check it.
    volatile std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + data[offset + i]);
    if (std::strcmp(name, kVxRcDataSectionName) == 0) {
      CVxRscData resources;
      VX_ParseRcDataSection(data + offset, length, resources);
    }
  }
  // The resource parser on its own, over the whole input.
  CVxRscData resources;
  if (VX_ParseRcDataSection(data, size, resources) == VX_OK) {
    for (int i = 0; i < resources.GetCVxByteArrayW32Count(); ++i) {
      unsigned id = 0;
      const CVxByteArrayW32* bytes = resources.GetCVxByteArrayW32(i, &id);
      if (bytes && bytes->GetSize() > 0) {
        volatile unsigned char first = bytes->GetData()[0];
        (void)first;
      }
    }
  }
  return 0;
}
