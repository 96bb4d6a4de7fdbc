// ByteOrder.h - little-endian loads and stores of unaligned words, shared by
// the cipher engine and the digests (their formats fix the byte order on
// every host).
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

namespace qdr_crypto {

template <class T>
inline T byteSwap(T v) {
  if constexpr (sizeof(T) == 8) return __builtin_bswap64(v);
  else if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
  else if constexpr (sizeof(T) == 2) return __builtin_bswap16(v);
  else return v;
}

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

}  // namespace qdr_crypto
