// Differential fuzz target of the cipher engine and the wide digests: every
// (block, key) pair decrypts what it encrypted (ECB and CBC, in place and not),
// and streaming over input-chosen split points equals the one-shot digests.

#include "qdr_system/crypto/CVxRijndael.h"
#include "qdr_system/crypto/HashState.h"
#include "qdr_system/crypto/Hasher.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int blockBits = 128 + 64 * (data[0] % 3);
  const int keyBits = 128 + 64 * ((data[0] / 3) % 3);
  const int mode = (data[0] / 9) % 2;
  const size_t keyBytes = size_t(keyBits / 8), blockBytes = size_t(blockBits / 8);

  unsigned char key[32] = {};
  std::memcpy(key, data + 1, std::min(keyBytes, size - 1));
  const size_t blocks = size / blockBytes;
  std::vector<unsigned char> plain(data, data + blocks * blockBytes), cipher(plain.size()), back(plain.size());

  CVxRijndael engine;
  engine.SetParameters(keyBits, blockBits);
  engine.ExpandKey(key);
  engine.EncryptBlocks(plain.data(), cipher.data(), blocks, mode);
  std::vector<unsigned char> inPlace = plain;
  engine.EncryptBlocks(inPlace.data(), inPlace.data(), blocks, mode);
  if (inPlace != cipher) __builtin_trap();
  engine.ExpandDecryptionKey(key);
  engine.DecryptBlocks(cipher.data(), back.data(), blocks, mode);
  engine.DecryptBlocks(inPlace.data(), inPlace.data(), blocks, mode);
  if (back != plain || inPlace != plain) __builtin_trap();

  // Split points: each input byte in turn gives the next piece length (1 to 64).
  const uint64_t seed = data[1];
  unsigned char one128[16], one256[32], st128[16], st256[32];
  xxHash::Hash128(data, size, seed, one128);
  xxHash::Hash256(data, size, seed, one256);
  xxHash::State128 s128;
  xxHash::State256 s256;
  xxHash::Reset(s128, seed);
  xxHash::Reset(s256, seed);
  size_t pos = 0, k = 0;
  while (pos < size) {
    const size_t piece = std::min<size_t>(size - pos, 1 + data[k++ % size] % 64);
    xxHash::Update(s128, data + pos, piece);
    xxHash::Update(s256, data + pos, piece);
    pos += piece;
  }
  xxHash::Digest(s128, st128);
  xxHash::Digest(s256, st256);
  if (std::memcmp(one128, st128, 16) != 0 || std::memcmp(one256, st256, 32) != 0) __builtin_trap();
  return 0;
}
