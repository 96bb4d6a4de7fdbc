// CVxByteArray.h - the library's growable byte buffer.
//
// A block of bytes (from CVxAlloc, alignment 16) with a used size, an
// allocated size, a growth increment and a current offset that readers use as
// a cursor (writes never move it). Results are the library's codes: VX_OK,
// VX_E_OUTOFMEMORY (growth failed), VX_E_BADARG (offset out of range),
// VX_E_PARTIAL (only part copied), VX_E_NOTFOUND (nothing copied). After every
// operation the size is never above the allocated size.
//
// What a caller must know:
// - Every member calls the others through the virtual operations, so a
//   derived class (the lite reader) that replaces one changes the behaviour
//   of the others too.
// - Copies are deep (the bytes are copied; the copy's cursor starts at 0).
//   Moving takes the block and leaves the source empty.
// - No lock: one array belongs to one thread at a time.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>

class QDR_API CVxByteArray {
 public:
  // Both modes are int-based: SetData accepts other values too, and only a
  // fixed underlying type makes them valid values of the enum.
  // Where SetData writes: from offset 0 (the size becomes what was written),
  // or after the used size. Any value other than 1 writes from 0.
  enum EVxByteArrayModeOp : int { vxBA_OpWrite = 0, vxBA_OpAppend = 1 };
  // How SetData grows the block: to exactly what the write needs, never (what
  // fits is copied), or in whole multiples of the increment. Any other value
  // grows exactly.
  enum EVxByteArrayModeAlloc : int { vxBA_AllocExact = 0, vxBA_AllocNever = 1, vxBA_AllocIncrement = 2 };

  static constexpr std::size_t kDefaultIncrement = 1024;

  // Empty, increment 1024.
  CVxByteArray();
  // Empty, with that increment (0 becomes 1).
  explicit CVxByteArray(std::size_t increment);
  // Allocates exactly `size` bytes when size is not 0 and copies them from
  // `data` when given (the size becomes `size`); with null data the block is
  // uninitialised and the size 0. A failed allocation leaves the array empty.
  CVxByteArray(const void* data, std::size_t size, std::size_t increment = kDefaultIncrement);
  // Deep copy through the other's GetSize and GetData; increment taken, cursor 0.
  CVxByteArray(const CVxByteArray& other);
  // Takes the other's block, size, cursor and increment; the other is left empty.
  CVxByteArray(CVxByteArray&& other) noexcept;

  // Frees the block (CVxAlloc::Free).
  virtual ~CVxByteArray();
  // FreeData, then SetData with the other's bytes (write from 0, exact growth);
  // the increment stays, the cursor is 0. Assigning an array to itself keeps it.
  virtual CVxByteArray& operator=(const CVxByteArray& other);
  // Same size and the same bytes over that size (two empty arrays are equal).
  virtual bool operator==(const CVxByteArray& other) const;
  virtual bool operator!=(const CVxByteArray& other) const;
  // Writes `length` bytes from `source` (or, with a null source, only makes
  // room for them). Results: VX_OK, VX_E_OUTOFMEMORY when the block could not
  // grow, VX_E_PARTIAL when only part fitted, VX_E_NOTFOUND when nothing did.
  virtual int SetData(const void* source, std::size_t length, EVxByteArrayModeOp op = vxBA_OpWrite,
                      EVxByteArrayModeAlloc alloc = vxBA_AllocExact);
  // Frees the block; size, allocated and cursor 0; the increment stays.
  virtual void FreeData();
  // 0 becomes 1.
  virtual void SetIncrement(std::size_t increment);
  // VX_E_BADARG (cursor unchanged) for an offset above the allocated size.
  virtual int SetCurrentOffset(std::size_t offset);
  // VX_E_BADARG for null, no block, or a pointer before the block.
  virtual int SetCurrentOffsetPtr(void* position);
  // The cursor, or 0 when it lies above the allocated size.
  virtual std::size_t GetCurrentOffset() const;
  virtual void* GetCurrentOffsetPtr() const;
  // The block (null when nothing is allocated). A non-zero newSize not above
  // the allocated size first becomes the used size (for callers that wrote
  // into the block); other values are ignored.
  virtual void* GetData(std::size_t newSize);
  virtual const void* GetData() const;
  virtual std::size_t GetSize() const;
  // Ignored when above the allocated size.
  virtual void SetSize(std::size_t size);
  virtual std::size_t GetAllocated() const;
  // Always false for this class.
  virtual bool GetAllowed64BitsSeek() const;

  std::size_t GetIncrement() const { return m_uiIncrement; }

 protected:
  unsigned char* m_pData = nullptr;
  std::size_t m_uiCurrentOffset = 0;
  std::size_t m_uiSize = 0;
  std::size_t m_uiAllocated = 0;
  std::size_t m_uiIncrement = kDefaultIncrement;
};
