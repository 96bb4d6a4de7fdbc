// CVxCrypto.h - symmetric encryption of byte buffers, and CRC-32.
//
// CVxCrypto encrypts with AES in CBC mode: 128-bit blocks, an all-zero initial
// vector, no padding, buffers whose length is a multiple of 16 bytes, keys of
// 16, 24 or 32 bytes. An object made with CVxCrypto(true) falls back to the
// default key (an AES-256 key derived from the installation's default key
// material) when it has no key of its own.
//
// What a caller must know:
// - One object is used by one thread at a time (Encrypt and Decrypt may
//   install the default key). The static members are thread-safe.
// - Results: VX_OK, VX_E_BADARG (length not a multiple of 16, null buffers),
//   VX_E_NOTFOUND (refused key length), VX_E_NOTSET (no key). A failed call
//   leaves the output untouched.
// - The first encryption of the process builds the engine's tables and may
//   throw the C string "Tables failed to initialize".
// - Copies are deep: each object owns its own key buffer. Key buffers are
//   cleared before they are released.
//
// Installation settings (process-wide, each with one built-in default):
// - CVxCrypto::SetDefaultKeyMaterial: the 32 bytes the default key derives from.
// - CVxCrypto::SetFillTable: the 32 bytes FillStringBufferEmptySpace mixes in.
// Set them once at start-up, before any object uses them; data encrypted with
// the default key can only be read back with the same material.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>

class QDR_API CVxCrypto {
 public:
  static constexpr unsigned int kSettingSize = 32;  // bytes of each installation setting

  CVxCrypto();
  explicit CVxCrypto(bool useDefaultKey);
  CVxCrypto(const CVxCrypto& other);
  CVxCrypto& operator=(const CVxCrypto& other);
  ~CVxCrypto();

  // Drops the current key, then takes a copy of `key` when `length` is 16, 24
  // or 32 (VX_OK); any other length gives VX_E_NOTFOUND and no key.
  int SetKey(const unsigned char* key, unsigned int length);

  // Not supported: always VX_E_NOTFOUND, changes nothing (the vector is zero).
  int SetInitialVector(const unsigned char* vector, unsigned int length);

  // AES-CBC over `length` bytes (a multiple of 16) from `in` to `out`; `out`
  // may be `in` itself. VX_OK, VX_E_BADARG or VX_E_NOTSET.
  int Encrypt(const unsigned char* in, unsigned char* out, size_t length);
  int Decrypt(const unsigned char* in, unsigned char* out, size_t length);

  // Swaps the two halves of the buffer, adding 1 to each byte moved down and
  // subtracting 1 from each byte moved up; the middle byte of an odd length
  // stays. Applying it twice restores the bytes. A null buffer is ignored.
  static void ShakeKey(unsigned char* buffer, unsigned int length);

  // Fills the bytes after the C string at the start of the `size`-byte buffer
  // with the string's bytes repeated, each plus the next fill table byte. The
  // string and its zero stay; an empty string, or one not terminated inside
  // the buffer, leaves the buffer as it is.
  static void FillStringBufferEmptySpace(unsigned char* buffer, size_t size);

  // Installation settings; null restores the built-in default. Each takes
  // kSettingSize bytes.
  static void SetDefaultKeyMaterial(const unsigned char* material);
  static void SetFillTable(const unsigned char* table);

 private:
  bool IsInitialized();
  static bool IsSupportedKeyLength(unsigned int length);
  void ReleaseKey();
  int Run(const unsigned char* in, unsigned char* out, size_t length, bool encrypt);

  bool m_bUseDefaultKey = false;
  unsigned char* m_pKey = nullptr;  // C heap, owned; null: no key
  unsigned int m_uiKeyLength = 0;
  unsigned char* m_pInitialVector = nullptr;  // C heap, owned; never filled
};

// The standard CRC-32 (zlib's: reflected 0xEDB88320, initial value and final
// XOR 0xFFFFFFFF) of `length` bytes, any length; 0 for no bytes.
QDR_API unsigned int VX_Crc32(const void* data, size_t length);
