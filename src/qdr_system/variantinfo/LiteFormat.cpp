// LiteFormat.cpp - the old-form conversion and the compressed form of lite
// buffers (see LiteFormat.h).
#include "variantinfo/LiteFormat.h"

#include "qdr_system/memory/CVxAlloc.h"

#include <zlib.h>

namespace qdr_internal::lite {

namespace {

constexpr std::size_t kAlignment = 16;
// Deflate expands a stream by at most 1032:1; a stated length beyond this (with
// a margin for tiny streams) cannot come from the stream, so it is refused
// before anything is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 4096;

bool convertLevel(unsigned char* data, std::size_t limit, std::size_t position, int depth) {
  if (depth >= kMaxTreeDepth) return false;
  LiteRecord level;
  if (!readRecordAt(data, limit, position, level) || level.type != kTypeLevelAbs) return false;
  // Marked converted before its items are visited.
  data[position] = kTypeLevel;
  storeU64(data + position + 2 + 2 * std::size_t(level.nameUnits) + 4, level.tableOffset);
  const std::size_t tableStart = position + level.tableOffset;
  for (unsigned i = 0; i < level.itemCount; ++i) {
    unsigned char* entry = data + tableStart + 8 * std::size_t(i);
    const std::uint64_t item = loadU64(entry);
    if (item < level.valueOffset || item >= tableStart) return false;
    if (data[item] == kTypeLevelAbs && !convertLevel(data, tableStart, std::size_t(item), depth + 1)) return false;
    storeU64(entry, item - position);
  }
  return true;
}

}  // namespace

bool convertOldLevels(unsigned char* data, std::size_t size) {
  if (!data || size == 0 || data[0] != kTypeLevelAbs) return false;
  return convertLevel(data, size, 0, 0);
}

int compressToBlock(const unsigned char* raw, std::size_t size, unsigned char*& block, std::size_t& blockSize,
                    std::size_t& allocated) {
  block = nullptr;
  blockSize = allocated = 0;
  if (std::uint64_t(size) >= kCompressedFormLimit) return VX_E_OUTOFMEMORY;
  // 64-bit block size from zlib's own bound: it cannot wrap or fall short.
  const std::uint64_t bound = compressBound(uLong(size));
  const std::size_t capacity = std::size_t(bound) + kCompressedHeadSize;
  auto* out = static_cast<unsigned char*>(CVxAlloc::Alloc(0, capacity, kAlignment));
  if (!out) return VX_E_OUTOFMEMORY;
  uLongf streamSize = uLongf(bound);
  if (compress2(out + kCompressedHeadSize, &streamSize, raw, uLong(size), 6) != Z_OK ||
      std::uint64_t(streamSize) >= kCompressedFormLimit) {
    CVxAlloc::Free(out);
    return VX_E_OUTOFMEMORY;
  }
  std::memcpy(out, "LV0Z", 4);
  storeU64(out + 4, size);
  block = out;
  blockSize = kCompressedHeadSize + std::size_t(streamSize);
  allocated = capacity;
  return VX_OK;
}

int inflateToBlock(const unsigned char* stream, std::size_t streamSize, std::uint64_t rawLength,
                   unsigned char*& block) {
  block = nullptr;
  if (rawLength >= kCompressedFormLimit) return VX_E_NOTFOUND;
  if (rawLength > std::uint64_t(streamSize) * kMaxInflateRatio + kInflateSlack) return VX_E_NOTFOUND;
  unsigned char* out = nullptr;
  if (rawLength != 0) {
    out = static_cast<unsigned char*>(CVxAlloc::Alloc(0, std::size_t(rawLength), kAlignment));
    if (!out) return VX_E_OUTOFMEMORY;
  }
  // uncompress gives Z_BUF_ERROR for a stream that yields more than the
  // capacity; fewer bytes show in the length.
  unsigned char spare = 0;
  uLongf produced = uLongf(rawLength);
  const int rc = uncompress(out ? out : &spare, &produced, stream, uLong(streamSize));
  if (rc != Z_OK || produced != rawLength) {
    CVxAlloc::Free(out);
    return VX_E_NOTFOUND;
  }
  block = out;
  return VX_OK;
}

}  // namespace qdr_internal::lite
