// CVxMsgCatalog.h - one loaded message catalog: a private copy of a GNU
// gettext catalog image (.mo) in either byte order, plain or in the library's
// dual-text revision "TQL0" (every translation carries an 8-bit text and a
// UTF-16 text with all its plural forms), with the lookups over it.
//
// What a caller must know:
// - The image is outside input. Load checks every table, hash slot, string
//   offset, distance and terminator against the image and refuses a catalog
//   that does not fit; lookups never read outside the image and a hash probe
//   ends after as many probes as the table has slots.
// - Texts handed out point into the record's own copy of the image and stay
//   valid until the record is loaded again or destroyed. UTF-16 texts are
//   always suitably aligned for char16_t.
// - Lookups are "not found" (null) for every problem; they allocate nothing
//   and may run on several threads at once.
// - The translation manager (CVxLocale) owns and searches these records; the
//   class is exported for tests and tools. Not copyable; no lock: one thread
//   loads a record, several may then read it.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "w32_system/VxModule.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The plural form index that the translations of `language` (a Windows
// language id) use for the count n; languages without a rule give 0.
QDR_API int VX_PluralIndex(int language, int n);

class QDR_API CVxMsgCatalog {
 public:
  // Size of the project id and project path fields, terminating NUL included.
  static constexpr std::size_t kProjectIdSize = 4096;
  // Room of the normalised source path, terminating NUL included.
  static constexpr std::size_t kSourcePathSize = 512;
  // Room of the 8-bit and wide keys of the wide lookup (NUL included).
  static constexpr std::size_t kKeySize = 4096;

  // No image, empty texts, depth 0, plural count 1.
  CVxMsgCatalog();
  ~CVxMsgCatalog();
  CVxMsgCatalog(const CVxMsgCatalog&) = delete;
  CVxMsgCatalog& operator=(const CVxMsgCatalog&) = delete;

  // Drops any earlier image, copies `size` bytes of `data` and reads the
  // header. False (with a diagnostic line naming the module handle and the
  // language) for an image of 28 bytes or less, a bad magic, or tables and
  // texts that do not fit the image; the record then holds no image.
  bool Load(VX_HMODULE module, int language, const void* data, unsigned int size);

  // The 8-bit translation of an 8-bit id; null when not found or id is null.
  // A plural entry gives its first form.
  const char* GetStrA(const char* id) const;
  // The UTF-16 translation of an 8-bit id; null when not found or id is null;
  // a static empty text (never null) when the entry has no UTF-16 text (every
  // entry of a plain catalog).
  const char16_t* GetStrW(const char* id) const;
  // The UTF-16 translation of a wide id, with an optional plural id and count
  // and an optional context (null or empty: none). The key is converted to
  // 8-bit text in the host's LC_CTYPE; an unconvertible key, an id of 4095
  // units or more, or a context and id longer than kKeySize give null.
  // Results as the 8-bit GetStrW; a plural index past the catalog's plural
  // count gives the last form.
  const char16_t* GetStrW(const char16_t* id, const char16_t* pluralId, int n, const char16_t* context) const;

  // The source-path normaliser: the lower-cased path (at most
  // kSourcePathSize - 1 bytes kept) from the first family tree prefix
  // ("corvush7\", "kestrel9\", "velmora\"; "/" counts as "\") to its end, or
  // the whole lower-cased path when none occurs. Writes a NUL-terminated text
  // of at most kSourcePathSize bytes to `target` and returns its number of
  // separators ("\" or "/"); -1 (target untouched) for a null path or target.
  static int NormalizeSourcePath(const char* path, char* target);

  const char* GetProjectId() const { return m_szProjectId; }
  const char* GetProjectPath() const { return m_szProjectPath; }
  unsigned int GetDepth() const { return m_uiDepth; }
  int GetPluralCount() const { return m_iPluralCount; }
  CVxMsgCatalog* GetNext() const { return m_pNext; }
  void SetNext(CVxMsgCatalog* next) { m_pNext = next; }
  VX_HMODULE GetModule() const { return m_pModule; }
  int GetLanguage() const { return m_iLanguage; }
  bool IsDualText() const { return m_bDualText; }
  bool IsByteSwapped() const { return m_bByteSwapped; }
  bool HasImage() const { return m_pImage != nullptr; }
  unsigned int GetStringCount() const { return m_uiStringCount; }

 private:
  // Where the texts of one string entry lie in the image.
  struct TextRef {
    std::uint32_t narrow;  // offset of the NUL-terminated 8-bit text
    std::uint32_t wide;    // offset of the first UTF-16 form (dual-text records only)
    bool hasWide;
  };
  // A recently found entry, by the address of the caller's id (mostly a
  // literal). Every use is checked against the id text, so a slot that two
  // threads write at once can only cost a search.
  struct CacheSlot {
    std::atomic<const char*> key{nullptr};
    std::atomic<std::uint32_t> entry{0};
  };
  static constexpr std::size_t kCacheSlots = 64;

  // The helpers are hidden so that calls among them stay direct (and inline).
#define QDR_INTL_HIDDEN __attribute__((visibility("hidden")))
  QDR_INTL_HIDDEN void reset();
  QDR_INTL_HIDDEN std::uint32_t word(std::uint64_t offset) const;
  // Resolves entry `index` of the table at `tableOffset` with every check;
  // false when a text does not fit the image (Load refuses such images).
  QDR_INTL_HIDDEN bool textFits(std::uint32_t tableOffset, std::uint32_t index, TextRef& ref) const;
  // The same for an image that Load accepted: no checks left to make.
  QDR_INTL_HIDDEN TextRef textAt(std::uint32_t tableOffset, std::uint32_t index) const;
  QDR_INTL_HIDDEN bool validateTables() const;
  QDR_INTL_HIDDEN bool validateTexts();
  QDR_INTL_HIDDEN void readHeader();
  // The entry whose id equals `key` (up to its NUL, a plural id's singular
  // part); -1 when none. The cached form is for keys that outlive the call.
  QDR_INTL_HIDDEN long findEntry(const char* key) const;
  QDR_INTL_HIDDEN long findEntryCached(const char* key) const;
  QDR_INTL_HIDDEN long findByHash(const char* key) const;
  QDR_INTL_HIDDEN long findByBinarySearch(const char* key) const;
  // Whether the id string of `entry` is `key` (keyBytes: its length with the NUL).
  QDR_INTL_HIDDEN bool idEquals(std::uint32_t entry, const char* key, std::size_t keyBytes) const;
  // Length of the 8-bit text at `offset` bounded by the image end (validated
  // texts always end inside).
  QDR_INTL_HIDDEN std::size_t narrowLength(std::uint32_t offset) const;
  QDR_INTL_HIDDEN const char16_t* wideText(std::uint32_t offset) const;
  // The index-th UTF-16 form of a dual-text record; the last complete form
  // when the record has fewer.
  QDR_INTL_HIDDEN const char16_t* pluralForm(const TextRef& ref, int index) const;
  QDR_INTL_HIDDEN void reportInvalid(const char16_t* format) const;
#undef QDR_INTL_HIDDEN

  char m_szProjectId[kProjectIdSize];
  char m_szProjectPath[kProjectIdSize];
  unsigned int m_uiDepth = 0;
  int m_iPluralCount = 1;
  CVxMsgCatalog* m_pNext = nullptr;
  std::unique_ptr<unsigned char[]> m_pImage;
  // A copy of the image one byte off, made only when some UTF-16 text starts
  // at an odd offset, so that every text handed out is aligned for char16_t.
  std::unique_ptr<unsigned char[]> m_pShiftedImage;
  std::uint32_t m_uiSize = 0;
  unsigned int m_uiStringCount = 0;
  unsigned int m_uiHashSize = 0;
  std::uint32_t m_uiHashTable = 0;         // offset of the hash table
  std::uint32_t m_uiIdTable = 0;           // offset of the id table
  std::uint32_t m_uiTranslationTable = 0;  // offset of the translation table
  std::uint32_t m_uiLastIdOffset = 0;      // offset of the last id string
  bool m_bDualText = true;
  bool m_bByteSwapped = false;
  VX_HMODULE m_pModule = nullptr;
  int m_iLanguage = -1;
  mutable CacheSlot m_cache[kCacheSlots];
};
