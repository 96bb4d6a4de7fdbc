// CVxLiteVariantW.h - the writer of lite buffers.
//
// Appends records: values with Set, levels with LevelBegin/LevelEnd, whole
// records copied from a reader with Append. LevelEnd writes the level's item
// table sorted by name (code-unit order). Finalize closes what is still open,
// optionally compresses to the "LV0Z" form, and hands the buffer to a
// CVxLiteVariantR, which owns it from then on; the emptied writer can be used
// again.
//
// What a caller must know:
// - Results are VX_OK, VX_E_NOTFOUND for a refused call, or
//   VX_E_OUTOFMEMORY when the buffer or a table cannot grow; every failure
//   leaves the writer as it was.
// - Names are stored with at most 255 units (longer ones are cut); a null or
//   empty name gives a record without a name. Duplicate names are kept.
// - Memory comes from CVxAlloc. Copies (construction and assignment) are deep:
//   two writers never share blocks. No locks: one thread at a time.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <cstddef>

class QString;
class CVxByteArray;
class CVxLiteVariantR;
class CVxVariant;

class QDR_API CVxLiteVariantW {
 public:
  // Nothing allocated, no level open.
  CVxLiteVariantW();
  CVxLiteVariantW(const CVxLiteVariantW& other);
  CVxLiteVariantW& operator=(const CVxLiteVariantW& other);
  // Frees what the writer still owns (not a buffer already handed over).
  virtual ~CVxLiteVariantW();

  // One record each, under `name` (may be null), in the open level or at the top.
  int Set(bool value, const vxwchar* name);
  int Set(int value, const vxwchar* name);
  int Set(unsigned value, const vxwchar* name);
  int Set(__int64 value, const vxwchar* name);
  int Set(unsigned __int64 value, const vxwchar* name);
  int Set(long long value, const vxwchar* name) { return Set(static_cast<__int64>(value), name); }
  int Set(unsigned long long value, const vxwchar* name) { return Set(static_cast<unsigned __int64>(value), name); }
  int Set(double value, const vxwchar* name);
  // The pointer's 8 bytes (meaningful only inside this process).
  int Set(void* value, const vxwchar* name);
  // The text's units and a NUL (type 8); VX_E_NOTFOUND for a null text.
  int Set(const vxwchar* text, const vxwchar* name);
  // Narrow or 32-bit text would silently become a bool record.
  int Set(const char* text, const vxwchar* name) = delete;
  int Set(const wchar_t* text, const vxwchar* name) = delete;
  // The array's used bytes (type 9).
  int Set(const CVxByteArray& bytes, const vxwchar* name);
  // `size` bytes from `data` (type 9); VX_E_NOTFOUND for null data with a size.
  int Set(const void* data, const std::size_t& size, const vxwchar* name);
  // The text's UTF-8 bytes without terminator (type 9).
  int Set(const QString& text, const vxwchar* name);
  // A whole variant tree under `name` (the node's own name when null): a list
  // becomes a level (a struct's run type first, as the text record
  // "__m_runType"), children in list order; a node without a value an empty
  // level when named, nothing otherwise. At the top of a non-empty buffer a
  // list's items are written at the top level itself. Always VX_OK; memory
  // exhaustion throws std::bad_alloc.
  int Set(const CVxVariant& node, const vxwchar* name);

  // Opens a level inside the open level, or at the top only while the buffer
  // is empty: VX_E_NOTFOUND (nothing written) at the top of a non-empty buffer
  // or beyond kMaxTreeDepth levels.
  int LevelBegin(const vxwchar* name);
  // Closes the innermost level (writes its count and sorted table);
  // VX_E_NOTFOUND when none is open.
  int LevelEnd();

  // Copies the record at the reader's cursor (a level with its whole content)
  // unchanged, as the next record; may put a level at the top of a non-empty
  // buffer. VX_E_NOTFOUND when the reader has no whole record there (a
  // compressed, damaged or truncated record included). An old-form level is
  // copied converted; the reader stays unchanged.
  int Append(const CVxLiteVariantR& reader);

  // Closes every open level and hands the buffer to `reader` (which frees its
  // own buffer, puts its cursor on 0 and closes its levels); with compress 1
  // the reader gets the "LV0Z" form. The writer is then empty. Returns the
  // reader's buffer start, valid while the reader holds it (null for an empty
  // buffer), or null when compression failed (or the buffer would reach
  // 4 GiB): the writer then keeps its buffer, levels closed, and the reader is
  // not touched.
  void* Finalize(CVxLiteVariantR& reader, int compress);

  // The item order of level tables applied to two records (their stored names).
  static int CompareItems(const void* a, const void* b);

 private:
  struct SVxLevelEntry {
    unsigned __int64* pItemOffsets;
    unsigned __int64 uiLevelStart;
    unsigned uiItemCount;
    unsigned uiOffsetsCapacity;
  };

  // Appends one record (type, name, and for type 9 the count before the value).
  int Write(unsigned char type, const vxwchar* name, const void* value, std::size_t size);
  // Grows the buffer to cover used + bytes (capacities 4096 * 2^k). VX_OK or
  // VX_E_OUTOFMEMORY (unchanged).
  int Reserve(std::size_t bytes);
  // Makes room for one more item in the open level (when one is open).
  int ReserveItem();
  // Registers a record starting at `used` as the open level's next item.
  void RegisterItem();
  int AppendBytes(const unsigned char* record, std::size_t length);
  // One node of Set(node, name), `depth` levels below the call's first node.
  void WriteNode(const CVxVariant& node, const vxwchar* name, int depth);
  void FreeAll();
  void CopyFrom(const CVxLiteVariantW& other);

  unsigned char* m_pBuffer = nullptr;
  unsigned __int64 m_uiCapacity = 0;
  unsigned __int64 m_uiUsed = 0;
  int m_iOpenLevel = -1;
  unsigned m_uiLevelCapacity = 0;
  SVxLevelEntry* m_pLevels = nullptr;
};
