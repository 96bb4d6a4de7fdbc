// Base64Coder.cpp - Base64 with the library's padding and left-over rules.
#include "qdr_system/memory/Base64Coder.h"

#include "qdr_system/strings/CVxStringA.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

bool Base64Coder::m_Init = true;

static_assert(std::endian::native == std::endian::little, "the word loads and stores assume a little-endian host");

namespace {

constexpr const char* kAlphabet = qdr_internal::kBase64Alphabet;
constexpr std::size_t kBufferStep = 4096;

// The two characters of every 12-bit value: one lookup encodes half a group.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
  std::array<std::array<char, 2>, 4096> table{};
  for (unsigned i = 0; i < 4096; ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return table;
}
constexpr auto kPairTable = makePairTable();

// 1 for the characters that a decode keeps (all but 7 to 13 and the blank).
constexpr std::array<unsigned char, 256> makeKeepTable() {
  std::array<unsigned char, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = (c >= 7 && c <= 13) || c == 32 ? 0 : 1;
  return table;
}
constexpr auto kKeepTable = makeKeepTable();

// The decode table's values placed at each of the four positions of a group,
// with the top bit set for every character outside the alphabet: one OR of
// four lookups gives the 24 bits of a group or says it needs the exact rules.
constexpr std::array<std::array<std::uint32_t, 256>, 4> makePlacedTables() {
  constexpr auto decode = qdr_internal::makeBase64DecodeTable();
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (unsigned k = 0; k < 4; ++k) {
    for (unsigned c = 0; c < 256; ++c)
      tables[k][c] = decode[c] < 64 ? std::uint32_t{decode[c]} << (18 - 6 * k) : 0x80000000u;
  }
  return tables;
}
constexpr auto kPlacedTables = makePlacedTables();

// True when one of the eight bytes is below 33 (where the dropped characters are).
inline bool hasByteBelow33(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  return ((word - kOnes * 33) & ~word & kHighs) != 0;
}

// Two groups of alphabet characters (eight bytes in memory order) to six bytes
// in memory order in `stored` (its last two bytes 0); false when any character
// is outside the alphabet.
inline bool decodeEight(std::uint64_t word, std::uint64_t& stored) {
  const auto c = [word](int k) { return static_cast<unsigned char>(word >> (8 * k)); };
  const std::uint32_t first =
      kPlacedTables[0][c(0)] | kPlacedTables[1][c(1)] | kPlacedTables[2][c(2)] | kPlacedTables[3][c(3)];
  const std::uint32_t second =
      kPlacedTables[0][c(4)] | kPlacedTables[1][c(5)] | kPlacedTables[2][c(6)] | kPlacedTables[3][c(7)];
  if (((first | second) & 0x80000000u) != 0) return false;
  stored = __builtin_bswap64((std::uint64_t{first} << 40) | (std::uint64_t{second} << 16));
  return true;
}

// Four 6-bit values (table values, up to 255) to three bytes, each kept to 8 bits.
inline void decodeValues(unsigned p, unsigned q, unsigned r, unsigned s, unsigned char* out) {
  out[0] = static_cast<unsigned char>((p << 2) | ((q >> 4) & 3));
  out[1] = static_cast<unsigned char>((q << 4) | ((r >> 2) & 15));
  out[2] = static_cast<unsigned char>((r << 6) | (s & 63));
}

// True when [p, p + n) overlaps [block, block + capacity): the caller handed
// in bytes of the very buffer that is about to be cleared.
bool overlaps(const void* p, std::size_t n, const unsigned char* block, std::size_t capacity) {
  if (p == nullptr || block == nullptr || n == 0 || capacity == 0) return false;
  const auto first = reinterpret_cast<std::uintptr_t>(p);
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  return first < begin + capacity && begin < first + n;
}

// The encoded size is a 32-bit count; larger inputs are beyond the coder.
unsigned int checkedCount(std::size_t n) {
  if (n > UINT_MAX) throw std::bad_alloc();
  return static_cast<unsigned int>(n);
}

// Replaces `buffer` by one of at least n bytes when it is smaller; then
// zero-fills it, unless the caller writes its bytes first and clears the rest
// with zeroTail (the same contents, without writing the bytes twice).
void allocBuffer(unsigned char*& buffer, std::size_t& capacity, std::size_t n, bool zeroFill = true) {
  if (capacity < n) {
    if (n > SIZE_MAX - kBufferStep) throw std::bad_alloc();
    const std::size_t size = (n / kBufferStep) * kBufferStep + kBufferStep;
    auto* fresh = new unsigned char[size];  // throws before the old buffer is touched
    delete[] buffer;
    buffer = fresh;
    capacity = size;
  }
  if (zeroFill && buffer != nullptr) std::memset(buffer, 0, capacity);
}

void zeroTail(unsigned char* buffer, std::size_t capacity, std::size_t from) {
  if (buffer != nullptr && from < capacity) std::memset(buffer + from, 0, capacity - from);
}

void copyBuffer(unsigned char*& buffer, std::size_t& capacity, const unsigned char* source,
                std::size_t sourceCapacity) {
  buffer = nullptr;
  capacity = 0;
  if (source == nullptr || sourceCapacity == 0) return;
  buffer = new unsigned char[sourceCapacity];
  std::memcpy(buffer, source, sourceCapacity);
  capacity = sourceCapacity;
}

}  // namespace

Base64Coder::Base64Coder() = default;

Base64Coder::Base64Coder(const Base64Coder& other) : m_nDDataLen(other.m_nDDataLen), m_nEDataLen(other.m_nEDataLen) {
  copyBuffer(m_pDBuffer, m_nDBufLen, other.m_pDBuffer, other.m_nDBufLen);
  try {
    copyBuffer(m_pEBuffer, m_nEBufLen, other.m_pEBuffer, other.m_nEBufLen);
  } catch (...) {
    delete[] m_pDBuffer;
    throw;
  }
}

Base64Coder& Base64Coder::operator=(const Base64Coder& other) {
  if (this != &other) {
    Base64Coder copy(other);  // a failed copy leaves this coder as it was
    std::swap(m_pDBuffer, copy.m_pDBuffer);
    std::swap(m_pEBuffer, copy.m_pEBuffer);
    std::swap(m_nDBufLen, copy.m_nDBufLen);
    std::swap(m_nEBufLen, copy.m_nEBufLen);
    m_nDDataLen = other.m_nDDataLen;
    m_nEDataLen = other.m_nEDataLen;
  }
  return *this;
}

Base64Coder::~Base64Coder() {
  delete[] m_pDBuffer;
  delete[] m_pEBuffer;
}

void Base64Coder::Encode(const unsigned char* data, std::size_t n) {
  if (n > static_cast<std::size_t>(UINT_MAX / 4) * 3) throw std::bad_alloc();
  const std::size_t encodedLength = (n + 2) / 3 * 4;
  SetDecodeBuffer(data, n);
  // 2n covers the text and its zero byte from 6 bytes on; the buffer's 4096
  // minimum covers shorter inputs, and 0 bytes still get a buffer.
  const std::size_t room = std::max(2 * n, encodedLength + 1);
  const bool direct = usesOwnOperations();
  if (direct) {
    allocBuffer(m_pEBuffer, m_nEBufLen, room, false);
    m_nEDataLen = 0;
  } else {
    AllocEncode(room);
  }

  TempBucket group;
  std::size_t at = 0;
  if (direct) {
    // The slots are this class's own: the same arithmetic without a call per group.
    const unsigned char* in = m_pDBuffer;
    unsigned char* out = m_pEBuffer;
    for (; n - at >= 6; at += 6, in += 6, out += 8) {  // two groups a step
      const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
      const unsigned w = (unsigned{in[3]} << 16) | (unsigned{in[4]} << 8) | in[5];
      char chars[8];
      std::memcpy(chars, kPairTable[v >> 12].data(), 2);
      std::memcpy(chars + 2, kPairTable[v & 0xFFF].data(), 2);
      std::memcpy(chars + 4, kPairTable[w >> 12].data(), 2);
      std::memcpy(chars + 6, kPairTable[w & 0xFFF].data(), 2);
      std::memcpy(out, chars, 8);
    }
    for (; n - at >= 3; at += 3, in += 3, out += 4) {
      const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
      std::memcpy(out, kPairTable[v >> 12].data(), 2);
      std::memcpy(out + 2, kPairTable[v & 0xFFF].data(), 2);
    }
    m_nEDataLen = static_cast<unsigned int>(out - m_pEBuffer);
  }
  for (; n - at >= 3; at += 3) {
    group.Clear();
    std::memcpy(group.nData, m_pDBuffer + at, 3);
    group.nSize = 3;
    _EncodeToBuffer(group, m_pEBuffer + m_nEDataLen);
    m_nEDataLen += 4;
  }
  if (at < n) {
    group.Clear();
    group.nSize = static_cast<unsigned char>(n - at);
    std::memcpy(group.nData, m_pDBuffer + at, group.nSize);
    _EncodeToBuffer(group, m_pEBuffer + m_nEDataLen);
    m_nEDataLen += 4;
  }
  if (direct) zeroTail(m_pEBuffer, m_nEBufLen, m_nEDataLen);
}

void Base64Coder::DecodeA(const unsigned char* text, unsigned int n) { _DecodeA(text, n); }

void Base64Coder::DecodeA(const CVxStringA& text) {
  _DecodeA(reinterpret_cast<const unsigned char*>(text.GetString()), checkedCount(text.GetLength()));
}

void Base64Coder::DecodeW(const char16_t* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  _DecodeW(text, checkedCount(n));
}

const unsigned char* Base64Coder::DecodedBuffer(std::size_t* size) const {
  if (size != nullptr) *size = m_nDDataLen;
  return m_pDBuffer;
}

const unsigned char* Base64Coder::EncodedBuffer(unsigned int* length) const {
  if (length != nullptr) *length = m_nEDataLen;
  return m_pEBuffer;
}

void Base64Coder::AllocEncode(std::size_t n) {
  allocBuffer(m_pEBuffer, m_nEBufLen, n);
  m_nEDataLen = 0;
}

void Base64Coder::AllocDecode(std::size_t n) {
  allocBuffer(m_pDBuffer, m_nDBufLen, n);
  m_nDDataLen = 0;
}

void Base64Coder::SetEncodeBufferA(const unsigned char* text, std::size_t n) {
  std::vector<unsigned char> aside;
  if (overlaps(text, n, m_pEBuffer, m_nEBufLen)) {
    aside.assign(text, text + n);
    text = aside.data();
  }
  checkedCount(n);
  if (text != nullptr && usesOwnOperations()) {
    allocBuffer(m_pEBuffer, m_nEBufLen, n, false);
    m_nEDataLen = 0;
    appendCleaned(text, n);
    return;
  }
  AllocEncode(n);
  if (text == nullptr) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (!_IsBadMimeChar(text[i])) m_pEBuffer[m_nEDataLen++] = text[i];
  }
}

// Appends the characters that a decode keeps to the encode buffer (which has
// room for all n) and zero-fills the rest of it.
void Base64Coder::appendCleaned(const unsigned char* text, std::size_t n) {
  unsigned char* const out = m_pEBuffer;
  std::size_t kept = m_nEDataLen;
  std::size_t i = 0;
  // Eight characters at a time while none of them can be dropped (the common
  // case): every dropped character is below 33, and a word test finds whether
  // any of eight bytes is.
  for (; n - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (!hasByteBelow33(word)) {
      std::memcpy(out + kept, &word, 8);
      kept += 8;
      continue;
    }
    for (int k = 0; k < 8; ++k) {  // branch-free: write, then count what stays
      const unsigned char c = text[i + k];
      out[kept] = c;
      kept += kKeepTable[c];
    }
  }
  for (; i < n; ++i) {
    const unsigned char c = text[i];
    out[kept] = c;
    kept += kKeepTable[c];
  }
  m_nEDataLen = static_cast<unsigned int>(kept);
  zeroTail(m_pEBuffer, m_nEBufLen, kept);
}

void Base64Coder::SetEncodeBufferW(const char16_t* text, unsigned int n) {
  std::vector<char16_t> aside;
  if (overlaps(text, std::size_t{n} * sizeof(char16_t), m_pEBuffer, m_nEBufLen)) {
    aside.assign(text, text + n);
    text = aside.data();
  }
  AllocEncode(n);
  if (text == nullptr) return;
  const bool direct = usesOwnOperations();
  for (unsigned int i = 0; i < n; ++i) {
    const auto low = static_cast<unsigned char>(text[i] & 0xFF);
    if (direct ? kKeepTable[low] != 0 : !_IsBadMimeChar(low)) m_pEBuffer[m_nEDataLen++] = low;
  }
}

void Base64Coder::SetDecodeBuffer(const unsigned char* data, std::size_t n) {
  std::vector<unsigned char> aside;
  if (overlaps(data, n, m_pDBuffer, m_nDBufLen)) {
    aside.assign(data, data + n);
    data = aside.data();
  }
  if (data != nullptr && n != 0 && usesOwnOperations()) {
    allocBuffer(m_pDBuffer, m_nDBufLen, n, false);
    std::memcpy(m_pDBuffer, data, n);
    zeroTail(m_pDBuffer, m_nDBufLen, n);
    m_nDDataLen = n;
    return;
  }
  AllocDecode(n);
  if (data != nullptr && n != 0) {
    std::memcpy(m_pDBuffer, data, n);
    m_nDDataLen = n;
  }
}

void Base64Coder::_DecodeA(const unsigned char* text, unsigned int n) {
  if (text != nullptr && usesOwnOperations()) {
    decodeDirect(text, n);
    return;
  }
  SetEncodeBufferA(text, n);
  decodeCleaned(n);
}

void Base64Coder::_DecodeW(const char16_t* text, unsigned int n) {
  SetEncodeBufferW(text, n);
  decodeCleaned(n);
}

// The decode buffer's size for an input of n characters of which m stay.
static std::size_t decodeRoom(std::size_t inputLength, std::size_t m) {
  return std::max(inputLength, (m + 3) / 4 * 3);  // every group of up to four characters writes three bytes
}

// The cleaned characters are in the encode buffer; `inputLength` is the
// length before cleaning, which sizes the decode buffer.
void Base64Coder::decodeCleaned(std::size_t inputLength) {
  const std::size_t room = decodeRoom(inputLength, m_nEDataLen);
  if (usesOwnOperations()) {
    allocBuffer(m_pDBuffer, m_nDBufLen, room, false);
    m_nDDataLen = 0;
    decodeGroupsFrom(0, true);
  } else {
    AllocDecode(room);
    decodeGroupsFrom(0, false);
  }
}

// _DecodeA without overridden slots: while the input holds only alphabet
// characters, cleaning (a plain copy then) and decoding share one pass; from
// the first eight characters that need more, the rest is cleaned and decoded
// by the general rules. The result is the same as cleaning first.
void Base64Coder::decodeDirect(const unsigned char* text, unsigned int n) {
  std::vector<unsigned char> aside;
  if (overlaps(text, n, m_pEBuffer, m_nEBufLen) || overlaps(text, n, m_pDBuffer, m_nDBufLen)) {
    aside.assign(text, text + n);
    text = aside.data();
  }
  allocBuffer(m_pEBuffer, m_nEBufLen, n, false);
  m_nEDataLen = 0;
  allocBuffer(m_pDBuffer, m_nDBufLen, decodeRoom(n, n), false);
  m_nDDataLen = 0;

  unsigned char* const cleaned = m_pEBuffer;
  unsigned char* const bytes = m_pDBuffer;
  const std::size_t capacity = m_nDBufLen;
  std::size_t i = 0, size = 0;
  for (; n - i >= 8 && size + 8 <= capacity; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    std::uint64_t stored;
    if (!decodeEight(word, stored)) break;  // also every character that cleaning drops
    std::memcpy(cleaned + i, &word, 8);
    std::memcpy(bytes + size, &stored, 8);  // six bytes and two spare ones, overwritten next
    size += 6;
  }
  m_nEDataLen = static_cast<unsigned int>(i);
  m_nDDataLen = size;
  appendCleaned(text + i, n - i);
  decodeGroupsFrom(i, true);
}

// Decodes the cleaned characters from `at` (a multiple of 4) on, appending to
// the decoded bytes; then the padding and the left-over characters. `direct`:
// the slots are this class's own, so the same arithmetic runs inline; the
// buffer was not zero-filled and gets its zeros after the last byte written.
void Base64Coder::decodeGroupsFrom(std::size_t at, bool direct) {
  const std::size_t m = m_nEDataLen;
  TempBucket group;
  std::size_t padding = 0;
  // Locals, not members: stores through the byte pointers would otherwise make
  // the compiler reload every member in every group.
  const unsigned char* const text = m_pEBuffer;
  unsigned char* const bytes = m_pDBuffer;
  const std::size_t capacity = m_nDBufLen;
  std::size_t size = m_nDDataLen;
  for (; m - at >= 4; at += 4) {
    const unsigned char* chars = text + at;
    if (direct) {
      std::uint64_t stored;
      if (m - at >= 8 && size + 8 <= capacity) {
        std::uint64_t word;
        std::memcpy(&word, chars, 8);
        if (decodeEight(word, stored)) {
          std::memcpy(bytes + size, &stored, 8);  // two spare bytes, overwritten next
          size += 6;
          at += 4;
          continue;
        }
      }
      const std::uint32_t v = kPlacedTables[0][chars[0]] | kPlacedTables[1][chars[1]] | kPlacedTables[2][chars[2]] |
                              kPlacedTables[3][chars[3]];
      if ((v & 0x80000000u) == 0) {
        bytes[size] = static_cast<unsigned char>(v >> 16);
        bytes[size + 1] = static_cast<unsigned char>(v >> 8);
        bytes[size + 2] = static_cast<unsigned char>(v);
        size += 3;
        continue;
      }
    }
    group.Clear();
    group.nSize = 4;
    for (int k = 0; k < 4; ++k) group.nData[k] = m_DecodeTable[chars[k]];
    if (chars[2] == '=') {
      padding = 2;
      group.nData[2] = 0;
      group.nData[3] = 0;
    } else if (chars[3] == '=') {
      padding = 1;
      group.nData[3] = 0;
    }
    if (direct) {
      decodeValues(group.nData[0], group.nData[1], group.nData[2], group.nData[3], bytes + size);
    } else {
      m_nDDataLen = size;
      _DecodeToBuffer(group, bytes + size);
    }
    size += 3;
  }
  std::size_t written = size;
  m_nDDataLen = size - padding;  // padding is only counted after a group that wrote 3 bytes

  if (at < m) {
    group.Clear();
    std::size_t significant = 0;
    for (std::size_t i = 0; at + i < m; ++i) {
      const unsigned char c = text[at + i];
      if (c == '=') continue;  // "=" stands for 0
      group.nData[i] = m_DecodeTable[c];
      ++significant;
    }
    group.nSize = static_cast<unsigned char>(m - at);
    _DecodeToBuffer(group, bytes + m_nDDataLen);
    written = std::max(written, m_nDDataLen + 3);
    if (significant >= 2) m_nDDataLen += significant - 1;
  }
  if (direct) zeroTail(bytes, capacity, written);
}

void Base64Coder::_EncodeToBuffer(const TempBucket& in, unsigned char* out) {
  TempBucket raw;
  raw.Clear();
  _EncodeRaw(raw, in);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(kAlphabet[raw.nData[i]]);
  if (in.nSize == 1) {
    out[2] = '=';
    out[3] = '=';
  } else if (in.nSize == 2) {
    out[3] = '=';
  }
}

unsigned int Base64Coder::_DecodeToBuffer(const TempBucket& in, unsigned char* out) {
  TempBucket raw;
  raw.Clear();
  _DecodeRaw(raw, in);
  unsigned int below = 0;
  for (int i = 0; i < 3; ++i) {
    out[i] = raw.nData[i];
    if (raw.nData[i] < 255) ++below;
  }
  return below;
}

void Base64Coder::_EncodeRaw(TempBucket& out, const TempBucket& in) {
  const unsigned b0 = in.nData[0], b1 = in.nData[1], b2 = in.nData[2];
  out.nData[0] = static_cast<unsigned char>(b0 >> 2);
  out.nData[1] = static_cast<unsigned char>(((b0 << 4) | (b1 >> 4)) & 63);
  out.nData[2] = static_cast<unsigned char>(((b1 << 2) | (b2 >> 6)) & 63);
  out.nData[3] = static_cast<unsigned char>(b2 & 63);
}

void Base64Coder::_DecodeRaw(TempBucket& out, const TempBucket& in) {
  decodeValues(in.nData[0], in.nData[1], in.nData[2], in.nData[3], out.nData);
}

bool Base64Coder::_IsBadMimeChar(unsigned char c) { return kKeepTable[c] == 0; }

// True when no slot is replaced by a derived class, so that members may use
// the same arithmetic inline instead of a call per group or character.
bool Base64Coder::usesOwnOperations() const { return typeid(*this) == typeid(Base64Coder); }
