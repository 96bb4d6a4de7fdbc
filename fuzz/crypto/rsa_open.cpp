// Fuzzes CVxRSA_Open::open with one fixed key. Raw envelope bytes almost never
// get past the unwrapping of the AES key, so most inputs are shaped: the first
// byte picks how the envelope is made.
//   0: the rest of the input is the envelope, as it stands.
//   1: a valid wrapped key and IV (sealed once at start-up), then the rest of
//      the input as the AES part; a byte of the input may replace the stored
//      length, another may flip a bit of the IV.
//   2: the rest of the input sealed anew, then cut or bit-flipped at places the
//      input chooses; the untouched envelope must open to the input.
#include "qdr_system/crypto/CVxRSA.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A 1024-bit test key made for this target only: test data, not a secret of
// the product. Small so that each RSA step stays fast.
const char kTestKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIICdwIBADANBgkqhkiG9w0BAQEFAASCAmEwggJdAgEAAoGBANQxrQ9pZy+/WXvI\n"
    "iy53Wgx0u6HblSD4oQFfAQLp4sonYXjc38pxpE59jwm96aL05MREOjkupgKHrUJJ\n"
    "Qj3PN1MaWQ9o6J2Q1HmdnW2beLrN4JQgQIPYCLyZMRzZwj4hHVhdn6lmc5b97O8q\n"
    "XRWxw9ZSEy5HRbVp4WtuXXADmmnnAgMBAAECgYAYjVLn6Js+5BYXg4HPM5IgxNT9\n"
    "Cmo78Wi3vuVgD+3k1B+sG2ptgy6uwkptpyLEby+VIgvWl/YvbsF2XQGkIzjUV5+L\n"
    "EoqAXVMv++LX//61IvquosU0R6rOaF0uJFSXv11T4Efd1ctV2U0xruOsYEPN8RWW\n"
    "kk65Z6/voyA+dnvRGQJBAP6ci3IxM2urj+CsKGPqEUCxEqybFHvd9TLs01cuX4b+\n"
    "QDHkNVAEcMPSmFTPQnj6Lms9VEAg4aahd7yJv6+FEAUCQQDVWenhqi8a8hxOwaxK\n"
    "ePvvkUlt2E8oV8/VauzJ4xnaD1IMWCmGGwg6EVNr8Qk0qbZSI7856JNnG6Y2xtcY\n"
    "A/H7AkAzvZBA5mqyqKyWVaXnl/tlkBZhaSpieZqIfMP95XiYMDbPbLbAygY4ZSV7\n"
    "ppq1hvHD7TSfy47Pk+SHNd70RjAZAkEAtqO1IvjUQGX4s7b6Lfqp+ajPSlh9UxTx\n"
    "F0rkj+N40wKAg47JZUMo5MTGPEZoUgvixyhQ4FroLMEvpf7MTYO7FwJBAJIsE7XW\n"
    "O+qkEh9YVtzKSis3mTT9IFJ+sAADjIS+cx+LoTQQJuVF61R4MT9hRhqm8mNa4TCF\n"
    "naFP6EQF46fSGlQ=\n"
    "-----END PRIVATE KEY-----\n";

const CVxRSAPrivateKey& testKey() {
  static const CVxRSAPrivateKey key{CVxStringA(kTestKeyPem)};
  return key;
}

CVxRSA_Open& opener() {
  static CVxRSA_Open instance{testKey()};
  return instance;
}

CVxRSA_Seal& sealer() {
  static CVxRSA_Seal instance{testKey()};
  return instance;
}

// The length field, the wrapped key and the IV of one sealed envelope.
const std::vector<unsigned char>& validHeader() {
  static const std::vector<unsigned char> header = [] {
    const unsigned char block[16] = {};
    unsigned char* sealed = nullptr;
    const size_t size = sealer().seal(block, sizeof block, &sealed);
    if (size <= sizeof block + 16) std::abort();
    std::vector<unsigned char> bytes(sealed, sealed + size - 32);  // 16 bytes of data and a block of padding
    std::free(sealed);
    return bytes;
  }();
  return header;
}

// Opens the envelope; checks what every success must satisfy and returns the
// data (empty on failure).
std::vector<unsigned char> openChecked(const std::vector<unsigned char>& envelope) {
  unsigned char* out = nullptr;
  const size_t opened = opener().open(envelope.data(), envelope.size(), &out);
  std::vector<unsigned char> data;
  if (opened != 0) {
    // The data can never be longer than the cipher text.
    if (out == nullptr || opened > envelope.size()) std::abort();
    data.assign(out, out + opened);
  }
  std::free(out);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    openChecked(std::vector<unsigned char>(data, data + size));
    return 0;
  }
  if (mode == 1) {
    if (size < 2) return 0;
    std::vector<unsigned char> envelope = validHeader();
    const uint8_t lengthByte = data[0], ivFlip = data[1];
    if (lengthByte & 0x80) envelope[lengthByte & 3] = lengthByte;  // a wrong stored length
    if (ivFlip & 0x80) envelope[envelope.size() - 16 + (ivFlip & 15)] ^= uint8_t(1u << ((ivFlip >> 4) & 7));
    envelope.insert(envelope.end(), data + 2, data + size);
    openChecked(envelope);
    return 0;
  }
  // mode 2: a real envelope of the input, then damaged where the input says.
  if (size < 3) return 0;
  const uint8_t cut = data[0], flipAt = data[1], flipBit = data[2];
  const std::vector<unsigned char> payload(data + 3, data + size);
  unsigned char* sealed = nullptr;
  const size_t sealedSize = sealer().seal(payload.data(), payload.size(), &sealed);
  if (sealedSize == 0) std::abort();
  std::vector<unsigned char> envelope(sealed, sealed + sealedSize);
  std::free(sealed);
  if (cut == 0 && flipBit == 0) {
    // Untouched: the data come back exactly (empty data open as 0 bytes).
    if (openChecked(envelope) != payload) std::abort();
    return 0;
  }
  if (cut != 0) envelope.resize(envelope.size() - std::min<size_t>(cut, envelope.size()));
  if (flipBit != 0 && !envelope.empty()) envelope[(size_t(flipAt) * 7) % envelope.size()] ^= flipBit;
  openChecked(envelope);
  return 0;
}
