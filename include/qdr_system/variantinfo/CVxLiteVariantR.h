// CVxLiteVariantR.h - the reader of lite buffers: flat little-endian buffers
// of named, typed records in which each level ends with a name-sorted table of
// item offsets.
//
// The reader is a CVxByteArray that owns the buffer (a CVxAlloc block) and uses
// the byte buffer's current offset as its cursor, plus a stack of the levels it
// has opened. Callers walk records (FirstValue, IsNextValue, NextValue), open
// and close levels, read the record at the cursor (GetCurrentType,
// GetCurrentName, GetCurrentValue) or look one up by name or by path ("\a\b")
// and read it (Get). A buffer in the compressed "LV0Z" form is inflated in
// place the first time an operation meets it.
//
// What a caller must know:
// - Buffers are outside input: every record, text, count and table is checked
//   against the buffer (and the enclosing level) before use; a damaged record
//   is no record, so the getters give their default, -9 (VX_E_NOTFOUND), null
//   or false, and no walk runs past it or loops. Levels nest at most
//   kMaxTreeDepth deep.
// - Values are unaligned. Pointers handed out (texts, byte blocks) point into
//   the buffer, may be unaligned (copy their units bytewise, e.g. memcpy), and
//   stay valid while the buffer is neither freed, replaced nor inflated.
// - Even reading operations change the reader (cursor, level stack, inflation
//   in place): one reader belongs to one thread at a time. No locks.
// - Copies are deep: the bytes and the open levels are copied, the copy's
//   cursor is 0.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/strings/CVxStringW.h"

#include <cstddef>
#include <cstdint>

// The longest raw buffer the library's own readers of small lite records take
// from outside (the class registry's cache, image metadata blobs): far above
// any real record (kilobytes; a few hundred bytes a cached class), and a
// 522 KB deflate stream can claim 512 MiB. A longer stated length is refused
// before anything is allocated or inflated.
inline constexpr std::uint64_t kMaxLiteRecordRawLength = std::uint64_t{256} << 20;

class QString;
class CVxLiteVariantW;
class CVxVariant;
namespace qdr_internal::lite {
struct LiteRecord;
}

// Members of exported classes that only the library itself calls.
#ifndef QDR_INTERNAL
#define QDR_INTERNAL __attribute__((visibility("hidden")))
#endif

// The record types of lite buffers (one byte).
enum EVxLiteVariantType : unsigned char {
  vxLV_END = 0,  // never stored: no record here
  vxLV_BOOL = 1,
  vxLV_INT32 = 2,
  vxLV_UINT32 = 3,
  vxLV_INT64 = 4,
  vxLV_UINT64 = 5,
  vxLV_DOUBLE = 6,
  vxLV_VOIDPTR = 7,
  vxLV_STRING = 8,      // UTF-16 units and a NUL
  vxLV_BYTEARRAY = 9,   // a u64 count and the bytes
  vxLV_LEVEL_ABS = 10,  // a level of the old form (offsets from the buffer start)
  vxLV_LEVEL = 11,
};

class QDR_API CVxLiteVariantR : public virtual CVxByteArray {
 public:
  // Empty (no buffer, increment 1024), no level open.
  CVxLiteVariantR();
  // Deep copy of the bytes (cursor 0) and of the open levels.
  CVxLiteVariantR(const CVxLiteVariantR& other);
  // The bytes as CVxByteArray::operator= assigns them (cursor 0) and the other's
  // open levels. Assigning a reader to itself keeps it.
  CVxLiteVariantR& operator=(const CVxLiteVariantR& other);
  // Frees the level stack; the byte buffer frees the lite buffer.
  ~CVxLiteVariantR() override;

  // --- the buffer ------------------------------------------------------------
  // Frees the held buffer and takes `data` (a CVxAlloc block, freed by this
  // reader from now on) with that size and allocated size; cursor 0, all
  // levels closed. Null data leaves the reader empty. VX_OK.
  int SetPointer(void* data, std::size_t size, std::size_t allocated);
  // Lets go of the buffer without freeing it (the caller owns it now); closes
  // all levels. VX_OK.
  int ClearPointer();
  // Frees the buffer and closes all levels. VX_OK.
  int Clear();
  // Closes all levels and puts the cursor on 0; the buffer stays. VX_OK.
  int Reset();
  // Converts an old-form level (type 10) at the buffer's first byte, and the
  // old-form levels inside it, to the current form in place. Nothing happens
  // when the first byte is not 10 or a check fails (the buffer then stays as
  // it was). VX_OK.
  int ConvertLV31toLV32();

  // --- walking and levels ----------------------------------------------------
  // Cursor on the first item of the open level (0 when none is open). VX_OK.
  int FirstValue();
  // Whether a record stands at the cursor: false at the end of the walk (the
  // open level's table reached, or fewer than 5 bytes left at the top level)
  // and wherever NextValue would refuse.
  bool IsNextValue();
  // Moves past the record at the cursor (a level with its items and table).
  // VX_OK, or VX_E_NOTFOUND (cursor unchanged) where IsNextValue is false.
  int NextValue();
  // Opens the level record at the cursor (cursor to its first item) and writes
  // its item count to `count` when given. VX_E_NOTFOUND when no level stands
  // there or kMaxTreeDepth levels are open; VX_E_OUTOFMEMORY when the stack
  // cannot grow.
  int CurrentLevelBegin(unsigned* count = nullptr);
  // Looks the level up by name or path (as Get does) and opens it.
  int LevelBegin(const vxwchar* name, unsigned* count = nullptr);
  // Cursor back on the innermost open level's record, which is closed; nothing
  // changes when no level is open. VX_OK.
  int LevelEnd();
  // Whether a lookup of `name` succeeds (a path opens its levels).
  bool IsValueSet(const vxwchar* name);

  // --- the record at the cursor (the cursor does not move) -------------------
  // The type byte; vxLV_END where no record stands.
  EVxLiteVariantType GetCurrentType();
  // The name (stored units up to the first NUL); empty where no record stands.
  CVxStringW GetCurrentName();
  // Copies m = min(n, max) stored units and a NUL at index m: `buffer` holds
  // max + 1 units. VX_E_NOTFOUND for a null buffer, max 0 or no record.
  int GetCurrentName(vxwchar* buffer, unsigned max);

  // Typed getters: the value when the record has an accepted type, else the
  // default. int and unsigned accept types 2 and 3; the 64-bit forms only
  // their own type.
  bool GetCurrentValue(bool defaultValue);
  int GetCurrentValue(int defaultValue);
  unsigned GetCurrentValue(unsigned defaultValue);
  __int64 GetCurrentValue(__int64 defaultValue);
  unsigned __int64 GetCurrentValue(unsigned __int64 defaultValue);
  long long GetCurrentValue(long long defaultValue) { return GetCurrentValue(static_cast<__int64>(defaultValue)); }
  unsigned long long GetCurrentValue(unsigned long long defaultValue) {
    return GetCurrentValue(static_cast<unsigned __int64>(defaultValue));
  }
  double GetCurrentValue(double defaultValue);
  void* GetCurrentValue(void* defaultValue);
  // A pointer to the text inside the buffer (may be unaligned), or the default.
  const vxwchar* GetCurrentValue(const vxwchar* defaultValue);
  // Narrow or 32-bit text would silently become a bool default.
  bool GetCurrentValue(const char*) = delete;
  bool GetCurrentValue(const wchar_t*) = delete;
  // out = the text of a type-8 record, or the default (null: empty); returns out.
  CVxStringW& GetCurrentValueCVxStringW(CVxStringW& out, const vxwchar* defaultValue);
  // Copies the text (or the default; null counts as empty) with wcsncpy's
  // rules: at most `length` units, padded with NULs, no NUL when the text has
  // `length` units or more. VX_OK; VX_E_BADARG for a null buffer.
  int GetCurrentValueIntoBuffer(vxwchar* buffer, int length, const vxwchar* defaultValue);
  // Byte-block records (type 9). These three do not inflate a compressed
  // buffer. VX_OK, VX_E_NOTFOUND for another record or none (target
  // unchanged), or the array's status when it cannot grow.
  int GetCurrentValue(CVxByteArray& bytes);
  // The bytes taken as UTF-8.
  int GetCurrentValue(QString& text);
  // Copies min(count, size) bytes; VX_E_BADARG for a null buffer with size > 0.
  int GetCurrentValue(void* buffer, std::size_t size);
  // A pointer to the bytes inside the buffer and their count (through `count`
  // when given); null, nothing written, for another record.
  const void* GetCurrentValue(std::size_t* count);
  // Reads the record at the cursor (a level with its whole content) into
  // `node`: its name, its value; a level becomes a list, restored to a struct
  // run type through the registry when its first item is the text record
  // "__m_runType". The cursor stays on the record read. VX_OK;
  // VX_E_NOTFOUND (node unchanged) when no record stands at the cursor.
  // Levels deeper than kMaxTreeDepth are read as empty lists. The node keeps
  // its type-change setting; its children have type change disabled.
  int GetCurrentValue(CVxVariant& node);

  // --- lookups by name or path ------------------------------------------------
  // A name is first compared with the record at the cursor, then (inside a
  // level) searched in the open level's table; at the top level only the
  // record at the cursor is compared, so top-level records are read in the
  // order written. A name starting with "\" is a path from the top: all levels
  // are closed, every component but the last is opened as a level (they stay
  // open), the last is looked up in the innermost. On a miss the default is
  // returned; on a wrong type the default, the cursor on the found record; on
  // success the value, the cursor past the record.
  bool Get(const vxwchar* name, bool defaultValue);
  int Get(const vxwchar* name, int defaultValue);
  unsigned Get(const vxwchar* name, unsigned defaultValue);
  // Both 64-bit forms accept types 4 and 5.
  __int64 Get(const vxwchar* name, __int64 defaultValue);
  unsigned __int64 Get(const vxwchar* name, unsigned __int64 defaultValue);
  long long Get(const vxwchar* name, long long defaultValue) { return Get(name, static_cast<__int64>(defaultValue)); }
  unsigned long long Get(const vxwchar* name, unsigned long long defaultValue) {
    return Get(name, static_cast<unsigned __int64>(defaultValue));
  }
  double Get(const vxwchar* name, double defaultValue);
  void* Get(const vxwchar* name, void* defaultValue);
  bool Get(const vxwchar* name, const char*) = delete;
  bool Get(const vxwchar* name, const wchar_t*) = delete;
  CVxStringW& GetCVxStringW(CVxStringW& out, const vxwchar* name, const vxwchar* defaultValue);
  // As GetCurrentValueIntoBuffer; nothing is copied when the text to copy is
  // `buffer` itself.
  int GetStringIntoBuffer(vxwchar* buffer, int length, const vxwchar* name, const vxwchar* defaultValue);
  // Byte blocks: VX_OK, VX_E_NOTFOUND (missing or another type; target
  // unchanged) or the target's growth status.
  int Get(const vxwchar* name, CVxByteArray& bytes);
  int Get(const vxwchar* name, QString& text);
  int Get(const vxwchar* name, void* buffer, std::size_t size);
  const void* Get(const vxwchar* name, std::size_t* count);
  // Finds the record by name or path and reads it as GetCurrentValue(node)
  // does, leaving the cursor ON the found record (unlike the typed Get
  // members). VX_E_NOTFOUND (node unchanged) when the lookup fails.
  int Get(const vxwchar* name, CVxVariant& node);

  // --- edits (rebuild the buffer; see also the note below) ----------------------
  // Every edit copies untouched records whole and rebuilds only the levels on
  // the way to a change. On success the reader holds a new uncompressed buffer
  // (cursor 0, no level open; pointers into the old one are invalid). On
  // failure the buffer is exactly as it was. A source, target or other reader
  // that is this reader itself gives VX_E_NOTFOUND and changes nothing.
  // Paths are "\a\b\x": every name but the last is a level on the way (every
  // level of that name is followed), the last names the records to change.

  // Removes every record that the path names. VX_OK (also when none matches);
  // VX_E_NOTFOUND for a null path, one without the leading backslash, or a
  // damaged record or level on the way (levels then closed, cursor 0).
  int Remove(const vxwchar* path);
  // Puts a copy of the record at the source's cursor in the place of every
  // record the path names; the source is not changed. VX_OK (also when none
  // matches); VX_E_NOTFOUND as for Remove or when the source has no record at
  // its cursor while one is needed.
  int Replace(const vxwchar* path, CVxLiteVariantR& source);
  // The target holds a copy of the record at this reader's cursor (a level
  // with its whole content) and nothing else, cursor 0; this cursor stays.
  // VX_E_NOTFOUND when no record stands there; VX_E_OUTOFMEMORY (target
  // unchanged) when no copy can be made.
  int ExtractCurrent(CVxLiteVariantR& target);
  // Looks the record up by name or path (as Get does), extracts it as
  // ExtractCurrent does and, on success, moves the cursor past it.
  int Extract(const vxwchar* name, CVxLiteVariantR& target);
  // Merges the other reader's level of the same name (looked up at its cursor,
  // or in its open level) into the first level of this reader's open level
  // (or of the top). Where both hold a name, this reader's record wins and two
  // levels of that name are merged further down; then come the other's
  // records that this reader lacks (those without a name are skipped). The new
  // buffer holds the merged level only. The other's cursor ends on its level
  // record. VX_E_NOTFOUND when either level is missing or a record met is
  // damaged.
  int Merge(CVxLiteVariantR& other);

  // --- XML text (element per record: <name runtype="..." value="..."/>) ---------
  // Names and run types are written unchanged; only text values are escaped.
  // Numbers use the "C" locale; a double is "%.15f" when that reads back equal,
  // else "%.17g". A text with an embedded NUL is written up to that NUL.
  // Writing starts at the cursor and ends with the cursor on the first item of
  // the open level (or 0).

  // Appends the elements of the records from the cursor to the end of the walk,
  // without white space. VX_OK.
  int LiteVariantToXML(CVxStringW& text);
  // Writes the same elements to an open platform file, one a line: before each
  // max(1, newlines * depth) blanks, after each "\n" when newlines is not 0;
  // a level's items one depth further. VX_OK or the first failed write's
  // status (the output stops there).
  int LiteVariantToXML(void* file, int newlines, int depth);
  // A whole UTF-16 XML file: byte-order mark, declaration, root element
  // "variant", the elements from the cursor, closing root. The path is formed
  // as SaveToFile forms it. VX_OK; VX_E_NOTFOUND when the file cannot be
  // opened; VX_E_BADARG for a null or too long path; else the first failed
  // write's status.
  int SaveToXMLFile(const vxwchar* path, bool useStorageFolder, bool storageKind, int newlines, int depth);
  // Replaces the buffer with the records scanned from the text (a tolerant
  // scan: what it cannot use is passed over; it ends at "</variant>" or at the
  // end of the text). VX_OK, also for a text without elements (empty buffer);
  // VX_E_OUTOFMEMORY (buffer unchanged) when the new buffer cannot be made.
  int LiteVariantFromXML(const CVxStringW& text);
  // The same from an open platform file written by SaveToXMLFile. VX_OK, also
  // with the reader unchanged for a file without the exact byte-order mark,
  // declaration and root tag; VX_E_OUTOFMEMORY for a file above 0xFFFFFFFF
  // bytes or no memory; the platform's status of a failed size query or read.
  int LiteVariantFromXML(void* file);
  // Opens the file (path formed as for SaveToXMLFile) and reads it as above.
  // VX_E_NOTFOUND when it cannot be opened.
  int LoadFromXMLFile(const vxwchar* path, bool useStorageFolder, bool storageKind);
  // Writes the string form to the diagnostic output, one element (or closing
  // tag) a line, whatever the detail switch says. VX_OK.
  int Trace();

  // --- files (raw "LV00" or compressed "LV0Z" form) ---------------------------
  // Writes the buffer to `path`, or to `path` inside the storage folder
  // (VX_STORAGE_CACHE when storageKind, else VX_STORAGE_DATA), whose missing
  // folders are made. The cursor and levels stay; a compressed buffer is
  // inflated for a raw save. VX_OK; VX_E_NOTFOUND when the file cannot be
  // opened or the buffer cannot be inflated; VX_E_OUTOFMEMORY when compression
  // fails (the file is then not touched); VX_E_BADARG for a null path or a full
  // path of 260 units or more; the storage folder's or a write's own status.
  int SaveToFile(const vxwchar* path, bool compress, bool useStorageFolder, bool storageKind);
  // Replaces the buffer with the file's records (inflated when compressed);
  // cursor 0, open levels stay open (call Reset first). VX_OK; VX_E_NOTFOUND
  // for a missing file, another magic, a compressed file of 12 bytes or less or
  // a stream that does not give exactly the stated length; VX_E_OUTOFMEMORY
  // when no block can be had; the platform's read status. On failure the reader
  // keeps its buffer.
  int LoadFromFile(const vxwchar* path, bool useStorageFolder, bool storageKind);
  // As above, but a file whose raw buffer is, or claims to be, longer than
  // maxRawLength bytes is refused with VX_E_NOTFOUND before anything is
  // allocated for it (for small files of a known kind, such as caches).
  int LoadFromFile(const vxwchar* path, bool useStorageFolder, bool storageKind, std::uint64_t maxRawLength);

 protected:
  // Raw bytes are no reader: the byte array's assignment stays out of the
  // callers' reach (named here so that it is not merely hidden).
  using CVxByteArray::operator=;
  // One open level: its record's position and what its record says, checked
  // when it was opened.
  struct SVxOpenLevel {
    std::size_t position;
    std::size_t itemsStart;
    std::size_t tableStart;
    unsigned count;
  };

  // The helpers below are internal to the library (hidden, so that its own
  // hot paths inline them).
  // The record at the cursor, where the walk has not ended; inflates a
  // compressed buffer first when `inflate` is set.
  QDR_INTERNAL bool RecordAtCursor(qdr_internal::lite::LiteRecord& record, bool inflate);
  // The same without inflation, for readers that must stay unchanged.
  QDR_INTERNAL bool PeekRecordAtCursor(qdr_internal::lite::LiteRecord& record) const;
  // Where records of the current walk must end: the open level's table start
  // (never past the buffer) or the buffer's end.
  QDR_INTERNAL std::size_t WalkLimit() const;
  QDR_INTERNAL bool IsWalkEnd() const;
  // Lookup by name or path: VX_OK with the record's position, or VX_E_NOTFOUND.
  // The cursor does not move (a path closes all levels and opens its own).
  int Find(const vxwchar* name, std::size_t& position);
  // Find, with the record found.
  bool FindRecord(const vxwchar* name, qdr_internal::lite::LiteRecord& record);
  // FindRecord, then the cursor on the found record; true when its type is
  // one of `typeMask` (bit t for type t).
  bool LocateTyped(const vxwchar* name, qdr_internal::lite::LiteRecord& record, unsigned typeMask);
  // Cursor past a record.
  QDR_INTERNAL void MovePast(const qdr_internal::lite::LiteRecord& record);
  // The typed lookups by name: the value of the record found when its type
  // is one that T reads (else the default).
  template <class T>
  QDR_INTERNAL T GetTyped(const vxwchar* name, T defaultValue);
  // Inflates an "LV0Z" buffer in place. VX_OK (also when there was nothing to
  // do or no memory); VX_E_NOTFOUND for a bad stream (the reader then holds no
  // records).
  int Decompress();
  // Takes `data` as the buffer (the old one freed); the cursor goes to 0.
  void TakeBlock(unsigned char* data, std::size_t size, std::size_t allocated);
  void CloseAllLevels();

  int m_iOpenLevel = -1;
  unsigned m_uiStackCapacity = 0;
  SVxOpenLevel* m_pLevelStack = nullptr;

 private:
  friend class CVxLiteVariantW;

  // One name (not a path): the record at the cursor, then the open level's table.
  bool FindInLevel(const vxwchar* name, std::size_t length, qdr_internal::lite::LiteRecord& record);
  bool CopyStackFrom(const CVxLiteVariantR& other);
  // GetCurrentValue(node) with a scratch text reused for names and texts.
  int ReadNode(CVxVariant& node, CVxStringW& scratch);
  // The level record at the cursor into `node` (a list; a struct when its first
  // item names a run type); the cursor ends back on the level record.
  void ReadLevelInto(CVxVariant& node, CVxStringW& scratch);
  // Inflates a compressed buffer (also one holding another compressed form)
  // and converts an old-form first level, each only when it succeeds: the
  // records stay the same, only their form changes (cursor and open levels
  // kept where they still mean something). When the form changed, `original`
  // holds the old buffer, so that RestoreAfterFailedEdit can put it back.
  // VX_OK, VX_E_NOTFOUND (nothing changed) for a bad stream, VX_E_OUTOFMEMORY.
  int PrepareForEdit(CVxLiteVariantR& original);
  // Puts back the buffer kept by PrepareForEdit, if any (cursor 0, levels
  // closed).
  void RestoreAfterFailedEdit(CVxLiteVariantR& original);
  // Moves this reader's block into `original` (this reader then holds none).
  void KeepOriginal(CVxLiteVariantR& original);
  // ExtractCurrent and Merge after PrepareForEdit.
  int ExtractPrepared(CVxLiteVariantR& target, CVxLiteVariantR& original);
  int MergePrepared(CVxLiteVariantR& other);
  // The rebuilding walks of Remove and Replace (source null for Remove) over
  // the reader's current walk, with the rest of the path.
  static int RemoveLevelEx(CVxLiteVariantW& writer, CVxLiteVariantR& reader, const vxwchar* path);
  static int MergeLevelEx(CVxLiteVariantW& writer, CVxLiteVariantR& reader, CVxLiteVariantR& source,
                          const vxwchar* path);
  static int RebuildLevel(CVxLiteVariantW& writer, CVxLiteVariantR& reader, const CVxLiteVariantR* source,
                          const vxwchar* path);
  // Remove and Replace: one rebuild from the top.
  int RebuildFromTop(const vxwchar* path, const CVxLiteVariantR* source);
  // Merges the two open levels `a` and `b` (cursors on their first items).
  static int MergeLevel(CVxLiteVariantW& writer, CVxLiteVariantR& a, CVxLiteVariantR& b);
  // The elements of the XML text from the cursor, through `sink`.
  template <class Sink>
  int WriteXmlElements(Sink& sink, int depth);
  // A pointer to the text of a found type-8 record, or the default.
  const vxwchar* Get(const vxwchar* name, const vxwchar* defaultValue);
};
