// CVxByteArray.cpp - the growable byte buffer. Members reach one another only
// through the virtual operations, so that a derived reader's replacements hold
// everywhere.
#include "qdr_system/memory/CVxByteArray.h"

#include "qdr_system/memory/CVxAlloc.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr std::size_t kAlignment = 16;

// Keeps m_uiIncrement at 1 or more, because SetData divides by it when it works out how many steps
// to grow.
std::size_t nonZero(std::size_t increment) { return increment == 0 ? 1 : increment; }
}  // namespace

CVxByteArray::CVxByteArray() = default;

CVxByteArray::CVxByteArray(std::size_t increment) : m_uiIncrement(nonZero(increment)) {}

// With null data and a nonzero size this only reserves room: the capacity becomes size, but no
// bytes count as held. If the allocation fails, the array stays without a block, and GetData()
// returning null is the only sign of it.
CVxByteArray::CVxByteArray(const void* data, std::size_t size, std::size_t increment)
    : m_uiIncrement(nonZero(increment)) {
  if (size == 0) return;
  m_pData = static_cast<unsigned char*>(CVxAlloc::Alloc(0, size, kAlignment));
  if (m_pData == nullptr) return;
  m_uiAllocated = size;
  if (data != nullptr) {
    std::memcpy(m_pData, data, size);
    m_uiSize = size;
  }
}

// Reads the source through its virtual getters, so a derived source supplies its own view of the
// bytes. The copy's capacity is trimmed to the size in use, and the source's current offset is not
// taken over.
CVxByteArray::CVxByteArray(const CVxByteArray& other) : m_uiIncrement(other.m_uiIncrement) {
  const std::size_t size = other.GetSize();
  const void* data = other.GetData();
  if (size == 0 || data == nullptr) return;
  m_pData = static_cast<unsigned char*>(CVxAlloc::Alloc(0, size, kAlignment));
  if (m_pData == nullptr) return;
  std::memcpy(m_pData, data, size);
  m_uiAllocated = size;
  m_uiSize = size;
}

CVxByteArray::CVxByteArray(CVxByteArray&& other) noexcept
    : m_pData(other.m_pData),
      m_uiCurrentOffset(other.m_uiCurrentOffset),
      m_uiSize(other.m_uiSize),
      m_uiAllocated(other.m_uiAllocated),
      m_uiIncrement(other.m_uiIncrement) {
  // Clearing the source keeps both destructors from freeing the same block. Its increment stays,
  // so the emptied array can be filled again.
  other.m_pData = nullptr;
  other.m_uiCurrentOffset = other.m_uiSize = other.m_uiAllocated = 0;
}

CVxByteArray::~CVxByteArray() {
  CVxAlloc::Free(m_pData);
  m_pData = nullptr;
  m_uiCurrentOffset = m_uiSize = m_uiAllocated = 0;
}

CVxByteArray& CVxByteArray::operator=(const CVxByteArray& other) {
  if (this == &other) return *this;  // emptying first would lose the very bytes to copy
  // Frees first so that SetData starts from zero capacity and allocates exactly the other array's
  // size. This array keeps its own increment.
  FreeData();
  SetData(other.GetData(), other.GetSize(), vxBA_OpWrite, vxBA_AllocExact);
  SetCurrentOffset(0);
  return *this;
}

bool CVxByteArray::operator==(const CVxByteArray& other) const {
  const std::size_t size = GetSize();
  if (size != other.GetSize()) return false;
  if (size == 0) return true;
  const void* mine = GetData();
  const void* theirs = other.GetData();
  // Equal nonzero sizes without data on one side cannot be compared byte by byte; they match only
  // when both pointers are null.
  if (mine == nullptr || theirs == nullptr) return mine == theirs;
  return std::memcmp(mine, theirs, size) == 0;
}

bool CVxByteArray::operator!=(const CVxByteArray& other) const { return !operator==(other); }

// Grows the block if allowed, then copies as much as fits. A failed or forbidden growth does not
// stop the copy: with 16 bytes allocated, 10 used and vxBA_AllocNever, appending 8 copies 6, sets
// the size to 16 and returns VX_E_PARTIAL. If no byte fits the result is VX_E_NOTFOUND, so
// VX_E_OUTOFMEMORY reaches the caller only when source is null.
int CVxByteArray::SetData(const void* source, std::size_t length, EVxByteArrayModeOp op, EVxByteArrayModeAlloc alloc) {
  const std::size_t start = op == vxBA_OpAppend ? GetSize() : 0;
  std::size_t allocated = GetAllocated();
  int result = VX_OK;
  // A source inside this block must survive the block's move when it grows.
  const auto sourceAt = reinterpret_cast<std::uintptr_t>(source);
  const auto blockAt = reinterpret_cast<std::uintptr_t>(m_pData);
  const bool sourceInBlock =
      source != nullptr && m_pData != nullptr && sourceAt >= blockAt && sourceAt < blockAt + allocated;

  if (length > allocated - start && alloc != vxBA_AllocNever) {
    std::size_t newAllocated = 0;
    bool representable = length <= SIZE_MAX - start;
    if (representable) {
      const std::size_t needed = start + length;
      // With 64 allocated, 100 needed and an increment of 32, steps is 36 / 32 + 1 = 2 and the new
      // capacity 128. Needing exactly 128 gives 3 steps and 160.
      if (alloc == vxBA_AllocIncrement) {
        // Whole multiples of the increment, always above what is needed.
        const std::size_t steps = (needed - allocated) / m_uiIncrement + 1;
        // Divides rather than multiplies, so the test itself cannot wrap around.
        representable = steps <= (SIZE_MAX - allocated) / m_uiIncrement;
        if (representable) newAllocated = allocated + steps * m_uiIncrement;
      } else {
        newAllocated = needed;
      }
    }
    // On failure ReAlloc leaves the old block intact, so m_pData and the capacity stay valid. The
    // flags of 0 leave the added bytes unfilled.
    void* grown = representable ? CVxAlloc::ReAlloc(m_pData, newAllocated, 0, kAlignment) : nullptr;
    if (grown != nullptr) {
      m_pData = static_cast<unsigned char*>(grown);
      m_uiAllocated = newAllocated;
      allocated = GetAllocated();
      // The old address is only used as a number here: a source that began 8 bytes into the old
      // block now begins 8 bytes into the new one.
      if (sourceInBlock) source = m_pData + (sourceAt - blockAt);
    } else {
      result = VX_E_OUTOFMEMORY;
    }
  }

  if (source == nullptr) return result;  // only room was asked for

  const std::size_t room = allocated - start;
  const std::size_t n = length < room ? length : room;
  // A length of 0 leaves the size as it was, even for vxBA_OpWrite; it does not empty the array.
  if (n == 0) return length != 0 ? VX_E_NOTFOUND : result;
  // The argument 0 fetches the writable pointer without changing the size.
  unsigned char* target = static_cast<unsigned char*>(GetData(0));
  std::memmove(target + start, source, n);  // the source may lie in this block
  // A write also shortens: putting 10 bytes into an array of 100 leaves a size of 10, with the
  // capacity unchanged.
  SetSize(start + n);
  return n < length ? VX_E_PARTIAL : result;
}

void CVxByteArray::FreeData() {
  CVxAlloc::Free(m_pData);
  m_pData = nullptr;
  m_uiCurrentOffset = m_uiSize = m_uiAllocated = 0;
}

void CVxByteArray::SetIncrement(std::size_t increment) { m_uiIncrement = nonZero(increment); }

// The limit is the capacity, not the size, and an offset equal to the capacity is accepted.
int CVxByteArray::SetCurrentOffset(std::size_t offset) {
  if (offset > GetAllocated()) return VX_E_BADARG;
  m_uiCurrentOffset = offset;
  return VX_OK;
}

int CVxByteArray::SetCurrentOffsetPtr(void* position) {
  const void* data = GetData();
  if (position == nullptr || data == nullptr) return VX_E_BADARG;
  const auto at = reinterpret_cast<std::uintptr_t>(position);
  const auto base = reinterpret_cast<std::uintptr_t>(data);
  if (at < base) return VX_E_BADARG;
  // Positions past the end are refused by SetCurrentOffset; only those before the block need the
  // check above, since the subtraction would wrap.
  return SetCurrentOffset(at - base);
}

// A stored offset beyond the capacity now reported reads as 0; the stored value itself is not
// changed.
std::size_t CVxByteArray::GetCurrentOffset() const {
  return m_uiCurrentOffset > GetAllocated() ? 0 : m_uiCurrentOffset;
}

void* CVxByteArray::GetCurrentOffsetPtr() const {
  const void* data = GetData();
  if (data == nullptr) return nullptr;
  return const_cast<unsigned char*>(static_cast<const unsigned char*>(data)) + GetCurrentOffset();
}

// A nonzero newSize within the capacity also becomes the size. A larger one is ignored and the
// pointer still returned, so make room first, for instance through SetData with a null source.
void* CVxByteArray::GetData(std::size_t newSize) {
  if (newSize != 0 && newSize <= GetAllocated()) SetSize(newSize);
  return m_pData;
}

const void* CVxByteArray::GetData() const { return m_pData; }

std::size_t CVxByteArray::GetSize() const { return m_uiSize; }

// A size above the capacity is ignored without a status. Raising the size does not initialise the
// bytes it newly covers.
void CVxByteArray::SetSize(std::size_t size) {
  if (size <= GetAllocated()) m_uiSize = size;
}

std::size_t CVxByteArray::GetAllocated() const { return m_uiAllocated; }

bool CVxByteArray::GetAllowed64BitsSeek() const { return false; }
