// VxResources.cpp - numbered resources: the records of section "kes9RC".
#include "w32_system/VxResources.h"

#include "VxInternal.h"
#include "w32_system/internal/VxBytes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// Turns a module's resource section into a collection of numbered byte arrays.
// VX_RCDATAToCVxRscData finds the module's file, loads the section and passes it to
// VX_ParseRcDataSection, which checks each record before adding it. Every item holds its own copy
// of the bytes, so the section buffer can be freed after parsing. Results are built in a local
// collection and moved over at the end, so a failure leaves the caller's collection as it was.
CVxByteArrayW32::CVxByteArrayW32(const void* data, unsigned int size) {
  if (data && size > 0) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_bytes.assign(bytes, bytes + size);
  }
}

// `index` is the position in the order of adding, not the id. The result points into the
// collection, which keeps ownership.
const CVxByteArrayW32* CVxRscData::GetCVxByteArrayW32(int index, unsigned int* id) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  const auto& item = m_items[static_cast<std::size_t>(index)];
  if (id) *id = item.first;
  return &item.second;
}

// Ids are not compared, so a repeated id becomes a further item.
void CVxRscData::Add(unsigned int id, const void* data, unsigned int size) {
  m_items.emplace_back(id, CVxByteArrayW32(data, size));
}

namespace {

// Tag at 0, id at 4, data size at 8; the parser does not read the last four bytes.
constexpr std::size_t kRecordHeaderBytes = 16;

}  // namespace

int VX_ParseRcDataSection(const void* bytes, std::size_t size, CVxRscData& collection) {
  if (!bytes && size > 0) return VX_E_BADARG;
  qdr_internal::w32::LEByteReader section(bytes, size);
  CVxRscData parsed;
  while (section.remaining() > 0) {
    const std::size_t record = section.position();
    std::uint32_t tag = 0;
    if (!section.read(tag)) return VX_E_BADARG;
    if (tag == 0) continue;  // padding between records
    std::uint32_t id = 0;
    std::uint32_t dataSize = 0;
    // The whole header must be present before the two fields are read from it.
    if (tag != kVxRcDataRecordTag || !section.holds(record, kRecordHeaderBytes)) return VX_E_BADARG;
    section.readAt(record + 4, id);
    section.readAt(record + 8, dataSize);
    if (!section.holds(record + kRecordHeaderBytes, dataSize)) return VX_E_BADARG;
    parsed.Add(id, static_cast<const unsigned char*>(bytes) + record + kRecordHeaderBytes, dataSize);
    // The data and its padding to a multiple of 8; the padding may be cut at
    // the section's end.
    const std::size_t recordBytes = kRecordHeaderBytes + dataSize;
    // With 5 data bytes the record takes 21 and is padded to 24. The tag read already moved 4
    // bytes on, so 20 remain to skip.
    const std::size_t padded = (recordBytes + 7) & ~static_cast<std::size_t>(7);
    section.skip(padded - 4);
  }
  // The move would overwrite the module handle with that of `parsed`, so it is kept and put back.
  VX_HMODULE module = collection.m_hModule;
  collection = std::move(parsed);
  collection.m_hModule = module;
  return VX_OK;
}

int VX_RCDATAToCVxRscData(CVxRscData& collection, VX_HMODULE module) {
  std::string path = qdr_internal::w32::modulePath(module);
  if (path.empty()) return VX_E_NOTFOUND;
  void* data = nullptr;
  std::size_t size = 0;
  bool sectionMissing = false;
  int status =
      qdr_internal::w32::readModuleSection(path, kVxRcDataSectionName, SIZE_MAX, &data, &size, &sectionMissing);
  if (status != VX_OK) {
    // The status is not enough here: a file that cannot be opened also gives VX_E_NOTFOUND, but
    // leaves sectionMissing false.
    if (!sectionMissing) return status;
    collection.Clear();  // a module without resources
    collection.m_hModule = module;
    return VX_OK;
  }
  // The buffer comes from malloc, so free releases it on every return below.
  std::unique_ptr<void, decltype(&std::free)> owner(data, &std::free);
  CVxRscData parsed;
  status = VX_ParseRcDataSection(data, size, parsed);
  if (status != VX_OK) return status;
  collection = std::move(parsed);
  collection.m_hModule = module;
  return VX_OK;
}

int VX_RCDATAToCVxRscData(CVxRscData* collection, VX_HMODULE module) {
  return collection ? VX_RCDATAToCVxRscData(*collection, module) : VX_E_BADARG;
}
