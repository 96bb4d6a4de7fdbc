// Decodes arbitrary bytes (narrow and wide forms), then checks that encoding
// the input and decoding the text gives the input back.
#include "qdr_system/memory/Base64Coder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Goes through the virtual operations for every group and character: its
// results must equal the base class's inline paths.
class SlotCoder : public Base64Coder {
 public:
  bool _IsBadMimeChar(unsigned char c) override { return Base64Coder::_IsBadMimeChar(c); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  Base64Coder coder;
  coder.DecodeA(data, static_cast<unsigned int>(size));
  std::size_t decodedSize = 0;
  const unsigned char* decoded = coder.DecodedBuffer(&decodedSize);
  if (decodedSize > size) std::abort();  // never more bytes than characters
  if (decodedSize != 0 && decoded == nullptr) std::abort();

  SlotCoder slots;
  slots.DecodeA(data, static_cast<unsigned int>(size));
  std::size_t slotSize = 0;
  const unsigned char* slotBytes = slots.DecodedBuffer(&slotSize);
  if (slotSize != decodedSize || (slotSize != 0 && std::memcmp(slotBytes, decoded, slotSize) != 0)) std::abort();

  std::vector<char16_t> wide(size / 2 + 1, 0);
  if (size >= 2) std::memcpy(wide.data(), data, (size / 2) * 2);
  coder.DecodeW(wide.data());

  coder.Encode(data, size);
  unsigned int length = 0;
  const unsigned char* text = coder.EncodedBuffer(&length);
  if (length != (size + 2) / 3 * 4 || text[length] != 0) std::abort();
  Base64Coder back;
  back.DecodeA(text, length);
  const unsigned char* again = back.DecodedBuffer(&decodedSize);
  if (decodedSize != size || (size != 0 && std::memcmp(again, data, size) != 0)) std::abort();
  return 0;
}
