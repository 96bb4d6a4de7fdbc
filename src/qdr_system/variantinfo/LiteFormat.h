// LiteFormat.h - internal: the rules of the lite buffer format in one place.
//
// readRecordAt is the one bounds-checked reader of a record head: every walk,
// getter, lookup, Append, edit and the old-form conversion asks it what stands
// at a position, and nothing else parses record bytes. It never reads at or
// past `limit` (the end of the buffer, or the table start of the enclosing
// level), uses overflow-safe arithmetic only, and reports a damaged record as
// no record. Values are unaligned: every multi-byte field goes through memcpy.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "w32_system/internal/VxBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lite buffers are little-endian; so is the host");

namespace qdr_internal::lite {

enum : unsigned char {
  kTypeEnd = 0,
  kTypeBool = 1,
  kTypeInt32 = 2,
  kTypeUInt32 = 3,
  kTypeInt64 = 4,
  kTypeUInt64 = 5,
  kTypeDouble = 6,
  kTypeVoidPtr = 7,
  kTypeString = 8,
  kTypeByteArray = 9,
  kTypeLevelAbs = 10,
  kTypeLevel = 11,
};

inline constexpr unsigned kMaxNameUnits = 255;
// Item count (u32) and table offset (u64) after a level's name.
inline constexpr std::size_t kLevelFieldsSize = 12;
// "LV0Z" and the u64 raw length before the zlib stream.
inline constexpr std::size_t kCompressedHeadSize = 12;
// Raw buffers and compressed streams of the compressed form stay below 4 GiB.
inline constexpr std::uint64_t kCompressedFormLimit = std::uint64_t(1) << 32;
// Reads a lite file ("LV00" and the records, or "LV0Z") at the full path into a
// new CVxAlloc block that the caller owns (null for an empty buffer). A raw
// length beyond maxRawLength (stated or stored) is refused with VX_E_NOTFOUND
// before anything is allocated for it.
int readLiteFile(const std::u16string& full, std::uint64_t maxRawLength, unsigned char*& block, std::size_t& size);

// The top level ends when fewer bytes than this remain at the cursor.
inline constexpr std::size_t kTopLevelMinRecord = 5;

inline std::uint32_t loadU32(const unsigned char* p) { return qdr_internal::w32::loadLE<std::uint32_t>(p); }
inline std::uint64_t loadU64(const unsigned char* p) { return qdr_internal::w32::loadLE<std::uint64_t>(p); }
inline void storeU32(unsigned char* p, std::uint32_t v) { qdr_internal::w32::storeLE(p, v); }
inline void storeU64(unsigned char* p, std::uint64_t v) { qdr_internal::w32::storeLE(p, v); }
inline char16_t loadUnit(const unsigned char* p) { return qdr_internal::w32::loadLE<char16_t>(p); }

// The offset of the first NUL unit at or after `from` (units counted from
// `from`, 2 bytes each) below `room`, or `room` when there is none. Four units
// at a time where they fit.
inline std::size_t findNulUnit(const unsigned char* bytes, std::size_t from, std::size_t room) {
  std::size_t q = from;
  constexpr std::uint64_t kLow = 0x0001000100010001ull;
  constexpr std::uint64_t kHigh = 0x8000800080008000ull;
  while (room - q >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + q, 8);
    if ((word - kLow) & ~word & kHigh) break;  // some unit of these four is 0
    q += 8;
  }
  while (room - q >= 2) {
    if ((bytes[q] | bytes[q + 1]) == 0) return q;
    q += 2;
  }
  return room;
}

// What readRecordAt found. Positions are buffer positions.
struct LiteRecord {
  std::size_t position = 0;
  std::size_t length = 0;       // the whole record; a level with its items and table
  std::size_t valueOffset = 0;  // value bytes: text units, block bytes (after the count), a level's first item
  std::size_t valueSize = 0;    // bytes of the value: text with its NUL, block bytes, fixed size; a level's items
  std::size_t tableOffset = 0;  // levels: from the record's first byte to the table (made relative for type 10)
  const unsigned char* name = nullptr;  // the n stored units (unaligned)
  unsigned nameUnits = 0;               // n
  unsigned itemCount = 0;               // levels
  unsigned char type = kTypeEnd;

  bool isLevel() const { return type == kTypeLevel || type == kTypeLevelAbs; }
  // Units of the name that a reader hands out: up to the first stored NUL.
  std::size_t nameLength() const {
    std::size_t i = 0;
    while (i < nameUnits && loadUnit(name + 2 * i) != 0) ++i;
    return i;
  }
};

// The record at `position`, which must end at or before `limit`: true and
// `out` filled, or false (no record: past the limit, a type byte of 0 or above
// 11, a text without NUL, a count or table running past the limit, a level
// whose table offset lies inside its own head).
inline bool readRecordAt(const unsigned char* data, std::size_t limit, std::size_t position, LiteRecord& out) {
  if (!data || position >= limit || limit - position < 2) return false;
  const std::size_t room = limit - position;
  const unsigned char* rec = data + position;
  const unsigned n = rec[1];
  const std::size_t head = 2 + 2 * std::size_t(n);
  if (head > room) return false;
  std::size_t valueSize = 0;
  std::size_t valueStart = head;  // from the record's first byte
  std::size_t length = 0;
  std::size_t tableOffset = 0;
  unsigned itemCount = 0;
  switch (rec[0]) {
    case kTypeBool: valueSize = 1; break;
    case kTypeInt32:
    case kTypeUInt32: valueSize = 4; break;
    case kTypeInt64:
    case kTypeUInt64:
    case kTypeDouble:
    case kTypeVoidPtr: valueSize = 8; break;
    case kTypeString: {
      const std::size_t end = findNulUnit(rec, head, room);
      if (end == room) return false;  // no NUL before the limit
      valueSize = end + 2 - head;
      break;
    }
    case kTypeByteArray: {
      if (room - head < 8) return false;
      const std::uint64_t count = loadU64(rec + head);
      valueStart = head + 8;
      if (count > room - valueStart) return false;
      valueSize = std::size_t(count);
      break;
    }
    case kTypeLevelAbs:
    case kTypeLevel: {
      if (room - head < kLevelFieldsSize) return false;
      itemCount = loadU32(rec + head);
      std::uint64_t table = loadU64(rec + head + 4);
      if (rec[0] == kTypeLevelAbs) {  // counted from the buffer's first byte
        if (table < position) return false;
        table -= position;
      }
      valueStart = head + kLevelFieldsSize;
      if (table < valueStart || table > room) return false;
      if (std::uint64_t(itemCount) * 8 > room - table) return false;
      tableOffset = std::size_t(table);
      valueSize = tableOffset - valueStart;
      length = tableOffset + std::size_t(itemCount) * 8;
      break;
    }
    default: return false;
  }
  if (length == 0) {
    if (valueSize > room - valueStart) return false;
    length = valueStart + valueSize;
  }
  out.position = position;
  out.length = length;
  out.valueOffset = position + valueStart;
  out.valueSize = valueSize;
  out.tableOffset = tableOffset;
  out.name = rec + 2;
  out.nameUnits = n;
  out.itemCount = itemCount;
  out.type = rec[0];
  return true;
}

// How a record's stored name ranks against a searched name of `length` units
// (taken as if stored with its NUL): < 0 the record comes first, 0 it matches,
// > 0 it comes after. A searched name of more than 255 units never matches.
inline int compareRecordName(const LiteRecord& record, const char16_t* name, std::size_t length) {
  const std::size_t n = record.nameUnits;
  const std::size_t common = n < length ? n : length;
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t unit = loadUnit(record.name + 2 * i);
    if (unit != name[i]) return unit < name[i] ? -1 : 1;
  }
  if (n == length) return 0;
  if (n < length) return -1;
  if (n == length + 1 && loadUnit(record.name + 2 * length) == 0) return 0;
  return 1;
}

// The item order of level tables: stored units (a stored NUL included)
// compared as unsigned numbers, then the shorter first.
inline int compareStoredNames(const unsigned char* a, unsigned na, const unsigned char* b, unsigned nb) {
  const unsigned common = na < nb ? na : nb;
  for (unsigned i = 0; i < common; ++i) {
    const char16_t ua = loadUnit(a + 2 * i);
    const char16_t ub = loadUnit(b + 2 * i);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The number of units of `name` that a record stores: 0 for null or empty,
// else min(length + 1, 255). Looks at no more than 255 units.
inline unsigned storedNameUnits(const char16_t* name) {
  if (!name) return 0;
  unsigned length = 0;
  while (length < kMaxNameUnits && name[length] != 0) ++length;
  if (length == 0) return 0;
  return length < kMaxNameUnits ? length + 1 : kMaxNameUnits;
}

// A buffer in the compressed form: longer than the head, "LV0Z", a raw length
// other than 0.
inline bool isCompressedForm(const unsigned char* data, std::size_t size) {
  return data && size > kCompressedHeadSize && std::memcmp(data, "LV0Z", 4) == 0 && loadU64(data + 4) != 0;
}

// Converts the old-form level at the first byte of `data` (and every old-form
// level reached through its tables) to the current form, in place. Every
// offset is checked before it is used; each level is marked converted before
// its items are visited; nesting stops at kMaxTreeDepth. False when the first
// byte is no old-form level or a check failed: the caller then drops the
// bytes, which hold a half-done conversion, so it works on a scratch copy.
bool convertOldLevels(unsigned char* data, std::size_t size);

// Compresses `size` raw bytes into a new CVxAlloc block holding the whole
// compressed form ("LV0Z", the raw length, a level-6 zlib stream). VX_OK, or
// VX_E_OUTOFMEMORY (no block, zlib failed, or raw or stream would reach
// 4 GiB); on failure nothing is allocated. The caller frees the block.
int compressToBlock(const unsigned char* raw, std::size_t size, unsigned char*& block, std::size_t& blockSize,
                    std::size_t& allocated);

// Inflates a zlib stream that must give exactly `rawLength` bytes into a new
// CVxAlloc block (null for a length of 0). VX_OK; VX_E_NOTFOUND for a bad
// stream, one that gives fewer or more bytes, or a length at or above 4 GiB or
// beyond what deflate can expand the stream to; VX_E_OUTOFMEMORY when the block
// cannot be had. On failure nothing is allocated.
int inflateToBlock(const unsigned char* stream, std::size_t streamSize, std::uint64_t rawLength, unsigned char*& block);

}  // namespace qdr_internal::lite
