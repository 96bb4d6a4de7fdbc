// LiteTestSupport.h - small helpers of the lite buffer tests: bytes from hex
// text, readers over given bytes, the bytes a reader holds.
#pragma once

#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lite_test {

using Bytes = std::vector<unsigned char>;

// "0B 02 4C 00" -> the bytes; white space between pairs is ignored.
inline Bytes hex(const char* text) {
  Bytes out;
  std::string digits;
  for (const char* p = text; *p; ++p)
    if (std::isxdigit(static_cast<unsigned char>(*p))) digits += *p;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline Bytes bytesOf(const CVxLiteVariantR& reader) {
  const auto* data = static_cast<const unsigned char*>(reader.GetData());
  return data ? Bytes(data, data + reader.GetSize()) : Bytes();
}

// The reader holds a copy of `bytes`, cursor 0, no level open.
inline void load(CVxLiteVariantR& reader, const Bytes& bytes) {
  reader.Clear();
  if (!bytes.empty()) reader.SetData(bytes.data(), bytes.size());
  reader.Reset();
}

inline void appendU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void appendU64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline std::uint64_t u64At(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}
inline std::uint32_t u32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Units of a text handed out by a reader (may be unaligned), copied bytewise.
inline std::u16string unitsAt(const vxwchar* text) {
  std::u16string out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (;; p += 2) {
    char16_t unit;
    std::memcpy(&unit, p, 2);
    if (!unit) break;
    out += unit;
  }
  return out;
}

}  // namespace lite_test
