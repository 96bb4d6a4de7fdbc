// CVxRijndael.h - the library's own Rijndael block cipher engine.
//
// Keys of 128, 192 and 256 bits, blocks of 128, 192 and 256 bits; with a
// 128-bit block it is AES (FIPS-197) byte for byte. Runs of whole blocks in ECB
// or in CBC with an all-zero initial vector; no padding, no streaming.
//
// The engine is internal to the library (CVxCrypto is its user); it is exported
// only so that the library's tests and benchmarks can reach it.
//
// What a caller must know:
// - An engine object owns nothing and allocates nothing; put it on the stack.
//   Copies are plain copies of the key schedule.
// - Calling order: construct (builds the shared tables on first use, throws
//   the C string "Tables failed to initialize" when that fails), SetParameters,
//   one key schedule (ExpandKey to encrypt, ExpandDecryptionKey to decrypt),
//   then block operations of that direction.
// - The process-wide tables are built once, thread-safely; afterwards they are
//   only read, so engine objects on different threads never interfere.
// - Refused parameters leave Nb, Nk and Nr at 0; key schedules and block
//   operations on such an object report the misuse and write nothing.
// - Two paths, the same bytes. With a 128-bit block (AES, every key size) on
//   a processor with AES-NI (found at run time), key schedules and block
//   operations use the AES instructions: constant-time (no lookups or branches
//   on key or data). The 192- and 256-bit blocks, and every block size on a
//   processor without AES-NI, use the lookup tables indexed by key- and
//   data-dependent bytes: NOT constant-time (cache timing can reveal the key).
//   CBC decryption and ECB run several blocks at once on the hardware path;
//   CBC encryption is one block after the other by its nature. Both paths
//   make the same key schedules, so roundKeys do not depend on the path.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>
#include <cstdint>

class QDR_API CVxRijndael {
 public:
  // Block run modes.
  static constexpr int kModeECB = 0;
  static constexpr int kModeCBC = 1;

  // Makes the object; the first one of the process builds the tables.
  CVxRijndael();

  // Builds the shared tables unless they are built; throws the C string
  // "Tables failed to initialize" when the build fails (a later call retries).
  static void EnsureTables();

  // Sets Nk = keyBits / 32, Nb = blockBits / 32 and Nr when both are 128, 192
  // or 256; otherwise Nb, Nk and Nr are 0.
  void SetParameters(int keyBits, int blockBits);

  // Key schedules; `key` holds Nk * 4 bytes.
  void ExpandKey(const unsigned char* key);
  void ExpandDecryptionKey(const unsigned char* key);

  // One block of Nb * 4 bytes; `in` and `out` may be the same buffer.
  void EncryptBlock(const unsigned char* in, unsigned char* out) const;
  void DecryptBlock(const unsigned char* in, unsigned char* out) const;

  // Runs of `blockCount` blocks: mode 0 ECB, mode 1 CBC with a zero initial
  // vector; any other mode, or a count of 0, writes nothing. `out` may be `in`
  // itself in both directions (CBC decryption keeps a copy of the previous
  // cipher block); other overlaps are not supported.
  void EncryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount, int mode) const;
  void DecryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount, int mode) const;

  // mode 1 builds the tables (when already built they are checked instead: the
  // shared tables are never rewritten under readers); any other mode checks the
  // stored tables against a fresh computation. dump 1 then writes the tables as
  // text to `dumpPath`, or to "Tables.dat" in the current directory when it is
  // null; a file that cannot be opened is skipped. Returns true when every
  // table was built (or matched).
  static bool CreateTables(unsigned char mode, unsigned char dump, const char* dumpPath = nullptr);

  // True when 128-bit blocks run on the AES instructions (AES-NI found and the
  // tables not forced).
  static bool HardwareAvailable();
  // The product of two bytes in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
  static unsigned char GFMultiply(unsigned char a, unsigned char b);

  // Entry `index` (0 to 59) of the round constant table; 0 before the tables
  // are built or for an index out of range.
  static uint32_t RoundConstant(unsigned index);

  uint32_t Nb = 0;          // block length in 32-bit words (4, 6, 8), 0 after refused parameters
  uint32_t Nk = 0;          // key length in 32-bit words (4, 6, 8), 0 after refused parameters
  uint32_t Nr = 0;          // rounds (10, 12, 14), 0 after refused parameters
  uint32_t roundKeys[120];  // (Nr + 1) * Nb words are used; not cleared on construction

  // Clears the key schedule (keys should not outlive their use in memory).
  void Wipe();
};
