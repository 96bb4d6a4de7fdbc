// CVxLiteVariantR.cpp - walking, lookups and getters of the lite reader. Every
// record is read through qdr_internal::lite::readRecordAt, bounded by the current walk.
#include "qdr_system/variantinfo/CVxLiteVariantR.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "variantinfo/LiteFormat.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

using qdr_internal::lite::LiteRecord;
using qdr_internal::lite::loadU64;

namespace {

constexpr std::size_t kAlignment = 16;
constexpr unsigned kStackStep = 8;

// One bit per record type, so a lookup can accept several types with one test; bit(9) is 0x200.
// The shift needs a type below 32.
constexpr unsigned bit(unsigned type) { return 1u << type; }
constexpr unsigned kInt32Types = bit(qdr_internal::lite::kTypeInt32) | bit(qdr_internal::lite::kTypeUInt32);
constexpr unsigned kInt64Types = bit(qdr_internal::lite::kTypeInt64) | bit(qdr_internal::lite::kTypeUInt64);

// Copied bytewise, because a value need not be aligned for T. The type is not checked here: the
// caller must have matched it, so that the record really holds sizeof(T) bytes.
template <class T>
T loadValue(const unsigned char* data, const LiteRecord& record) {
  T value;
  std::memcpy(&value, data + record.valueOffset, sizeof value);
  return value;
}

// Units of a text record without its NUL.
std::size_t textUnits(const LiteRecord& record) { return record.valueSize / 2 - 1; }

void assignUnits(CVxStringW& out, const unsigned char* units, std::size_t count) {
  std::u16string text(count, u'\0');
  if (count) std::memcpy(text.data(), units, 2 * count);
  out = std::move(text);
}

// wcsncpy's rules over `length` units: the text's units (bytewise, the source
// may be unaligned), then NULs up to `length`.
void copyBounded(vxwchar* buffer, int length, const void* source, std::size_t units) {
  if (length <= 0) return;
  const std::size_t room = std::size_t(length);
  // With length 4, the text ab gives a, b, NUL, NUL, while abcdef gives abcd and no NUL.
  const std::size_t copied = std::min(units, room);
  if (copied) std::memmove(buffer, source, 2 * copied);
  std::fill(buffer + copied, buffer + room, u'\0');
}

std::size_t boundedLength(const vxwchar* text, int limit) {
  std::size_t n = 0;
  if (text)
    while (n < std::size_t(std::max(limit, 0)) && text[n]) ++n;
  return n;
}

}  // namespace

// --- construction and the buffer ---------------------------------------------

CVxLiteVariantR::CVxLiteVariantR() : CVxByteArray() {}

CVxLiteVariantR::CVxLiteVariantR(const CVxLiteVariantR& other) : CVxByteArray(other) { CopyStackFrom(other); }

CVxLiteVariantR& CVxLiteVariantR::operator=(const CVxLiteVariantR& other) {
  // CopyStackFrom closes this object's levels first, so a self-assignment would lose the open
  // levels.
  if (this == &other) return *this;
  CVxByteArray::operator=(other);
  CopyStackFrom(other);
  return *this;
}

CVxLiteVariantR::~CVxLiteVariantR() { CVxAlloc::Free(m_pLevelStack); }

bool CVxLiteVariantR::CopyStackFrom(const CVxLiteVariantR& other) {
  CloseAllLevels();
  if (other.m_iOpenLevel < 0 || !other.m_pLevelStack) return true;
  auto* stack = static_cast<SVxOpenLevel*>(
      CVxAlloc::Alloc(CVxAlloc::kZeroFill, other.m_uiStackCapacity * sizeof(SVxOpenLevel), kAlignment));
  if (!stack) return false;  // the copy then has no level open
  // Levels 0 to m_iOpenLevel are in use, hence the + 1. They hold byte offsets, not addresses, so
  // they fit the copied buffer without change.
  std::memcpy(stack, other.m_pLevelStack, std::size_t(other.m_iOpenLevel + 1) * sizeof(SVxOpenLevel));
  m_pLevelStack = stack;
  m_uiStackCapacity = other.m_uiStackCapacity;
  m_iOpenLevel = other.m_iOpenLevel;
  return true;
}

void CVxLiteVariantR::CloseAllLevels() {
  CVxAlloc::FreeAndSetNull(m_pLevelStack);
  m_uiStackCapacity = 0;
  m_iOpenLevel = -1;
}

// Takes over the block without copying it. The old buffer is freed unless it is the same block, so
// a new size can be set for the present one. A null block gives size 0.
void CVxLiteVariantR::TakeBlock(unsigned char* data, std::size_t size, std::size_t allocated) {
  if (data != m_pData) FreeData();
  m_pData = data;
  m_uiSize = data ? size : 0;
  m_uiAllocated = data ? std::max(size, allocated) : 0;
  m_uiCurrentOffset = 0;
}

// The reader takes over data. The open levels are closed because their offsets belong to the old
// bytes.
int CVxLiteVariantR::SetPointer(void* data, std::size_t size, std::size_t allocated) {
  TakeBlock(static_cast<unsigned char*>(data), size, allocated);
  CloseAllLevels();
  return VX_OK;
}

// Lets go of the buffer without freeing it, so the block must have another owner by now; Clear is
// the one that frees.
int CVxLiteVariantR::ClearPointer() {
  m_pData = nullptr;
  m_uiSize = m_uiAllocated = m_uiCurrentOffset = 0;
  CloseAllLevels();
  return VX_OK;
}

int CVxLiteVariantR::Clear() {
  FreeData();
  CloseAllLevels();
  return VX_OK;
}

int CVxLiteVariantR::Reset() {
  CloseAllLevels();
  m_uiCurrentOffset = 0;
  return VX_OK;
}

// Acts only when the buffer's first byte is an old-form level. It answers VX_OK on every path,
// even when nothing was converted, so callers read the record again to learn the result.
int CVxLiteVariantR::ConvertLV31toLV32() {
  if (!m_pData || m_uiSize == 0 || m_pData[0] != qdr_internal::lite::kTypeLevelAbs) return VX_OK;
  // Converted in a scratch copy, so a failed check leaves the buffer as it was.
  auto* scratch = static_cast<unsigned char*>(CVxAlloc::Alloc(0, m_uiSize, kAlignment));
  if (!scratch) return VX_OK;
  std::memcpy(scratch, m_pData, m_uiSize);
  if (qdr_internal::lite::convertOldLevels(scratch, m_uiSize)) std::memcpy(m_pData, scratch, m_uiSize);
  CVxAlloc::Free(scratch);
  return VX_OK;
}

int CVxLiteVariantR::Decompress() {
  if (!qdr_internal::lite::isCompressedForm(m_pData, m_uiSize)) return VX_OK;
  unsigned char* raw = nullptr;
  const std::uint64_t rawLength = loadU64(m_pData + 4);
  const int rc = qdr_internal::lite::inflateToBlock(m_pData + qdr_internal::lite::kCompressedHeadSize,
                                                    m_uiSize - qdr_internal::lite::kCompressedHeadSize, rawLength, raw);
  if (rc == VX_E_OUTOFMEMORY) return VX_OK;  // stays compressed; a later access tries again
  if (rc != VX_OK) {
    FreeData();  // a bad stream: no records
    return rc;
  }
  // Frees the compressed block, which had to stay until the inflation above was done, and puts the
  // cursor at 0.
  TakeBlock(raw, std::size_t(rawLength), std::size_t(rawLength));
  return VX_OK;
}

// --- the walk -----------------------------------------------------------------

std::size_t CVxLiteVariantR::WalkLimit() const {
  if (m_iOpenLevel < 0) return m_uiSize;
  // The items of an open level end where its offset table begins, so a walk must not run into the
  // table. The min keeps the limit inside the buffer.
  return std::min(m_pLevelStack[m_iOpenLevel].tableStart, m_uiSize);
}

bool CVxLiteVariantR::IsWalkEnd() const {
  const std::size_t cursor = m_uiCurrentOffset;
  if (m_iOpenLevel >= 0) return cursor >= WalkLimit();
  // At the top level a rest too short for the smallest record also counts as the end. Testing the
  // cursor first keeps m_uiSize - cursor from wrapping.
  return cursor >= m_uiSize || m_uiSize - cursor < qdr_internal::lite::kTopLevelMinRecord;
}

bool CVxLiteVariantR::PeekRecordAtCursor(LiteRecord& record) const {
  return !IsWalkEnd() && qdr_internal::lite::readRecordAt(m_pData, WalkLimit(), m_uiCurrentOffset, record);
}

// Inflates on first use: L is the first letter of LV0Z, so one byte decides whether to call
// Decompress, which then tests the whole form itself. Its result is not needed, because after a
// bad stream the buffer is empty and the peek fails.
bool CVxLiteVariantR::RecordAtCursor(LiteRecord& record, bool inflate) {
  if (inflate && m_uiCurrentOffset < m_uiSize && m_pData[m_uiCurrentOffset] == 'L') Decompress();
  return PeekRecordAtCursor(record);
}

void CVxLiteVariantR::MovePast(const LiteRecord& record) { m_uiCurrentOffset = record.position + record.length; }

int CVxLiteVariantR::FirstValue() {
  m_uiCurrentOffset = m_iOpenLevel >= 0 ? m_pLevelStack[m_iOpenLevel].itemsStart : 0;
  return VX_OK;
}

bool CVxLiteVariantR::IsNextValue() {
  LiteRecord record;
  return RecordAtCursor(record, true);
}

int CVxLiteVariantR::NextValue() {
  LiteRecord record;
  if (!RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  if (record.type == qdr_internal::lite::kTypeLevelAbs) {
    // The old form's length is known from its own fields; convert for later use.
    ConvertLV31toLV32();
    // Read again, since the conversion may have rewritten the bytes the record was parsed from. If
    // nothing was converted, the old record is stepped over all the same.
    if (!RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  }
  MovePast(record);
  return VX_OK;
}

int CVxLiteVariantR::CurrentLevelBegin(unsigned* count) {
  if (!m_pData || m_uiCurrentOffset >= m_uiSize) return VX_E_NOTFOUND;
  LiteRecord record;
  if (!RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  if (record.type == qdr_internal::lite::kTypeLevelAbs) {
    ConvertLV31toLV32();
    if (!RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  }
  // An old-form level that could not be converted still has its old type here and is refused.
  if (record.type != qdr_internal::lite::kTypeLevel) return VX_E_NOTFOUND;
  const int next = m_iOpenLevel + 1;
  if (next >= kMaxTreeDepth) return VX_E_NOTFOUND;
  // Index 8 is the first that does not fit a stack of 8, which then grows to 16. The new pointer
  // is stored only after the test for null, so a failed call does not lose the old one.
  if (unsigned(next) >= m_uiStackCapacity) {
    const unsigned capacity = m_uiStackCapacity + kStackStep;
    void* grown = CVxAlloc::ReAlloc(m_pLevelStack, capacity * sizeof(SVxOpenLevel), CVxAlloc::kZeroFill, kAlignment);
    if (!grown) return VX_E_OUTOFMEMORY;
    m_pLevelStack = static_cast<SVxOpenLevel*>(grown);
    m_uiStackCapacity = capacity;
  }
  // tableOffset counts from the start of the level record and is made absolute here: a level at
  // 100 with tableOffset 60 has its table at 160.
  m_pLevelStack[next] = {record.position, record.valueOffset, record.position + record.tableOffset, record.itemCount};
  m_iOpenLevel = next;
  m_uiCurrentOffset = record.valueOffset;
  if (count) *count = record.itemCount;
  return VX_OK;
}

int CVxLiteVariantR::LevelBegin(const vxwchar* name, unsigned* count) {
  LiteRecord record;
  if (!FindRecord(name, record)) return VX_E_NOTFOUND;
  // CurrentLevelBegin opens what is at the cursor, and the search does not put the cursor on its
  // hit, so that is done in between.
  m_uiCurrentOffset = record.position;
  return CurrentLevelBegin(count);
}

int CVxLiteVariantR::LevelEnd() {
  if (m_iOpenLevel < 0) return VX_OK;
  // The cursor returns to the level record itself, not behind it, so a walk must call NextValue
  // after LevelEnd to reach the next record.
  m_uiCurrentOffset = m_pLevelStack[m_iOpenLevel].position;
  if (--m_iOpenLevel < 0) CloseAllLevels();
  return VX_OK;
}

// Not a pure query: a name that begins with a backslash resets the reader and opens levels on the
// way, as FindRecord does.
bool CVxLiteVariantR::IsValueSet(const vxwchar* name) {
  LiteRecord record;
  return FindRecord(name, record);
}

// --- lookups ------------------------------------------------------------------

bool CVxLiteVariantR::FindInLevel(const vxwchar* name, std::size_t length, LiteRecord& record) {
  // Records read in the order written are found at the cursor at once.
  if (RecordAtCursor(record, true) && qdr_internal::lite::compareRecordName(record, name, length) == 0) return true;
  // The top level has no offset table to search, so there only the record at the cursor can match.
  if (m_iOpenLevel < 0) return false;
  const SVxOpenLevel& level = m_pLevelStack[m_iOpenLevel];
  // The table needs 8 bytes per item and must lie wholly inside the buffer. Its start is compared
  // before it is subtracted, so the difference cannot wrap.
  if (level.count == 0 || level.tableStart > m_uiSize || std::size_t(level.count) * 8 > m_uiSize - level.tableStart)
    return false;
  const std::size_t limit = level.tableStart;
  // Entries count from the level record. For a level at 100 with items from 120 and a table at
  // 400, valid entries run from 20 to 299; another value ends the search as not found.
  const std::size_t first = level.itemsStart - level.position;  // smallest valid entry
  const std::size_t end = level.tableStart - level.position;    // entries lie below
  std::size_t low = 0;
  std::size_t high = level.count;
  while (low < high) {
    // The binary search needs the table sorted in the order of compareRecordName. It takes the
    // lower of two middle entries: with low 0 and high 4 it probes 1. Either bound then moves, so
    // the loop ends.
    const std::size_t middle = low + (high - low - 1) / 2;
    const std::uint64_t entry = loadU64(m_pData + level.tableStart + 8 * middle);
    if (entry < first || entry >= end) return false;
    if (!qdr_internal::lite::readRecordAt(m_pData, limit, level.position + std::size_t(entry), record)) return false;
    const int rank = qdr_internal::lite::compareRecordName(record, name, length);
    if (rank == 0) return true;
    if (rank < 0)
      low = middle + 1;
    else
      high = middle;
  }
  // record may hold the last probed record now, so it counts only when the result is true.
  return false;
}

// A name without a leading backslash is looked up in the current level. \a\b\c starts from the
// top: it opens a, then b, and looks for c in b. Levels opened on the way stay open, also when a
// later component fails. As the top level is searched at the cursor only, a must be the buffer's
// first record.
bool CVxLiteVariantR::FindRecord(const vxwchar* name, LiteRecord& record) {
  if (!name) return false;
  if (name[0] != u'\\') return FindInLevel(name, std::char_traits<char16_t>::length(name), record);
  Reset();
  const vxwchar* rest = name + 1;
  // Every component but the last opens a level; a backslash right after a
  // separator makes the rest (with it) the last component.
  while (rest[0] != u'\\') {
    // In \a\\b the rest after a begins with a backslash, so the loop ends there and \b is the name
    // looked up inside a.
    const vxwchar* separator = rest;
    while (*separator && *separator != u'\\') ++separator;
    if (!*separator) break;
    if (!FindInLevel(rest, std::size_t(separator - rest), record)) return false;
    m_uiCurrentOffset = record.position;
    if (CurrentLevelBegin(nullptr) != VX_OK) return false;
    rest = separator + 1;
  }
  return FindInLevel(rest, std::char_traits<char16_t>::length(rest), record);
}

int CVxLiteVariantR::Find(const vxwchar* name, std::size_t& position) {
  LiteRecord record;
  if (!FindRecord(name, record)) return VX_E_NOTFOUND;
  position = record.position;
  return VX_OK;
}

bool CVxLiteVariantR::LocateTyped(const vxwchar* name, LiteRecord& record, unsigned typeMask) {
  if (!FindRecord(name, record)) return false;
  // Set before the type test: a record of the wrong type makes the getter fail or return its
  // default, but the cursor stays on it, where GetCurrentType can tell what it is.
  m_uiCurrentOffset = record.position;
  return (typeMask & bit(record.type)) != 0;
}

// --- the record at the cursor ---------------------------------------------------

EVxLiteVariantType CVxLiteVariantR::GetCurrentType() {
  LiteRecord record;
  return RecordAtCursor(record, true) ? EVxLiteVariantType(record.type) : vxLV_END;
}

CVxStringW CVxLiteVariantR::GetCurrentName() {
  CVxStringW name;
  LiteRecord record;
  if (RecordAtCursor(record, true)) assignUnits(name, record.name, record.nameLength());
  return name;
}

int CVxLiteVariantR::GetCurrentName(vxwchar* buffer, unsigned max) {
  LiteRecord record;
  if (!buffer || max == 0 || !RecordAtCursor(record, true)) return VX_E_NOTFOUND;
  const unsigned copied = std::min(record.nameUnits, max);
  std::memcpy(buffer, record.name, 2 * std::size_t(copied));
  buffer[copied] = u'\0';
  return VX_OK;
}

// The GetCurrentValue forms do not step past the record; NextValue does that. For a bool, a byte
// other than 0 is true.
bool CVxLiteVariantR::GetCurrentValue(bool defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeBool ? m_pData[r.valueOffset] != 0
                                                                            : defaultValue;
}

// Signed and unsigned records are both taken and their 32 bits kept: a stored 4294967295 reads as
// -1.
int CVxLiteVariantR::GetCurrentValue(int defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && (kInt32Types & bit(r.type)) ? loadValue<int>(m_pData, r) : defaultValue;
}

unsigned CVxLiteVariantR::GetCurrentValue(unsigned defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && (kInt32Types & bit(r.type)) ? loadValue<unsigned>(m_pData, r) : defaultValue;
}

// Stricter than the named Get: an unsigned 64-bit record gives the default here, while GetTyped
// takes both kinds.
__int64 CVxLiteVariantR::GetCurrentValue(__int64 defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeInt64 ? loadValue<__int64>(m_pData, r)
                                                                             : defaultValue;
}

unsigned __int64 CVxLiteVariantR::GetCurrentValue(unsigned __int64 defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeUInt64 ? loadValue<unsigned __int64>(m_pData, r)
                                                                              : defaultValue;
}

double CVxLiteVariantR::GetCurrentValue(double defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeDouble ? loadValue<double>(m_pData, r)
                                                                              : defaultValue;
}

void* CVxLiteVariantR::GetCurrentValue(void* defaultValue) {
  LiteRecord r;
  return RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeVoidPtr ? loadValue<void*>(m_pData, r)
                                                                               : defaultValue;
}

const vxwchar* CVxLiteVariantR::GetCurrentValue(const vxwchar* defaultValue) {
  LiteRecord r;
  if (!RecordAtCursor(r, true) || r.type != qdr_internal::lite::kTypeString) return defaultValue;
  // Points into the reader's buffer, so it is valid only until that buffer is freed or replaced.
  // GetCurrentValueCVxStringW gives a copy.
  return reinterpret_cast<const vxwchar*>(m_pData + r.valueOffset);
}

CVxStringW& CVxLiteVariantR::GetCurrentValueCVxStringW(CVxStringW& out, const vxwchar* defaultValue) {
  LiteRecord r;
  if (RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeString)
    assignUnits(out, m_pData + r.valueOffset, textUnits(r));
  else
    out = defaultValue;
  return out;
}

// A missing or mistyped record copies defaultValue by the same rules; a null default fills the
// buffer with NULs. A length of 0 or less writes nothing.
int CVxLiteVariantR::GetCurrentValueIntoBuffer(vxwchar* buffer, int length, const vxwchar* defaultValue) {
  if (!buffer) return VX_E_BADARG;
  LiteRecord r;
  if (RecordAtCursor(r, true) && r.type == qdr_internal::lite::kTypeString)
    copyBounded(buffer, length, m_pData + r.valueOffset, textUnits(r));
  else
    copyBounded(buffer, length, defaultValue, boundedLength(defaultValue, length));
  return VX_OK;
}

namespace {

// The bytes of a type-9 record into an array; the reader itself as the target
// is served from a copy.
int copyBlockInto(CVxByteArray& target, const CVxByteArray& reader, const unsigned char* bytes, std::size_t count) {
  if (count == 0) {
    target.FreeData();
    return VX_OK;
  }
  // SetData would replace the very buffer that bytes points into. A copy whose size differs from
  // count means that its allocation failed. On success the reader itself holds just these bytes.
  if (&target == &reader) {
    CVxByteArray copy(bytes, count);
    if (copy.GetSize() != count) return VX_E_OUTOFMEMORY;
    return target.SetData(copy.GetData(), count, CVxByteArray::vxBA_OpWrite, CVxByteArray::vxBA_AllocExact);
  }
  return target.SetData(bytes, count, CVxByteArray::vxBA_OpWrite, CVxByteArray::vxBA_AllocExact);
}

// min(count, size) bytes into a caller's buffer.
int copyBytesOut(void* buffer, std::size_t size, const unsigned char* bytes, std::size_t count) {
  // A null buffer is accepted with size 0. A short buffer gets the first size bytes and VX_OK; the
  // caller is not told the full count.
  if (!buffer && size) return VX_E_BADARG;
  const std::size_t copied = std::min(count, size);
  if (copied) std::memmove(buffer, bytes, copied);
  return VX_OK;
}

QString utf8Text(const unsigned char* bytes, std::size_t count) {
  return count ? QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(count)) : QString();
}

}  // namespace

// Passes false, so nothing is inflated here: a buffer still in compressed form gives VX_E_NOTFOUND
// until a call such as IsNextValue has inflated it. The QString and raw buffer forms below do the
// same.
int CVxLiteVariantR::GetCurrentValue(CVxByteArray& bytes) {
  LiteRecord r;
  if (!RecordAtCursor(r, false) || r.type != qdr_internal::lite::kTypeByteArray) return VX_E_NOTFOUND;
  return copyBlockInto(bytes, *this, m_pData + r.valueOffset, r.valueSize);
}

int CVxLiteVariantR::GetCurrentValue(QString& text) {
  LiteRecord r;
  if (!RecordAtCursor(r, false) || r.type != qdr_internal::lite::kTypeByteArray) return VX_E_NOTFOUND;
  text = utf8Text(m_pData + r.valueOffset, r.valueSize);
  return VX_OK;
}

int CVxLiteVariantR::GetCurrentValue(void* buffer, std::size_t size) {
  LiteRecord r;
  if (!RecordAtCursor(r, false) || r.type != qdr_internal::lite::kTypeByteArray) return VX_E_NOTFOUND;
  return copyBytesOut(buffer, size, m_pData + r.valueOffset, r.valueSize);
}

// Inflates if needed and points into the reader's buffer. An empty block gives a pointer and count
// 0; null means no such record, and count is then unchanged.
const void* CVxLiteVariantR::GetCurrentValue(std::size_t* count) {
  LiteRecord r;
  if (!RecordAtCursor(r, true) || r.type != qdr_internal::lite::kTypeByteArray) return nullptr;
  if (count) *count = r.valueSize;
  return m_pData + r.valueOffset;
}

// --- lookups by name ----------------------------------------------------------

namespace {

// The record types each typed lookup reads.
template <class T>
constexpr unsigned kTypesOf = std::is_same_v<T, bool>     ? bit(qdr_internal::lite::kTypeBool)
                              : std::is_same_v<T, double> ? bit(qdr_internal::lite::kTypeDouble)
                              : std::is_same_v<T, void*>  ? bit(qdr_internal::lite::kTypeVoidPtr)
                              : sizeof(T) == 4            ? kInt32Types
                                                          : kInt64Types;

}  // namespace

// The named getters step past the record they read, so the next name in written order is met at
// the cursor without a search. The record holds offsets, so it can still be used after the cursor
// has moved.
template <class T>
T CVxLiteVariantR::GetTyped(const vxwchar* name, T defaultValue) {
  LiteRecord r;
  if (!LocateTyped(name, r, kTypesOf<T>)) return defaultValue;
  MovePast(r);
  if constexpr (std::is_same_v<T, bool>)
    return m_pData[r.valueOffset] != 0;
  else
    return loadValue<T>(m_pData, r);
}

bool CVxLiteVariantR::Get(const vxwchar* name, bool defaultValue) { return GetTyped(name, defaultValue); }
int CVxLiteVariantR::Get(const vxwchar* name, int defaultValue) { return GetTyped(name, defaultValue); }
unsigned CVxLiteVariantR::Get(const vxwchar* name, unsigned defaultValue) { return GetTyped(name, defaultValue); }
__int64 CVxLiteVariantR::Get(const vxwchar* name, __int64 defaultValue) { return GetTyped(name, defaultValue); }
unsigned __int64 CVxLiteVariantR::Get(const vxwchar* name, unsigned __int64 defaultValue) {
  return GetTyped(name, defaultValue);
}
double CVxLiteVariantR::Get(const vxwchar* name, double defaultValue) { return GetTyped(name, defaultValue); }
void* CVxLiteVariantR::Get(const vxwchar* name, void* defaultValue) { return GetTyped(name, defaultValue); }

const vxwchar* CVxLiteVariantR::Get(const vxwchar* name, const vxwchar* defaultValue) {
  LiteRecord r;
  if (!LocateTyped(name, r, bit(qdr_internal::lite::kTypeString))) return defaultValue;
  MovePast(r);
  return reinterpret_cast<const vxwchar*>(m_pData + r.valueOffset);
}

CVxStringW& CVxLiteVariantR::GetCVxStringW(CVxStringW& out, const vxwchar* name, const vxwchar* defaultValue) {
  LiteRecord r;
  if (!LocateTyped(name, r, bit(qdr_internal::lite::kTypeString))) {
    out = defaultValue;
    return out;
  }
  assignUnits(out, m_pData + r.valueOffset, textUnits(r));
  MovePast(r);
  return out;
}

// A caller may pass the buffer itself as defaultValue to keep what it holds: when the record is
// missing, nothing is written then, not even NULs.
int CVxLiteVariantR::GetStringIntoBuffer(vxwchar* buffer, int length, const vxwchar* name,
                                         const vxwchar* defaultValue) {
  if (!buffer) return VX_E_BADARG;
  LiteRecord r;
  if (LocateTyped(name, r, bit(qdr_internal::lite::kTypeString))) {
    copyBounded(buffer, length, m_pData + r.valueOffset, textUnits(r));
    MovePast(r);
  } else if (defaultValue != buffer) {
    copyBounded(buffer, length, defaultValue, boundedLength(defaultValue, length));
  }
  return VX_OK;
}

int CVxLiteVariantR::Get(const vxwchar* name, CVxByteArray& bytes) {
  LiteRecord r;
  if (!LocateTyped(name, r, bit(qdr_internal::lite::kTypeByteArray))) return VX_E_NOTFOUND;
  const int rc = copyBlockInto(bytes, *this, m_pData + r.valueOffset, r.valueSize);
  // A failed copy leaves the cursor on the record.
  if (rc == VX_OK) MovePast(r);
  return rc;
}

int CVxLiteVariantR::Get(const vxwchar* name, QString& text) {
  LiteRecord r;
  if (!LocateTyped(name, r, bit(qdr_internal::lite::kTypeByteArray))) return VX_E_NOTFOUND;
  // Invalid UTF-8 does not make the call fail: fromUtf8 puts replacement characters in its place.
  text = utf8Text(m_pData + r.valueOffset, r.valueSize);
  MovePast(r);
  return VX_OK;
}

int CVxLiteVariantR::Get(const vxwchar* name, void* buffer, std::size_t size) {
  LiteRecord r;
  if (!LocateTyped(name, r, bit(qdr_internal::lite::kTypeByteArray))) return VX_E_NOTFOUND;
  const int rc = copyBytesOut(buffer, size, m_pData + r.valueOffset, r.valueSize);
  // Too small a buffer still counts as success: with 10 bytes stored and size 4, four are copied
  // and the cursor moves on. Only a null buffer with a size above 0 keeps it on the record.
  if (rc == VX_OK) MovePast(r);
  return rc;
}

const void* CVxLiteVariantR::Get(const vxwchar* name, std::size_t* count) {
  LiteRecord r;
  if (!LocateTyped(name, r, bit(qdr_internal::lite::kTypeByteArray))) return nullptr;
  // Written only on a hit, so the caller must test the returned pointer before using count.
  if (count) *count = r.valueSize;
  MovePast(r);
  return m_pData + r.valueOffset;
}
