// Base64Coder.h - Base64 encoder and decoder (RFC 4648 alphabet, "=" padding,
// no line breaks in encoded text).
//
// A coder owns two buffers: the encoded characters and the decoded bytes.
// Encode or decode, then read the result from the object (EncodedBuffer,
// DecodedBuffer); the pointers stay valid until the next operation on the
// coder. Encoded text is always followed by a zero byte.
//
// What a caller must know:
// - Decoding is lenient: blanks and the characters 7 to 13 are skipped,
//   missing padding is accepted and characters outside the alphabet are not
//   rejected (they decode to whatever their table value gives). Any input is
//   safe to decode: nothing outside the input or the coder's buffers is read.
// - Memory exhausted while a buffer grows raises std::bad_alloc, as does an
//   input whose encoded text would exceed the 32-bit character count.
// - Copies are deep: a copied coder owns buffers of its own.
// - A coder belongs to one thread at a time; the decode table is a constant
//   shared by all coders.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <array>
#include <cstddef>

class CVxStringA;

namespace qdr_internal {
// The RFC 4648 alphabet.
inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Alphabet index at each character's code and at code + 128; 255 at "=" (61
// and 189); 254 everywhere else.
constexpr std::array<unsigned char, 256> makeBase64DecodeTable() {
  std::array<unsigned char, 256> table{};
  for (auto& entry : table) entry = 254;
  for (unsigned i = 0; i < 64; ++i) {
    const auto code = static_cast<unsigned char>(kBase64Alphabet[i]);
    table[code] = static_cast<unsigned char>(i);
    table[code + 128u] = static_cast<unsigned char>(i);
  }
  table['='] = 255;
  table['=' + 128u] = 255;
  return table;
}
}  // namespace qdr_internal

class QDR_API Base64Coder {
 public:
  // One group: up to four bytes (or 6-bit values) and how many are in use.
  struct TempBucket {
    unsigned char nData[4];
    unsigned char nSize;
    void Clear() {
      nData[0] = nData[1] = nData[2] = nData[3] = 0;
      nSize = 0;
    }
  };

  // The shared decode table (a constant) and the flag that says it is built,
  // which is therefore true from the start.
  static constexpr std::array<unsigned char, 256> m_DecodeTable = qdr_internal::makeBase64DecodeTable();
  static bool m_Init;

  // No buffers, both sizes 0.
  Base64Coder();
  // Deep copies: the copy owns buffers of its own with the same contents.
  Base64Coder(const Base64Coder& other);
  Base64Coder& operator=(const Base64Coder& other);
  virtual ~Base64Coder();

  // Base64 of n bytes into the encode buffer. `data` may point into this
  // coder's own buffers.
  virtual void Encode(const unsigned char* data, std::size_t n);
  // Decodes n narrow characters (which may lie in this coder's own buffers).
  virtual void DecodeA(const unsigned char* text, unsigned int n);
  virtual void DecodeA(const CVxStringA& text);
  // Decodes the low byte of each 16-bit unit up to the terminating zero; null
  // decodes nothing.
  virtual void DecodeW(const char16_t* text);
  // The decoded bytes (null before anything was decoded or encoded); their
  // count through the optional pointer.
  virtual const unsigned char* DecodedBuffer(std::size_t* size) const;
  // The encoded characters, zero-terminated (null before any buffer was
  // made); their count through the optional pointer.
  virtual const unsigned char* EncodedBuffer(unsigned int* length) const;
  // When the capacity is below n, replaces the buffer by one of
  // (n rounded down to a multiple of 4096) + 4096 bytes; then zero-fills the
  // whole buffer and sets its size to 0.
  virtual void AllocEncode(std::size_t n);
  virtual void AllocDecode(std::size_t n);
  // The characters of `text` without those of _IsBadMimeChar.
  virtual void SetEncodeBufferA(const unsigned char* text, std::size_t n);
  // As SetEncodeBufferA over the low byte of each unit.
  virtual void SetEncodeBufferW(const char16_t* text, unsigned int n);
  // A copy of the n bytes; decoded size n.
  virtual void SetDecodeBuffer(const unsigned char* data, std::size_t n);
  virtual void _DecodeA(const unsigned char* text, unsigned int n);
  virtual void _DecodeW(const char16_t* text, unsigned int n);
  // The four alphabet characters of one group of in.nSize (1 to 3) bytes,
  // with "=" for the bytes that are missing.
  virtual void _EncodeToBuffer(const TempBucket& in, unsigned char* out);
  // Writes all three bytes of one group; returns how many are below 255.
  virtual unsigned int _DecodeToBuffer(const TempBucket& in, unsigned char* out);
  virtual void _EncodeRaw(TempBucket& out, const TempBucket& in);
  virtual void _DecodeRaw(TempBucket& out, const TempBucket& in);
  // True for the codes 7 to 13 and 32.
  virtual bool _IsBadMimeChar(unsigned char c);

 protected:
  unsigned char* m_pDBuffer = nullptr;  // decoded bytes; also the input of Encode
  unsigned char* m_pEBuffer = nullptr;  // encoded characters; also the cleaned input of a decode
  std::size_t m_nDBufLen = 0;           // capacity of the decode buffer
  std::size_t m_nEBufLen = 0;           // capacity of the encode buffer
  std::size_t m_nDDataLen = 0;          // bytes in the decode buffer
  unsigned int m_nEDataLen = 0;         // characters in the encode buffer

 private:
  void decodeCleaned(std::size_t inputLength);
  void decodeDirect(const unsigned char* text, unsigned int n);
  void decodeGroupsFrom(std::size_t at, bool direct);
  void appendCleaned(const unsigned char* text, std::size_t n);
  bool usesOwnOperations() const;
};
