// Hasher.h - streaming and one-shot digests of 32 to 256 bits.
//
// Kinds 0 and 1 are XXH32 and XXH64 of the xxHash library; kinds 2 and 3 are
// the library's own 128- and 256-bit digests (HashState.h). Non-cryptographic:
// for checksums and lookups, never for authenticity.
//
// What a caller must know:
// - Digests are written in host byte order (the integer's memory form, little
//   endian here), not xxHash's big-endian canonical form.
// - A Hasher always hashes with seed 0; other seeds only through the one-shot
//   functions. It is moved, never copied, and used by one thread at a time.
// - A kind out of range (and a moved-from hasher, which has no state at all)
//   gives -1 from update and 0 from getSize; get and reset do nothing.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>
#include <memory>

namespace xxHash {

enum EVxType : int {
  eType32 = 0,   // 4-byte digest, XXH32
  eType64 = 1,   // 8-byte digest, XXH64
  eType128 = 2,  // 16-byte digest, State128
  eType256 = 3,  // 32-byte digest, State256
};

class QDR_API Hasher {
 public:
  struct Impl;  // the state holder; its deleter releases the one state it has

  explicit Hasher(EVxType kind);
  Hasher(Hasher&& other) noexcept;
  Hasher& operator=(Hasher&& other) noexcept;
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  ~Hasher();

  // Feeds bytes: VX_OK; VX_E_NOTFOUND when the state reports an error;
  // VX_E_OUTOFMEMORY when the state could not be allocated; VX_E_FAIL for a
  // kind out of range or a moved-from hasher.
  int update(const void* data, size_t length);

  // Writes the digest (getSize() bytes) of all bytes fed since the last reset;
  // the state is unchanged. Nothing for a null output or a kind out of range.
  void get(void* out) const;

  // 4, 8, 16 or 32 by kind; 0 for a kind out of range.
  size_t getSize() const;

  // Restarts with seed 0.
  void reset();

 private:
  std::unique_ptr<Impl, void (*)(Impl*)> m_pImpl;
};

// One-shot digests; `out` has room for 16 or 32 bytes.
QDR_API unsigned int Hash32(const void* data, size_t length, unsigned int seed);
QDR_API unsigned long long Hash64(const void* data, size_t length, unsigned long long seed);
QDR_API void Hash128(const void* data, size_t length, unsigned long long seed, void* out);
QDR_API void Hash256(const void* data, size_t length, unsigned long long seed, void* out);

}  // namespace xxHash
