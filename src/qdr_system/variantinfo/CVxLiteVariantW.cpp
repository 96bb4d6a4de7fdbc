// CVxLiteVariantW.cpp - the lite writer: records appended to a doubling
// CVxAlloc buffer, each level's item offsets kept until LevelEnd sorts them
// into its table.
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "variantinfo/LiteFormat.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace {

// Builds a lite buffer front to back. The Set overloads hand their bytes to Write, which adds one
// record: type byte, name unit count, name, payload. LevelBegin writes a level head with blank
// fields and pushes an entry that collects its items' offsets, and LevelEnd fills the fields and
// appends the sorted offsets as a table. Each of these reserves all memory first and registers the
// item last, before m_uiUsed moves, so a failed call adds no item. Finalize closes open levels,
// gives the bytes to a reader and leaves the writer empty.
constexpr std::size_t kAlignment = 16;
constexpr std::size_t kFirstCapacity = 4096;
constexpr unsigned kLevelStep = 8;
constexpr unsigned kOffsetsStep = 32;

// No constructors run on the elements, and callers test the result for null.
template <class T>
T* allocArray(std::size_t count, unsigned flags) {
  return static_cast<T*>(CVxAlloc::Alloc(flags, count * sizeof(T), kAlignment));
}

}  // namespace

CVxLiteVariantW::CVxLiteVariantW() = default;

CVxLiteVariantW::CVxLiteVariantW(const CVxLiteVariantW& other) { CopyFrom(other); }

CVxLiteVariantW& CVxLiteVariantW::operator=(const CVxLiteVariantW& other) {
  // The copy is built before anything here changes, so std::bad_alloc leaves this writer as it
  // was. After the swaps the copy's destructor frees the old storage.
  if (this != &other) {
    CVxLiteVariantW copy(other);
    std::swap(m_pBuffer, copy.m_pBuffer);
    std::swap(m_uiCapacity, copy.m_uiCapacity);
    std::swap(m_uiUsed, copy.m_uiUsed);
    std::swap(m_iOpenLevel, copy.m_iOpenLevel);
    std::swap(m_uiLevelCapacity, copy.m_uiLevelCapacity);
    std::swap(m_pLevels, copy.m_pLevels);
  }
  return *this;
}

CVxLiteVariantW::~CVxLiteVariantW() { FreeAll(); }

// Returns the writer to its freshly constructed state. The loop covers the whole level capacity,
// so it relies on unused entries holding null: the array is requested zero-filled and LevelEnd
// clears each entry it closes.
void CVxLiteVariantW::FreeAll() {
  CVxAlloc::FreeAndSetNull(m_pBuffer);
  if (m_pLevels)
    for (unsigned i = 0; i < m_uiLevelCapacity; ++i) CVxAlloc::Free(m_pLevels[i].pItemOffsets);
  CVxAlloc::FreeAndSetNull(m_pLevels);
  m_uiCapacity = m_uiUsed = 0;
  m_iOpenLevel = -1;
  m_uiLevelCapacity = 0;
}

// Deep copy; memory exhausted is the standard's std::bad_alloc, as for any
// copy that cannot be made.
void CVxLiteVariantW::CopyFrom(const CVxLiteVariantW& other) {
  if (other.m_pBuffer) {
    m_pBuffer = allocArray<unsigned char>(other.m_uiCapacity, 0);
    if (!m_pBuffer) throw std::bad_alloc();
    std::memcpy(m_pBuffer, other.m_pBuffer, other.m_uiUsed);
    m_uiCapacity = other.m_uiCapacity;
    m_uiUsed = other.m_uiUsed;
  }
  if (other.m_pLevels) {
    m_pLevels = allocArray<SVxLevelEntry>(other.m_uiLevelCapacity, CVxAlloc::kZeroFill);
    if (!m_pLevels) {
      // CopyFrom runs inside the copy constructor, and no destructor runs for an object whose
      // constructor throws, so what was already allocated must be freed here.
      FreeAll();
      throw std::bad_alloc();
    }
    m_uiLevelCapacity = other.m_uiLevelCapacity;
    for (int i = 0; i <= other.m_iOpenLevel; ++i) {
      const SVxLevelEntry& from = other.m_pLevels[i];
      SVxLevelEntry& to = m_pLevels[i];
      // This also copies the source's offsets pointer. The next line must replace it before
      // FreeAll can run, or the source's array would be freed.
      to = from;
      to.pItemOffsets = allocArray<unsigned __int64>(from.uiOffsetsCapacity, CVxAlloc::kZeroFill);
      if (!to.pItemOffsets) {
        FreeAll();
        throw std::bad_alloc();
      }
      std::memcpy(to.pItemOffsets, from.pItemOffsets, from.uiItemCount * sizeof(unsigned __int64));
    }
  }
  m_iOpenLevel = other.m_iOpenLevel;
}

// --- growth -------------------------------------------------------------------

int CVxLiteVariantW::Reserve(std::size_t bytes) {
  // Compared by subtraction, so that the sum on the next line cannot wrap.
  if (bytes > std::numeric_limits<std::size_t>::max() - m_uiUsed) return VX_E_OUTOFMEMORY;
  const std::size_t need = m_uiUsed + bytes;
  if (need <= m_uiCapacity) return VX_OK;
  // Doubles until the need fits: with 4096 bytes allocated, 4090 used and 10 more wanted, the need
  // is 4100 and the capacity becomes 8192. When doubling would overflow, exactly the need is
  // taken.
  std::size_t capacity = m_uiCapacity ? m_uiCapacity : kFirstCapacity;
  while (capacity < need) {
    if (capacity > std::numeric_limits<std::size_t>::max() / 2) {
      capacity = need;
      break;
    }
    capacity *= 2;
  }
  // Growth may move the buffer, so pointers into it must be taken after Reserve, not before.
  void* grown = CVxAlloc::ReAlloc(m_pBuffer, capacity, CVxAlloc::kZeroFill, kAlignment);
  if (!grown) return VX_E_OUTOFMEMORY;
  m_pBuffer = static_cast<unsigned char*>(grown);
  m_uiCapacity = capacity;
  return VX_OK;
}

// Makes room for one more offset in the innermost open level, 32 entries at a time. Outside any
// level there is no table, so nothing is needed.
int CVxLiteVariantW::ReserveItem() {
  if (m_iOpenLevel < 0) return VX_OK;
  SVxLevelEntry& level = m_pLevels[m_iOpenLevel];
  if (level.uiItemCount == std::numeric_limits<unsigned>::max()) return VX_E_NOTFOUND;  // the u32 count is full
  if (level.uiItemCount < level.uiOffsetsCapacity) return VX_OK;
  const unsigned capacity = level.uiOffsetsCapacity > std::numeric_limits<unsigned>::max() - kOffsetsStep
                                ? std::numeric_limits<unsigned>::max()
                                : level.uiOffsetsCapacity + kOffsetsStep;
  void* grown = CVxAlloc::ReAlloc(level.pItemOffsets, std::size_t(capacity) * sizeof(unsigned __int64),
                                  CVxAlloc::kZeroFill, kAlignment);
  if (!grown) return VX_E_OUTOFMEMORY;
  level.pItemOffsets = static_cast<unsigned __int64*>(grown);
  level.uiOffsetsCapacity = capacity;
  return VX_OK;
}

// Needs a successful ReserveItem before it, and must run before m_uiUsed moves past the record.
// Offsets count from the level's own first byte: a level starting at 100 with 150 bytes used
// registers 50.
void CVxLiteVariantW::RegisterItem() {
  if (m_iOpenLevel < 0) return;
  SVxLevelEntry& level = m_pLevels[m_iOpenLevel];
  level.pItemOffsets[level.uiItemCount++] = m_uiUsed - level.uiLevelStart;
}

// --- records --------------------------------------------------------------------

int CVxLiteVariantW::Write(unsigned char type, const vxwchar* name, const void* value, std::size_t size) {
  const unsigned units = qdr_internal::lite::storedNameUnits(name);
  // Type byte, unit count byte, then two bytes per unit: the name "ab" is stored with its NUL as 3
  // units, so the head takes 8 bytes.
  const std::size_t head = 2 + 2 * std::size_t(units);
  // Only byte arrays carry an explicit 8-byte length; other values are sized by their type or, for
  // text, end at their NUL.
  const std::size_t countField = type == qdr_internal::lite::kTypeByteArray ? 8 : 0;
  if (size > std::numeric_limits<std::size_t>::max() - head - countField) return VX_E_OUTOFMEMORY;
  const std::size_t total = head + countField + size;
  // Everything that can fail comes before the item is registered.
  int rc = ReserveItem();
  if (rc == VX_OK) rc = Reserve(total);
  if (rc != VX_OK) return rc;
  RegisterItem();
  unsigned char* out = m_pBuffer + m_uiUsed;
  out[0] = type;
  out[1] = static_cast<unsigned char>(units);
  // The stored units are the name's first units; for a name shorter than 255
  // the last one copied is its own NUL.
  if (units) std::memcpy(out + 2, name, 2 * std::size_t(units));
  if (countField) qdr_internal::lite::storeU64(out + head, size);
  // An empty value may come with a null pointer, which memcpy must not be given.
  if (size) std::memcpy(out + head + countField, value, size);
  m_uiUsed += total;
  return VX_OK;
}

int CVxLiteVariantW::Set(bool value, const vxwchar* name) {
  const unsigned char byte = value ? 1 : 0;
  return Write(qdr_internal::lite::kTypeBool, name, &byte, 1);
}
int CVxLiteVariantW::Set(int value, const vxwchar* name) {
  return Write(qdr_internal::lite::kTypeInt32, name, &value, 4);
}
int CVxLiteVariantW::Set(unsigned value, const vxwchar* name) {
  return Write(qdr_internal::lite::kTypeUInt32, name, &value, 4);
}
int CVxLiteVariantW::Set(__int64 value, const vxwchar* name) {
  return Write(qdr_internal::lite::kTypeInt64, name, &value, 8);
}
int CVxLiteVariantW::Set(unsigned __int64 value, const vxwchar* name) {
  return Write(qdr_internal::lite::kTypeUInt64, name, &value, 8);
}
int CVxLiteVariantW::Set(double value, const vxwchar* name) {
  return Write(qdr_internal::lite::kTypeDouble, name, &value, 8);
}
// Stores the pointer value itself, not what it points to, so the payload size follows the
// platform's pointer size.
int CVxLiteVariantW::Set(void* value, const vxwchar* name) {
  return Write(qdr_internal::lite::kTypeVoidPtr, name, &value, sizeof value);
}

// The size is in bytes and includes the NUL: "abc" takes 8.
int CVxLiteVariantW::Set(const vxwchar* text, const vxwchar* name) {
  if (!text) return VX_E_NOTFOUND;
  return Write(qdr_internal::lite::kTypeString, name, text, 2 * (std::char_traits<char16_t>::length(text) + 1));
}

int CVxLiteVariantW::Set(const CVxByteArray& bytes, const vxwchar* name) {
  const void* data = bytes.GetData();
  return Write(qdr_internal::lite::kTypeByteArray, name, data, data ? bytes.GetSize() : 0);
}

// Null data is accepted only with size 0, which writes an empty byte array.
int CVxLiteVariantW::Set(const void* data, const std::size_t& size, const vxwchar* name) {
  if (!data && size) return VX_E_NOTFOUND;
  return Write(qdr_internal::lite::kTypeByteArray, name, data, size);
}

// The text becomes a byte array record of UTF-8 without a terminator, not a string record.
int CVxLiteVariantW::Set(const QString& text, const vxwchar* name) {
  const QByteArray utf8 = text.toUtf8();
  return Write(qdr_internal::lite::kTypeByteArray, name, utf8.constData(), std::size_t(utf8.size()));
}

// --- levels -----------------------------------------------------------------------

int CVxLiteVariantW::LevelBegin(const vxwchar* name) {
  // Outside any level, a level may only start an empty buffer, so a second top-level one is
  // refused.
  if (m_iOpenLevel < 0 && m_uiUsed != 0) return VX_E_NOTFOUND;
  if (m_iOpenLevel + 1 >= kMaxTreeDepth) return VX_E_NOTFOUND;
  const unsigned units = qdr_internal::lite::storedNameUnits(name);
  const std::size_t head = 2 + 2 * std::size_t(units) + qdr_internal::lite::kLevelFieldsSize;
  int rc = ReserveItem();
  if (rc == VX_OK) rc = Reserve(head);
  if (rc != VX_OK) return rc;
  const unsigned next = unsigned(m_iOpenLevel + 1);
  if (next >= m_uiLevelCapacity) {
    const unsigned capacity = m_uiLevelCapacity + kLevelStep;
    void* grown =
        CVxAlloc::ReAlloc(m_pLevels, std::size_t(capacity) * sizeof(SVxLevelEntry), CVxAlloc::kZeroFill, kAlignment);
    if (!grown) return VX_E_OUTOFMEMORY;
    m_pLevels = static_cast<SVxLevelEntry*>(grown);
    m_uiLevelCapacity = capacity;
  }
  // The last step that can fail, so no later return can leak this array.
  auto* offsets = allocArray<unsigned __int64>(kOffsetsStep, CVxAlloc::kZeroFill);
  if (!offsets) return VX_E_OUTOFMEMORY;
  // m_iOpenLevel still names the parent here, so the new level is registered as the parent's item.
  // The entry below then starts at this same position, the level's type byte.
  RegisterItem();
  m_pLevels[next] = {offsets, m_uiUsed, 0, kOffsetsStep};
  m_iOpenLevel = int(next);
  unsigned char* out = m_pBuffer + m_uiUsed;
  out[0] = qdr_internal::lite::kTypeLevel;
  out[1] = static_cast<unsigned char>(units);
  if (units) std::memcpy(out + 2, name, 2 * std::size_t(units));
  std::memset(out + head - qdr_internal::lite::kLevelFieldsSize, 0,
              qdr_internal::lite::kLevelFieldsSize);  // LevelEnd fills them
  m_uiUsed += head;
  return VX_OK;
}

// Takes pointers to whole records: byte 1 is the name's unit count and the units start at byte 2.
int CVxLiteVariantW::CompareItems(const void* a, const void* b) {
  const auto* ra = static_cast<const unsigned char*>(a);
  const auto* rb = static_cast<const unsigned char*>(b);
  return qdr_internal::lite::compareStoredNames(ra + 2, ra[1], rb + 2, rb[1]);
}

int CVxLiteVariantW::LevelEnd() {
  if (m_iOpenLevel < 0) return VX_E_NOTFOUND;
  SVxLevelEntry& level = m_pLevels[m_iOpenLevel];
  const std::size_t tableBytes = std::size_t(level.uiItemCount) * 8;
  // Reserved before anything is written or sorted, so on failure the level stays open and
  // unchanged. The record pointer is taken afterwards because the buffer may have moved.
  const int rc = Reserve(tableBytes);
  if (rc != VX_OK) return rc;
  const std::size_t start = level.uiLevelStart;
  unsigned char* record = m_pBuffer + start;
  const std::size_t fields = 2 + 2 * std::size_t(record[1]);
  qdr_internal::lite::storeU32(record + fields, level.uiItemCount);
  // The distance from the level's start to its table. With a level at 0, 60 bytes used and 3
  // items, 60 is stored, the table fills bytes 60 to 83 and m_uiUsed becomes 84.
  qdr_internal::lite::storeU64(record + fields + 4, m_uiUsed - start);
  // Only the offsets are sorted; the records stay in the order written. Items with equal names are
  // all kept, in no fixed order among themselves.
  std::sort(level.pItemOffsets, level.pItemOffsets + level.uiItemCount,
            [record](unsigned __int64 x, unsigned __int64 y) { return CompareItems(record + x, record + y) < 0; });
  if (tableBytes) std::memcpy(m_pBuffer + m_uiUsed, level.pItemOffsets, tableBytes);  // little-endian host
  m_uiUsed += tableBytes;
  CVxAlloc::Free(level.pItemOffsets);
  // Clears the freed pointer, which FreeAll would otherwise free again.
  level = {};
  if (--m_iOpenLevel < 0) {
    CVxAlloc::FreeAndSetNull(m_pLevels);
    m_uiLevelCapacity = 0;
  }
  return VX_OK;
}

// --- copying and handing over -------------------------------------------------------

int CVxLiteVariantW::AppendBytes(const unsigned char* record, std::size_t length) {
  int rc = ReserveItem();
  if (rc == VX_OK) rc = Reserve(length);
  if (rc != VX_OK) return rc;
  RegisterItem();
  // A whole level can be copied byte for byte because its table holds offsets from its own start,
  // not from the buffer's.
  std::memcpy(m_pBuffer + m_uiUsed, record, length);
  m_uiUsed += length;
  return VX_OK;
}

int CVxLiteVariantW::Append(const CVxLiteVariantR& reader) {
  qdr_internal::lite::LiteRecord record;
  // The reader's cursor is not moved; callers that walk on must step past the record themselves.
  if (!reader.PeekRecordAtCursor(record)) return VX_E_NOTFOUND;
  if (record.type != qdr_internal::lite::kTypeLevelAbs)
    return AppendBytes(reader.m_pData + record.position, record.length);
  // An old-form level is copied from a converted scratch copy of the whole
  // buffer; the reader's own bytes stay as they are.
  const std::size_t size = reader.m_uiSize;
  auto* scratch = allocArray<unsigned char>(size, 0);
  if (!scratch) return VX_E_OUTOFMEMORY;
  std::memcpy(scratch, reader.m_pData, size);
  int rc = VX_E_NOTFOUND;
  // Conversion keeps positions, so the record is read again at the same place to get its new type
  // and length.
  if (qdr_internal::lite::convertOldLevels(scratch, size) &&
      qdr_internal::lite::readRecordAt(scratch, reader.WalkLimit(), record.position, record) &&
      record.type == qdr_internal::lite::kTypeLevel)
    rc = AppendBytes(scratch + record.position, record.length);
  CVxAlloc::Free(scratch);
  return rc;
}

void* CVxLiteVariantW::Finalize(CVxLiteVariantR& reader, int compress) {
  // Each successful LevelEnd lowers m_iOpenLevel, so the loop ends. A failure returns null with
  // the data still in the writer.
  while (m_iOpenLevel >= 0)
    if (LevelEnd() != VX_OK) return nullptr;
  if (compress == 1) {
    unsigned char* block = nullptr;
    std::size_t size = 0;
    std::size_t allocated = 0;
    if (qdr_internal::lite::compressToBlock(m_pBuffer, m_uiUsed, block, size, allocated) != VX_OK) return nullptr;
    // The reader gets the compressed block, and FreeAll below releases the raw buffer.
    reader.SetPointer(block, size, allocated);
  } else {
    reader.SetPointer(m_pBuffer, m_uiUsed, m_uiCapacity);
    m_pBuffer = nullptr;  // the reader's now
  }
  FreeAll();
  return reader.GetData(0);
}
