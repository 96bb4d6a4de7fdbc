// Fuzzes CVxRSA_Open::open over the envelope bytes with one fixed key.
#include "qdr_system/crypto/CVxRSA.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

CVxRSA_Open& opener() {
  static CVxRSA_Open instance{CVxRSAPrivateKey{CVxStringA(kTestKeyPem)}};
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char* out = nullptr;
  const size_t opened = opener().open(data, size, &out);
  if (opened != 0) {
    // The data can never be longer than the cipher text.
    if (out == nullptr || opened > size) std::abort();
    volatile unsigned char sink = 0;
    for (size_t i = 0; i < opened; ++i) sink = sink ^ out[i];
    (void)sink;
  }
  std::free(out);
  return 0;
}
