// VxResources.cpp - numbered resources: the records of section "kes9RC".
#include "w32_system/VxResources.h"

#include "VxInternal.h"

#include <cstdlib>
#include <cstring>
#include <memory>

CVxByteArrayW32::CVxByteArrayW32(const void* data, unsigned int size) {
  if (data && size > 0) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_bytes.assign(bytes, bytes + size);
  }
}

const CVxByteArrayW32* CVxRscData::GetCVxByteArrayW32(int index, unsigned int* id) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  const auto& item = m_items[static_cast<std::size_t>(index)];
  if (id) *id = item.first;
  return &item.second;
}

void CVxRscData::Add(unsigned int id, const void* data, unsigned int size) {
  m_items.emplace_back(id, CVxByteArrayW32(data, size));
}

namespace {

constexpr std::size_t kRecordHeaderBytes = 16;

std::uint32_t readU32(const unsigned char* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);  // little-endian, unaligned
  return value;
}

}  // namespace

int VX_ParseRcDataSection(const void* bytes, std::size_t size, CVxRscData& collection) {
  if (!bytes && size > 0) return VX_E_BADARG;
  const auto* section = static_cast<const unsigned char*>(bytes);
  CVxRscData parsed;
  std::size_t position = 0;
  while (position < size) {
    const std::size_t left = size - position;
    if (left < 4) return VX_E_BADARG;
    std::uint32_t tag = readU32(section + position);
    if (tag == 0) {  // padding between records
      position += 4;
      continue;
    }
    if (tag != kVxRcDataRecordTag || left < kRecordHeaderBytes) return VX_E_BADARG;
    std::uint32_t id = readU32(section + position + 4);
    std::uint32_t dataSize = readU32(section + position + 8);
    if (dataSize > left - kRecordHeaderBytes) return VX_E_BADARG;
    parsed.Add(id, section + position + kRecordHeaderBytes, dataSize);
    // The data and its padding to a multiple of 8; the padding may be cut at
    // the section's end.
    std::size_t recordBytes = kRecordHeaderBytes + dataSize;
    std::size_t padded = (recordBytes + 7) & ~static_cast<std::size_t>(7);
    position += padded < left ? padded : left;
  }
  VX_HMODULE module = collection.m_hModule;
  collection = std::move(parsed);
  collection.m_hModule = module;
  return VX_OK;
}

int VX_RCDATAToCVxRscData(CVxRscData& collection, VX_HMODULE module) {
  std::string path = w32_internal::modulePath(module);
  if (path.empty()) return VX_E_NOTFOUND;
  void* data = nullptr;
  std::size_t size = 0;
  bool sectionMissing = false;
  int status = w32_internal::readModuleSection(path, kVxRcDataSectionName, SIZE_MAX, &data, &size, &sectionMissing);
  if (status != VX_OK) {
    if (!sectionMissing) return status;
    collection.Clear();  // a module without resources
    collection.m_hModule = module;
    return VX_OK;
  }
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
