// CVxMsgCatalog.cpp - loading, checking and searching one message catalog image.
#include "qdr_system/intl/CVxMsgCatalog.h"

#include "w32_system/VxStrings.h"
#include "w32_system/internal/VxBytes.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

// Copies one gettext-style message catalog image into memory of its own, checks it, and then
// answers key lookups with pointers into that copy. Load() checks the table ranges first, then the
// text offsets, and reads the header entry last, because each stage reads through offsets the
// stage before has checked. Lookups do not repeat these checks. Keys are found by hash probing or
// binary search; the 8-bit key lookups try a small address-indexed cache first, while the UTF-16
// key lookup builds a narrow key and may pick a plural form. Returned catalog texts last until the
// next reset() or destruction.
static_assert(std::endian::native == std::endian::little,
              "UTF-16 texts and distance words of dual-text catalogs are little-endian");

namespace {

constexpr std::uint32_t kMagic = 0x950412deu;
// The same magic as it reads when the catalog was written in the opposite byte order; word() then
// swaps what it reads.
constexpr std::uint32_t kMagicSwapped = 0xde120495u;
// "TQL0" with 'T' in the highest byte, compared with the revision word read
// little-endian whatever the catalog's byte order.
constexpr std::uint32_t kDualTextRevision =
    (std::uint32_t('T') << 24) | (std::uint32_t('Q') << 16) | (std::uint32_t('L') << 8) | std::uint32_t('0');
// Seven 32-bit words, the last at offset 24. Load() demands more than this, so the header words
// need no range checks of their own.
constexpr std::uint32_t kHeaderSize = 28;
constexpr const char kContextSeparator = '\x04';

// One zero unit shared by every "found, but no UTF-16 text" answer.
constexpr char16_t kEmptyText[1] = {u'\0'};

// Unlike word(), this never swaps. It serves the fields that stay little-endian in a swapped
// catalog too: the revision word and the distance words.
std::uint32_t readLittleEndian(const unsigned char* p) { return qdr_internal::w32::loadLE<std::uint32_t>(p); }

// The catalog format's hashpjw, with bytes taken as signed 8-bit values (the
// family's catalogs are hashed that way).
std::uint32_t hashKey(const char* key) {
  std::uint32_t h = 0;
  for (; *key != '\0'; ++key) {
    // Sign extension matters for bytes from 0x80 up: 0xE9 is added as 0xFFFFFFE9, not 0xE9. Plain
    // char would make the hash depend on the platform.
    h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*key)));
    const std::uint32_t g = h & 0xF0000000u;
    // Folds the top four bits into bits 4 to 7 and clears them, so h stays below 2^28 and the next
    // shift loses nothing. A lone byte 0xE9 gives 0xFFFFFFE9, then 0x0FFFFF19.
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The key as 8-bit text in the host's LC_CTYPE; its length, or 0 when it
// cannot be converted, is empty or does not fit kKeySize bytes.
std::size_t toNarrowKey(const char16_t* text, char* buffer) {
  const int written = VX_WChar2Char(text, -1, buffer, static_cast<int>(CVxMsgCatalog::kKeySize), false);
  if (written <= 1) return 0;  // 1 is the terminator alone
  return static_cast<std::size_t>(written - 1);
}

// A result equal to limit means that no terminator was seen within limit units; callers use this
// to reject long texts.
std::size_t unitLength(const char16_t* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n] != u'\0') ++n;
  return n;
}

}  // namespace

// Returns a zero-based form index from the language id alone; the catalog's own plural expression
// is not evaluated. The caller must limit the result to the number of forms the catalog declares.
int VX_PluralIndex(int language, int n) {
  // C++ keeps the sign of n in % as the rules expect.
  const int mod10 = n % 10;
  const int mod100 = n % 100;
  switch (language) {
    // The hundreds do not count after the first three tests: 103 gives 3, 111 gives 4, while 100
    // and 102 give 5.
    case 1025:  // Arabic
      if (n == 0) return 0;
      if (n == 1) return 1;
      if (n == 2) return 2;
      if (mod100 >= 3 && mod100 <= 10) return 3;
      if (mod100 >= 11 && mod100 <= 99) return 4;
      return 5;
    // These tests use n itself, not its last digits, so 22 gives 2 here but 1 in the Polish rule.
    case 1029:  // Czech
    case 1051:  // Slovak
      if (n == 1) return 0;
      if (n >= 2 && n <= 4) return 1;
      return 2;
    case 1031:  // German
    case 1033:  // English
    case 1040:  // Italian
    case 3082:  // Spanish
      return n == 1 ? 0 : 1;
    case 1036:  // French
      return n <= 1 ? 0 : 1;
    // Only n == 1 gives 0, so 21 gives 2; 22 gives 1, and 12 gives 2 through the exclusion of 10
    // to 19.
    case 1045:  // Polish
      if (n == 1) return 0;
      if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 10 && mod100 <= 19)) return 1;
      return 2;
    // Here 21 gives 0 like 1, but 11 gives 2.
    case 1049:  // Russian
      if (mod10 == 1 && mod100 != 11) return 0;
      if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 10 && mod100 <= 19)) return 1;
      return 2;
    default: return 0;
  }
}

CVxMsgCatalog::CVxMsgCatalog() {
  m_szProjectId[0] = '\0';
  m_szProjectPath[0] = '\0';
}

CVxMsgCatalog::~CVxMsgCatalog() = default;

// Returns to the state without an image, in which the lookups answer nullptr. Texts handed out
// earlier become dangling. The module and language are left as they are.
void CVxMsgCatalog::reset() {
  m_pImage.reset();
  m_pShiftedImage.reset();
  m_uiSize = 0;
  m_szProjectId[0] = '\0';
  m_szProjectPath[0] = '\0';
  m_uiDepth = 0;
  // One form is the fallback for a header without a usable plural count; it limits the plural
  // lookup to the first form.
  m_iPluralCount = 1;
  m_uiStringCount = 0;
  m_uiHashSize = 0;
  m_uiHashTable = m_uiIdTable = m_uiTranslationTable = m_uiLastIdOffset = 0;
  m_bDualText = true;
  m_bByteSwapped = false;
  // Clearing the keys is enough, since an entry number is used only after its slot's key has
  // matched.
  for (CacheSlot& slot : m_cache) slot.key.store(nullptr, std::memory_order_relaxed);
}

// Does no range check, so the caller must know that offset + 4 lies inside the image. The 64-bit
// offset keeps table start plus index * 8 from wrapping.
std::uint32_t CVxMsgCatalog::word(std::uint64_t offset) const {
  const std::uint32_t value = readLittleEndian(m_pImage.get() + offset);
  return m_bByteSwapped ? __builtin_bswap32(value) : value;
}

void CVxMsgCatalog::reportInvalid(const char16_t* format) const { VX_TRACE(format, m_pModule, m_iLanguage); }

bool CVxMsgCatalog::Load(VX_HMODULE module, int language, const void* data, unsigned int size) {
  reset();
  // Set before the first check because reportInvalid() prints both.
  m_pModule = module;
  m_iLanguage = language;

  std::uint32_t magic = 0;
  // With no data or too little of it, magic stays 0 and fails the test below, so one branch
  // handles both errors.
  if (data != nullptr && size > kHeaderSize) std::memcpy(&magic, data, sizeof magic);
  if (magic != kMagic && magic != kMagicSwapped) {
    reportInvalid(
        u"Error: CVxMsgCatalog::Load() - Message catalog with handle:'%p:%i' is not valid (too short or bad "
        u"magic number).");
    return false;
  }

  m_pImage.reset(new unsigned char[size]);
  std::memcpy(m_pImage.get(), data, size);
  m_uiSize = size;
  // Must be set before the first call of word(), which depends on it.
  m_bByteSwapped = (magic == kMagicSwapped);
  m_bDualText = (readLittleEndian(m_pImage.get() + 4) == kDualTextRevision);
  m_uiStringCount = word(8);
  m_uiIdTable = word(12);
  m_uiTranslationTable = word(16);
  m_uiHashSize = word(20);
  m_uiHashTable = word(24);

  // The order matters: validateTexts() reads table entries without range checks and relies on
  // validateTables() having passed.
  if (!validateTables() || !validateTexts()) {
    reportInvalid(
        u"Error: CVxMsgCatalog::Load() - Message catalog with handle:'%p:%i' is not valid (tables or texts "
        u"outside the image).");
    reset();
    return false;
  }
  readHeader();
  return true;
}

bool CVxMsgCatalog::validateTables() const {
  const std::uint64_t size = m_uiSize;
  // Computed in 64 bits: a count of 0x20000000 would give 0 bytes in 32 bits and pass the check.
  const std::uint64_t tableBytes = std::uint64_t(m_uiStringCount) * 8;
  if (m_uiStringCount > 0 && (m_uiIdTable + tableBytes > size || m_uiTranslationTable + tableBytes > size))
    return false;
  // A slot holds the entry number plus one, with 0 for empty, so a value equal to the string count
  // is still valid.
  if (m_uiHashSize > 0) {
    if (m_uiHashTable + std::uint64_t(m_uiHashSize) * 4 > size) return false;
    // Every slot names an entry or is empty.
    for (std::uint32_t i = 0; i < m_uiHashSize; ++i)
      if (word(m_uiHashTable + std::uint64_t(i) * 4) > m_uiStringCount) return false;
  }
  return true;
}

bool CVxMsgCatalog::validateTexts() {
  // With no entries the table offsets were not checked, so nothing may be read through them.
  if (m_uiStringCount == 0) return true;
  // The start of the last id is the border in dual-text catalogs: a text starting above it is a
  // dual-text record, one at or below it is plain 8-bit text. textFits() needs this value, so it
  // is set before the loop.
  m_uiLastIdOffset = word(m_uiIdTable + std::uint64_t(m_uiStringCount - 1) * 8 + 4);
  bool oddWideText = false;
  for (std::uint32_t table : {m_uiIdTable, m_uiTranslationTable}) {
    for (std::uint32_t i = 0; i < m_uiStringCount; ++i) {
      TextRef ref;
      if (!textFits(table, i, ref)) return false;
      if (ref.hasWide && (ref.wide & 1u) != 0) oddWideText = true;
    }
  }
  if (oddWideText) {
    // The image is 16-byte aligned, so odd offsets are even one byte further on.
    m_pShiftedImage.reset(new unsigned char[std::size_t(m_uiSize) + 1]);
    // Filler byte. A text at image offset 101 starts at 102 in this copy and is thus aligned for
    // char16_t.
    m_pShiftedImage[0] = 0;
    std::memcpy(m_pShiftedImage.get() + 1, m_pImage.get(), m_uiSize);
  }
  return true;
}

// Makes the same choice between plain text and record as textAt(), but with range checks; the two
// must stay in step. Only the offset word of the 8-byte table entry is used, as text lengths come
// from the terminators.
bool CVxMsgCatalog::textFits(std::uint32_t tableOffset, std::uint32_t index, TextRef& ref) const {
  const std::uint64_t size = m_uiSize;
  const std::uint32_t offset = word(tableOffset + std::uint64_t(index) * 8 + 4);
  ref.hasWide = false;
  ref.wide = 0;
  if (m_bDualText && offset > m_uiLastIdOffset) {
    // A dual-text record: distance word, UTF-16 forms, 8-bit text at the distance.
    if (std::uint64_t(offset) + 4 + 2 > size) return false;
    // The distance counts from the start of the record: a record at 1000 with distance 30 has its
    // UTF-16 forms at 1004 and its 8-bit text at 1030.
    const std::uint64_t narrow = std::uint64_t(offset) + readLittleEndian(m_pImage.get() + offset);
    if (narrow >= size) return false;
    ref.narrow = static_cast<std::uint32_t>(narrow);
    ref.wide = offset + 4;
    ref.hasWide = true;
    // The first form must end inside the image.
    std::uint64_t p = ref.wide;
    while (p + 2 <= size && (m_pImage[p] != 0 || m_pImage[p + 1] != 0)) p += 2;
    if (p + 2 > size) return false;
  } else {
    if (offset >= size) return false;
    ref.narrow = offset;
  }
  // The terminator must lie inside the image, because strcmp() in the binary search and the
  // callers of GetStrA() read up to it.
  return std::memchr(m_pImage.get() + ref.narrow, 0, size - ref.narrow) != nullptr;
}

// Unchecked counterpart of textFits(), for entries that have passed it; the 32-bit sum cannot wrap
// then, as it was found to be below the image size.
CVxMsgCatalog::TextRef CVxMsgCatalog::textAt(std::uint32_t tableOffset, std::uint32_t index) const {
  const std::uint32_t offset = word(tableOffset + std::uint64_t(index) * 8 + 4);
  if (m_bDualText && offset > m_uiLastIdOffset)
    return TextRef{offset + readLittleEndian(m_pImage.get() + offset), offset + 4, true};
  return TextRef{offset, 0, false};
}

std::size_t CVxMsgCatalog::narrowLength(std::uint32_t offset) const {
  const void* end = std::memchr(m_pImage.get() + offset, 0, m_uiSize - offset);
  return end ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (m_pImage.get() + offset))
             : m_uiSize - offset;
}

const char16_t* CVxMsgCatalog::wideText(std::uint32_t offset) const {
  // The shifted copy exists only if validateTexts() met a record with an odd UTF-16 offset.
  const unsigned char* p = (offset & 1u) != 0 ? m_pShiftedImage.get() + 1 + offset : m_pImage.get() + offset;
  return reinterpret_cast<const char16_t*>(p);
}

const char16_t* CVxMsgCatalog::pluralForm(const TextRef& ref, int index) const {
  // The forms lie between the distance word and the 8-bit text; a record
  // that ends before the index-th form gives its last complete form.
  const std::uint64_t end = ref.narrow > ref.wide ? ref.narrow : m_uiSize;
  const auto formEnd = [&](std::uint64_t p) {
    while (p + 2 <= end && (m_pImage[p] != 0 || m_pImage[p + 1] != 0)) p += 2;
    return p;  // the zero unit, or a position without room for one
  };
  std::uint64_t form = ref.wide;
  for (int i = 0; i < index; ++i) {
    const std::uint64_t next = formEnd(form) + 2;
    // Moves on only if the next form ends with its zero unit before end. With "ab" at 100 and "cd"
    // at 106, the second form needs end to be at least 112; if the 8-bit text starts at 106, the
    // first form is kept.
    if (formEnd(next) + 2 > end) break;
    form = next;
  }
  // Each step is an even number of bytes, so every form has the parity of the first one, and the
  // shifted copy is there if it is needed.
  return wideText(static_cast<std::uint32_t>(form));
}

void CVxMsgCatalog::readHeader() {
  if (m_uiStringCount == 0) return;
  // The translation of entry 0 is taken as the header text; its id is not looked at.
  const TextRef ref = textAt(m_uiTranslationTable, 0);
  const std::string_view header(reinterpret_cast<const char*>(m_pImage.get()) + ref.narrow, narrowLength(ref.narrow));

  constexpr std::string_view kProjectLabel = "Project-Id-Version: ";
  if (const std::size_t at = header.find(kProjectLabel); at != std::string_view::npos) {
    const std::size_t start = at + kProjectLabel.size();
    const std::size_t end = header.find('\n', start);
    // A value that does not fit the field is left out: no cut value could
    // equal an accepted project id.
    if (end != std::string_view::npos && end - start < kProjectIdSize) {
      std::memcpy(m_szProjectId, header.data() + start, end - start);
      m_szProjectId[end - start] = '\0';
      const int depth = NormalizeSourcePath(m_szProjectId, m_szProjectPath);
      m_uiDepth = depth > 0 ? static_cast<unsigned int>(depth) : 0;
    }
  }

  constexpr std::string_view kPluralLabel = "Plural-Forms: ";
  constexpr std::string_view kPluralCount = "nplurals=";
  if (const std::size_t at = header.find(kPluralLabel); at != std::string_view::npos) {
    const std::size_t start = at + kPluralLabel.size();
    // Cuts "nplurals=3; plural=..." down to "nplurals=3". Without a semicolon the count keeps its
    // default.
    const std::size_t end = header.find(';', start);
    if (end != std::string_view::npos) {
      std::string_view field = header.substr(start, end - start);
      // The field reads as "nplurals=%d": the literal at once, then the
      // number after optional blanks and sign.
      if (field.starts_with(kPluralCount)) {
        field.remove_prefix(kPluralCount.size());
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
        // std::from_chars accepts a minus sign but no plus sign, so the plus is skipped by hand.
        if (!field.empty() && field.front() == '+') field.remove_prefix(1);
        int count = 0;
        const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), count);
        // A number too large for int sets ec and leaves the default. Zero and negative counts are
        // stored; they make GetStrW() fall back to the first form.
        if (ec == std::errc() && ptr != field.data()) m_iPluralCount = count;
      }
    }
  }
}

long CVxMsgCatalog::findEntry(const char* key) const {
  // The probe step is taken modulo size - 2, which would divide by zero for a table of two slots.
  // Smaller tables go to the binary search too.
  if (m_uiHashSize > 2) return findByHash(key);
  return findByBinarySearch(key);
}

long CVxMsgCatalog::findEntryCached(const char* key) const {
  const auto address = reinterpret_cast<std::uintptr_t>(key);
  // The slot is chosen from the address of the key, not its text, so the same text at two
  // addresses may occupy two slots.
  CacheSlot& slot = m_cache[((address >> 3) ^ (address >> 11)) % kCacheSlots];
  if (slot.key.load(std::memory_order_relaxed) == key) {
    const std::uint32_t entry = slot.entry.load(std::memory_order_relaxed);
    // The text is compared again because the caller may have reused the buffer for another key,
    // and because relaxed stores from two threads can leave a key beside another key's entry. A
    // mismatch only leads to the full search.
    if (entry < m_uiStringCount && idEquals(entry, key, std::strlen(key) + 1)) return entry;
  }
  const long entry = findEntry(key);
  // Failed lookups are not cached and run the search each time.
  if (entry >= 0) {
    slot.entry.store(static_cast<std::uint32_t>(entry), std::memory_order_relaxed);
    slot.key.store(key, std::memory_order_relaxed);
  }
  return entry;
}

bool CVxMsgCatalog::idEquals(std::uint32_t entry, const char* key, std::size_t keyBytes) const {
  // Equal up to and including the NUL: the id string is the key itself (or
  // the key followed by a plural id).
  const TextRef ref = textAt(m_uiIdTable, entry);
  // The first test keeps memcmp() inside the image. As keyBytes counts the NUL, "file" does not
  // match an id "files".
  return keyBytes <= m_uiSize - ref.narrow && std::memcmp(m_pImage.get() + ref.narrow, key, keyBytes) == 0;
}

long CVxMsgCatalog::findByHash(const char* key) const {
  const std::uint32_t h = hashKey(key);
  const std::uint32_t size = m_uiHashSize;
  std::uint32_t idx = h % size;
  // The step lies between 1 and size - 2, so a probe never stays on its slot.
  const std::uint32_t step = 1 + h % (size - 2);
  const std::size_t keyBytes = std::strlen(key) + 1;
  // A table without an empty slot must not be probed for ever.
  for (std::uint32_t probe = 0; probe < size; ++probe) {
    const std::uint32_t slot = word(m_uiHashTable + std::uint64_t(idx) * 4);
    if (slot == 0) return -1;
    if (idEquals(slot - 1, key, keyBytes)) return static_cast<long>(slot - 1);
    // Adds the step modulo size without overflow. With size 7 and h 13, idx is 6 and step is 4; 6
    // >= 3, so the next idx is 3, which is (6 + 4) % 7.
    if (idx >= size - step)
      idx -= size - step;
    else
      idx += step;
  }
  return -1;
}

// Searches the half-open range from low to high and relies on the id table being sorted; Load()
// does not check the order.
long CVxMsgCatalog::findByBinarySearch(const char* key) const {
  std::uint32_t low = 0;
  std::uint32_t high = m_uiStringCount;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const TextRef ref = textAt(m_uiIdTable, middle);
    // Unsigned byte order up to the first NUL: the order the ids are sorted in.
    const int cmp = std::strcmp(key, reinterpret_cast<const char*>(m_pImage.get()) + ref.narrow);
    if (cmp < 0)
      high = middle;
    else if (cmp > 0)
      low = middle + 1;
    else
      return static_cast<long>(middle);
  }
  return -1;
}

// The result points into the image and belongs to the catalog. If the text holds several forms
// split by NULs, the caller sees the first.
const char* CVxMsgCatalog::GetStrA(const char* id) const {
  if (id == nullptr || !m_pImage) return nullptr;
  const long entry = findEntryCached(id);
  if (entry < 0) return nullptr;
  const TextRef ref = textAt(m_uiTranslationTable, static_cast<std::uint32_t>(entry));
  return reinterpret_cast<const char*>(m_pImage.get()) + ref.narrow;
}

const char16_t* CVxMsgCatalog::GetStrW(const char* id) const {
  if (id == nullptr || !m_pImage) return nullptr;
  const long entry = findEntryCached(id);
  if (entry < 0) return nullptr;
  const TextRef ref = textAt(m_uiTranslationTable, static_cast<std::uint32_t>(entry));
  // Keeps two answers apart: nullptr for an unknown id, an empty text for an entry without UTF-16
  // forms.
  return ref.hasWide ? wideText(ref.wide) : kEmptyText;
}

const char16_t* CVxMsgCatalog::GetStrW(const char16_t* id, const char16_t* pluralId, int n,
                                       const char16_t* context) const {
  if (id == nullptr || !m_pImage) return nullptr;
  const std::size_t idLength = unitLength(id, kKeySize - 1);
  // Overlong ids are refused, not cut, since a cut key could match a different entry.
  if (idLength >= kKeySize - 1) return nullptr;

  char16_t wideKey[kKeySize];
  std::size_t keyLength = 0;
  if (context != nullptr && context[0] != u'\0') {
    const std::size_t contextLength = unitLength(context, kKeySize);
    // Context, separator and id together must leave one unit for the terminator.
    if (contextLength + 1 + idLength >= kKeySize) return nullptr;
    std::memcpy(wideKey, context, contextLength * sizeof(char16_t));
    wideKey[contextLength] = char16_t(kContextSeparator);
    keyLength = contextLength + 1;
  }
  std::memcpy(wideKey + keyLength, id, idLength * sizeof(char16_t));
  wideKey[keyLength + idLength] = u'\0';

  char key[kKeySize];
  if (toNarrowKey(wideKey, key) == 0) return nullptr;
  char plural[kKeySize];
  const bool hasPlural = pluralId != nullptr && pluralId[0] != u'\0';
  std::size_t pluralLength = 0;
  if (hasPlural && (pluralLength = toNarrowKey(pluralId, plural)) == 0) return nullptr;

  // The cache is bypassed because key is a local buffer, whose address says nothing about its
  // text.
  const long entry = findEntry(key);
  if (entry < 0) return nullptr;
  const TextRef translation = textAt(m_uiTranslationTable, static_cast<std::uint32_t>(entry));

  if (hasPlural) {
    // The id string of a plural entry holds the singular id, a NUL and the plural id.
    const TextRef idRef = textAt(m_uiIdTable, static_cast<std::uint32_t>(entry));
    // For "file", NUL, "files" at offset 500 this is 500 + 4 + 1 = 505.
    const std::uint64_t second = std::uint64_t(idRef.narrow) + narrowLength(idRef.narrow) + 1;
    const bool samePlural =
        second + pluralLength < m_uiSize && std::memcmp(m_pImage.get() + second, plural, pluralLength + 1) == 0;
    // A differing plural id is no failure: the lookup then returns the first form.
    if (samePlural) {
      int index = VX_PluralIndex(m_iLanguage, n);
      // Russian with n = 5 asks for index 2; a catalog declaring two forms gives index 1 instead.
      if (index > m_iPluralCount - 1) index = m_iPluralCount - 1;
      if (index >= 1) return translation.hasWide ? pluralForm(translation, index) : kEmptyText;
    }
  }
  return translation.hasWide ? wideText(translation.wide) : kEmptyText;
}

// Lowercases the path, drops what precedes a known root and returns the number of separators kept,
// or -1 for a null argument. "D:/Src/Velmora/UI/a.cpp" becomes "velmora/ui/a.cpp" with result 2.
// The target must have room for up to kSourcePathSize bytes.
int CVxMsgCatalog::NormalizeSourcePath(const char* path, char* target) {
  if (path == nullptr || target == nullptr) return -1;
  char lowered[kSourcePathSize];
  std::size_t length = 0;
  // Longer paths are cut to kSourcePathSize - 1 characters before the search for a root.
  while (length < kSourcePathSize - 1 && path[length] != '\0') {
    lowered[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[length])));
    ++length;
  }
  lowered[length] = '\0';

  const std::string_view text(lowered, length);
  std::size_t from = 0;
  // The order of the list decides: the first prefix found anywhere wins, even if a later one
  // occurs further left. Without a match the whole path is kept.
  for (std::string_view prefix : {"corvush7\\", "kestrel9\\", "velmora\\"}) {
    // A plain substring search in which "/" matches the prefix's "\".
    const auto same = [](char a, char b) { return a == b || (isSeparator(a) && isSeparator(b)); };
    const auto it = std::search(text.begin(), text.end(), prefix.begin(), prefix.end(), same);
    if (it != text.end()) {
      from = static_cast<std::size_t>(it - text.begin());
      break;
    }
  }
  const std::size_t kept = length - from;
  std::memmove(target, lowered + from, kept);
  target[kept] = '\0';
  return static_cast<int>(std::count_if(target, target + kept, isSeparator));
}
