// VxBytes.h - the one little-endian byte reader of both libraries: loads and
// stores of unaligned words in the byte order the formats fix (lite buffers,
// message catalogs, resource sections, cache files, ciphers and digests), and
// a cursor over a byte range that never reads outside it. Header-only;
// internal to the two libraries (not installed).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qdr_internal::w32 {

template <class T>
inline T byteSwap(T v) {
  static_assert(std::is_unsigned_v<T>);
  if constexpr (sizeof(T) == 8)
    return __builtin_bswap64(v);
  else if constexpr (sizeof(T) == 4)
    return __builtin_bswap32(v);
  else if constexpr (sizeof(T) == 2)
    return __builtin_bswap16(v);
  else
    return v;
}

// The little-endian word at p (any alignment).
template <class T>
inline T loadLE(const unsigned char* p) {
  static_assert(std::is_unsigned_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = byteSwap(v);
  return v;
}

template <class T>
inline void storeLE(unsigned char* p, T v) {
  static_assert(std::is_unsigned_v<T>);
  if constexpr (std::endian::native == std::endian::big) v = byteSwap(v);
  std::memcpy(p, &v, sizeof v);
}

// A cursor over [data, data + size): every read checks the bytes it needs
// and, when they are not there, fails and leaves the cursor and the output
// as they were.
class LEByteReader {
 public:
  LEByteReader(const void* data, std::size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}

  std::size_t size() const { return m_size; }
  std::size_t position() const { return m_position; }
  std::size_t remaining() const { return m_size - m_position; }
  const unsigned char* current() const { return m_data + m_position; }

  // True when `count` bytes lie at `offset`.
  bool holds(std::size_t offset, std::size_t count) const { return offset <= m_size && count <= m_size - offset; }

  template <class T>
  bool readAt(std::size_t offset, T& out) const {
    if (!holds(offset, sizeof(T))) return false;
    out = loadLE<T>(m_data + offset);
    return true;
  }
  template <class T>
  bool read(T& out) {
    if (!readAt(m_position, out)) return false;
    m_position += sizeof(T);
    return true;
  }
  // Moves the cursor by `count` bytes, or to the end when fewer remain (false then).
  bool skip(std::size_t count) {
    const bool whole = count <= remaining();
    m_position += whole ? count : remaining();
    return whole;
  }

 private:
  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
};

}  // namespace qdr_internal::w32
