// CVxLiteVariantFile.cpp - the lite reader's files: "LV00" and the records, or
// the compressed form ("LV0Z", the u64 raw length, a zlib stream).
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "variantinfo/LiteFormat.h"
#include "variantinfo/LitePath.h"
#include "w32_system/VxFile.h"
#include "w32_system/VxStorage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

using qdr_internal::lite::FileCloser;
using qdr_internal::lite::fullPath;

constexpr std::size_t kAlignment = 16;
// The platform's file calls take 32-bit counts.
constexpr std::size_t kFileChunk = std::size_t(1) << 30;
constexpr unsigned kFileShare = 3;
constexpr unsigned kFileAttributes = 0xFFFFFFFF;

// Splits the data so that each count fits the unsigned cast: 2.5 GiB goes out in chunks of 1, 1
// and 0.5 GiB. A size of 0 makes no call and gives VX_OK; the first failing call ends the loop
// with its own code.
int writeAll(VX_HFILE file, const unsigned char* data, std::size_t size) {
  while (size) {
    const std::size_t chunk = std::min(size, kFileChunk);
    const int rc = VX_WriteFile(file, data, unsigned(chunk), nullptr, nullptr);
    if (rc != VX_OK) return rc;
    data += chunk;
    size -= chunk;
  }
  return VX_OK;
}

// A file shorter than expected is VX_E_NOTFOUND.
int readAll(VX_HFILE file, unsigned char* data, std::size_t size) {
  while (size) {
    const std::size_t chunk = std::min(size, kFileChunk);
    unsigned done = 0;
    const int rc = VX_ReadFile(file, data, unsigned(chunk), &done, nullptr);
    if (rc != VX_OK) return rc;
    if (done != chunk) return VX_E_NOTFOUND;
    data += chunk;
    size -= chunk;
  }
  return VX_OK;
}

// Frees its block when the scope ends, so the early returns below need no cleanup. To hand the
// block on, copy the pointer out and set block to null.
struct BlockFreer {
  unsigned char* block = nullptr;
  ~BlockFreer() { CVxAlloc::Free(block); }
};

}  // namespace

// With compress, a buffer already in the compressed form is written as it is, and plain records
// are compressed into a separate block, so the reader keeps its plain buffer. Without it, a
// compressed buffer is inflated in place first.
int CVxLiteVariantR::SaveToFile(const vxwchar* path, bool compress, bool useStorageFolder, bool storageKind) {
  std::u16string full;
  int rc = fullPath(path, useStorageFolder, storageKind, full);
  if (rc != VX_OK) return rc;

  // The bytes are made ready first, so a failed compression or inflation
  // touches no file.
  const char* magic = nullptr;
  const unsigned char* body = m_pData;
  std::size_t bodySize = m_uiSize;
  BlockFreer compressed;
  const bool isCompressed = qdr_internal::lite::isCompressedForm(m_pData, m_uiSize);
  if (compress) {
    if (!isCompressed) {
      magic = "LV0Z";
      if (m_uiSize != 0) {
        std::size_t allocated = 0;
        if (qdr_internal::lite::compressToBlock(m_pData, m_uiSize, compressed.block, bodySize, allocated) != VX_OK)
          return VX_E_OUTOFMEMORY;
        body = compressed.block;
        magic = nullptr;  // the block holds the whole compressed form
      }
    }
  } else {
    if (isCompressed) {
      // Decompress swaps the buffer and puts the cursor at 0. The saved cursor is set again, cut
      // to the new size, and body and bodySize are taken afresh because the old block is gone.
      const std::size_t cursor = m_uiCurrentOffset;
      if (Decompress() != VX_OK) return VX_E_NOTFOUND;
      m_uiCurrentOffset = std::min(cursor, m_uiSize);
      body = m_pData;
      bodySize = m_uiSize;
    }
    magic = "LV00";
  }

  // The result of creating the folder is not looked at: if the folder is not there, the open below
  // fails and reports it. A separator at index 0 leaves no folder to create.
  const std::size_t slash = full.find_last_of(u"\\/");
  if (slash != std::u16string::npos && slash > 0) VX_CreateDirectory(full.substr(0, slash).c_str(), 1, 0);
  FileCloser file;
  if (VX_OpenFile(full.c_str(), VX_FILE_OPEN_OR_CREATE, kFileShare, kFileAttributes, &file.file) != VX_OK)
    return VX_E_NOTFOUND;
  rc = magic ? writeAll(file.file, reinterpret_cast<const unsigned char*>(magic), 4) : VX_OK;
  if (rc == VX_OK) rc = writeAll(file.file, body, bodySize);
  // The open keeps the bytes of an existing file, so the end is set after the last write;
  // otherwise 40 new bytes over an old file of 100 would leave 60 old ones behind. A write error
  // takes precedence over the result of this call.
  const int end = VX_SetEOF(file.file);
  return rc != VX_OK ? rc : end;
}

// On VX_OK the caller owns block; a file with nothing after LV00 gives null and size 0. On failure
// both stay null and 0.
int qdr_internal::lite::readLiteFile(const std::u16string& full, std::uint64_t maxRawLength, unsigned char*& block,
                                     std::size_t& size) {
  block = nullptr;
  size = 0;
  FileCloser file;
  if (VX_OpenFile(full.c_str(), VX_FILE_READ, kFileShare, kFileAttributes, &file.file) != VX_OK) return VX_E_NOTFOUND;
  unsigned char head[qdr_internal::lite::kCompressedHeadSize];
  unsigned done = 0;
  int rc = VX_ReadFile(file.file, head, 4, &done, nullptr);
  if (rc != VX_OK) return rc;
  unsigned __int64 fileSize = 0;
  rc = VX_GetFileSize(file.file, &fileSize);
  if (rc != VX_OK) return rc;
  // Four bytes read mean that the file holds at least four, so fileSize - 4 below does not wrap
  // around.
  if (done != 4) return VX_E_NOTFOUND;

  // Everything is read into new blocks; the caller takes them only on success.
  if (std::memcmp(head, "LV00", 4) == 0) {
    if (fileSize - 4 > maxRawLength) return VX_E_NOTFOUND;
    const std::size_t length = std::size_t(fileSize - 4);
    BlockFreer records;
    if (length) {
      records.block = static_cast<unsigned char*>(CVxAlloc::Alloc(0, length, kAlignment));
      if (!records.block) return VX_E_OUTOFMEMORY;
      rc = readAll(file.file, records.block, length);
      if (rc != VX_OK) return rc;
    }
    block = records.block;
    size = length;
    // Without this the destructor would free the block just handed to the caller.
    records.block = nullptr;
    return VX_OK;
  }
  // At least one stream byte must follow the head, which also keeps the stream size below from
  // wrapping.
  if (std::memcmp(head, "LV0Z", 4) != 0 || fileSize <= qdr_internal::lite::kCompressedHeadSize) return VX_E_NOTFOUND;
  rc = readAll(file.file, head + 4, 8);
  if (rc != VX_OK) return rc;
  const std::uint64_t rawLength = qdr_internal::lite::loadU64(head + 4);
  // Checked before the stream is read: a forged claim costs nothing.
  if (rawLength > maxRawLength) return VX_E_NOTFOUND;
  const std::size_t streamSize = std::size_t(fileSize - qdr_internal::lite::kCompressedHeadSize);
  BlockFreer stream;
  stream.block = static_cast<unsigned char*>(CVxAlloc::Alloc(0, streamSize, kAlignment));
  if (!stream.block) return VX_E_OUTOFMEMORY;
  rc = readAll(file.file, stream.block, streamSize);
  if (rc != VX_OK) return rc;
  unsigned char* raw = nullptr;
  rc = qdr_internal::lite::inflateToBlock(stream.block, streamSize, rawLength, raw);
  if (rc != VX_OK) return rc;
  block = raw;
  size = std::size_t(rawLength);
  return VX_OK;
}

int CVxLiteVariantR::LoadFromFile(const vxwchar* path, bool useStorageFolder, bool storageKind) {
  return LoadFromFile(path, useStorageFolder, storageKind, std::numeric_limits<std::uint64_t>::max());
}

int CVxLiteVariantR::LoadFromFile(const vxwchar* path, bool useStorageFolder, bool storageKind,
                                  std::uint64_t maxRawLength) {
  std::u16string full;
  int rc = fullPath(path, useStorageFolder, storageKind, full);
  if (rc != VX_OK) return rc;
  unsigned char* block = nullptr;
  std::size_t size = 0;
  // Read into locals, so that a failed load leaves the reader's buffer and cursor as they were.
  rc = qdr_internal::lite::readLiteFile(full, maxRawLength, block, size);
  if (rc != VX_OK) return rc;
  TakeBlock(block, size, size);
  return VX_OK;
}
