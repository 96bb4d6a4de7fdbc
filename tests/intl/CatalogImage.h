// CatalogImage.h - builds message catalog images for the tests: GNU .mo
// layout in either byte order, with or without a hash table, plain or in the
// dual-text revision, so that each test states its catalog as a list of
// entries and can then damage the bytes on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qdr_test {

struct CatalogEntry {
  std::string id;                         // without context
  std::string context;                    // empty: none
  std::string pluralId;                   // empty: not a plural entry
  std::vector<std::string> forms;         // 8-bit translations (one unless plural)
  std::vector<std::u16string> wideForms;  // UTF-16 forms of a dual-text record

  std::string key() const { return context.empty() ? id : context + '\x04' + id; }
  std::string idString() const { return pluralId.empty() ? key() : key() + '\0' + pluralId; }
};

struct CatalogOptions {
  bool bigEndian = false;
  bool dualText = false;
  std::uint32_t hashSize = 0;  // 0: no hash table
  bool signedHash = true;      // hash bytes as signed values (the library's form)
  bool oddRecords = false;     // place dual-text records at odd offsets
};

inline std::uint32_t catalogHash(const std::string& key, bool signedBytes) {
  std::uint32_t h = 0;
  for (char c : key) {
    if (c == '\0') break;
    const std::uint32_t byte = signedBytes
                                   ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)))
                                   : static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    h = (h << 4) + byte;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

// The header entry (empty id) with the given project id and plural field.
inline CatalogEntry catalogHeader(const std::string& projectId, const std::string& pluralForms = "") {
  std::string text = "Project-Id-Version: " + projectId + "\nContent-Type: text/plain; charset=UTF-8\n";
  if (!pluralForms.empty()) text += "Plural-Forms: " + pluralForms + "\n";
  CatalogEntry header;
  header.forms = {text};
  header.wideForms = {std::u16string(text.begin(), text.end())};
  return header;
}

inline std::vector<unsigned char> buildCatalog(std::vector<CatalogEntry> entries, const CatalogOptions& options) {
  std::sort(entries.begin(), entries.end(),
            [](const CatalogEntry& a, const CatalogEntry& b) { return a.key() < b.key(); });
  const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
  std::vector<unsigned char> image(28 + 16 * std::size_t(n) + 4 * std::size_t(options.hashSize), 0);
  auto put = [&](std::size_t at, std::uint32_t value) {
    if (options.bigEndian) value = __builtin_bswap32(value);
    std::memcpy(image.data() + at, &value, 4);
  };
  auto putLittle = [&](std::size_t at, std::uint32_t value) { std::memcpy(image.data() + at, &value, 4); };
  const std::uint32_t idTable = 28, translationTable = 28 + 8 * n, hashTable = 28 + 16 * n;
  put(0, 0x950412deu);
  putLittle(4, options.dualText ? 0x54514C30u : 0u);
  put(8, n);
  put(12, idTable);
  put(16, translationTable);
  put(20, options.hashSize);
  put(24, hashTable);

  auto append = [&](const void* data, std::size_t size) {
    const std::size_t at = image.size();
    image.resize(at + size);
    std::memcpy(image.data() + at, data, size);
    return static_cast<std::uint32_t>(at);
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string s = entries[i].idString();
    put(idTable + 8 * i, static_cast<std::uint32_t>(s.size()));
    put(idTable + 8 * i + 4, append(s.c_str(), s.size() + 1));
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    std::string narrow;
    for (std::size_t f = 0; f < entries[i].forms.size(); ++f) {
      if (f > 0) narrow += '\0';
      narrow += entries[i].forms[f];
    }
    put(translationTable + 8 * i, static_cast<std::uint32_t>(narrow.size()));
    if (!options.dualText) {
      put(translationTable + 8 * i + 4, append(narrow.c_str(), narrow.size() + 1));
      continue;
    }
    // Dual-text record: distance, UTF-16 forms, 8-bit text.
    while ((image.size() % 4) != (options.oddRecords ? 1u : 0u)) image.push_back(0);
    std::u16string wide;
    for (const std::u16string& form : entries[i].wideForms) wide += form + u'\0';
    if (entries[i].wideForms.empty()) wide += u'\0';
    const std::uint32_t distance = 4 + static_cast<std::uint32_t>(wide.size() * 2);
    const std::uint32_t at = append(&distance, 4);
    append(wide.data(), wide.size() * 2);
    append(narrow.c_str(), narrow.size() + 1);
    put(translationTable + 8 * i + 4, at);
  }
  if (options.hashSize > 2) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t h = catalogHash(entries[i].key(), options.signedHash);
      std::uint32_t idx = h % options.hashSize;
      const std::uint32_t step = 1 + h % (options.hashSize - 2);
      auto slotAt = [&](std::uint32_t k) {
        std::uint32_t v;
        std::memcpy(&v, image.data() + hashTable + 4 * k, 4);
        return v;
      };
      while (slotAt(idx) != 0) idx = idx >= options.hashSize - step ? idx - (options.hashSize - step) : idx + step;
      put(hashTable + 4 * idx, i + 1);
    }
  }
  return image;
}

}  // namespace qdr_test
