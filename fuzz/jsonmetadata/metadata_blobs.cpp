// Any bytes as a lite blob and as a variant XML blob: the blob readers never
// raise, and what they return is valid JSON that dumps.
#include "qdr_system/jsonmetadata/RawMetadata.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const JsonMetadata::ByteVector blob(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  for (const nlohmann::json& document :
       {JsonMetadata::jsonFromLiteVariant(blob), JsonMetadata::jsonFromSerializedVariant(blob)}) {
    if (document.is_null()) continue;
    if (!document.is_object() || document.size() != 1) std::abort();
    try {
      (void)document.dump();
    } catch (...) {
      std::abort();  // texts came from strict UTF-8 conversions
    }
  }
  return 0;
}
