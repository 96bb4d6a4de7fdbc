// CVxRTTICache.cpp - the catalog cache "rttiCache.bin": the catalog and the
// module file times as one compressed lite file in the storage folder.
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/profiler/CVxProfiler.h"
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "rtti/RttiState.h"

#include "w32_system/VxStorage.h"
#include "variant/internal/VariantAccess.h"
#include "w32_system/internal/VxFileReplace.h"

#include <cstdio>
#include <cstring>

using namespace qdr_internal::rtti;

namespace {

constexpr const char16_t* kCacheFileName = u"rttiCache.bin";

// The storage folder of the cache with its trailing "/"; the platform's
// status when there is none.
int cacheFolder(CVxStringW& folder) {
  char16_t buffer[4096];
  const int status = VX_GetStoragePath(buffer, sizeof(buffer) / sizeof(buffer[0]), VX_STORAGE_CACHE);
  if (status != VX_OK) return status;
  folder = buffer;
  folder += u'/';
  return VX_OK;
}

void emptyState() {
  CVxVariant& entries = catalog();
  {
    qdr_internal::TypeChangeScope typeChange(entries);
    entries.MakeNull();
  }
  fileTimes().clear();
}

}  // namespace

namespace qdr_internal::rtti {

int readCache(CVxLiteVariantR& reader) {
  emptyState();
  if (reader.LevelBegin(u"fileCache") != VX_OK || reader.LevelBegin(u"fileTimes") != VX_OK) return VX_E_NOTFOUND;
  FileTimeMap& times = fileTimes();
  if (reader.FirstValue() == VX_OK) {
    while (reader.IsNextValue()) {
      if (reader.GetCurrentType() == vxLV_INT64) {
        CVxStringW path = reader.GetCurrentName();
        if (!path.IsEmpty())
          times[std::move(path)] = FileTimeNode{reader.GetCurrentValue(static_cast<__int64>(0)), false};
      }
      if (reader.NextValue() != VX_OK) break;
    }
  }
  reader.LevelEnd();
  if (reader.LevelBegin(u"catalog") != VX_OK) return VX_E_NOTFOUND;

  CVxVariant loaded;
  loaded.EnableTypeChange(true);
  if (reader.FirstValue() == VX_OK && reader.IsNextValue()) reader.GetCurrentValue(loaded);
  reader.LevelEnd();
  reader.LevelEnd();

  const int count = loaded.GetCount();
  if (count <= 0 || loaded[0].GetName().IsEmpty()) return VX_OK;
  CVxVariant& entries = catalog();
  qdr_internal::TypeChangeScope typeChange(entries);
  void* const noCreator = nullptr;
  for (int i = 0; i < count; ++i) {
    // The file is outside input: only entries of the full entry shape stay,
    // and no creator address read from it is ever kept.
    if (!hasShapeOf(loaded[i], kRunTypeCacheEntry) || !hasShapeOf(loaded[i][0], kRunTypeClass)) continue;
    CVxVariant& entry = entries.Append(loaded[i]);
    entry[u"m_creator"] = noCreator;
  }
  return VX_OK;
}

}  // namespace qdr_internal::rtti

int CVxRTTI::loadCatalog() {
  SVxFunctionStopwatch stopwatch("CVxRTTI::loadCatalog");
  CatalogLockScope lock;
  if (!lock.ok()) return VX_E_NOTFOUND;
  emptyState();
  CVxStringW path;
  const int status = cacheFolder(path);
  if (status != VX_OK) return status;
  path += kCacheFileName;
  // The cache is a small file of the registry's own: a claim far beyond any
  // real catalog is refused (the catalog is rebuilt from the modules) rather
  // than inflated at every start.
  CVxLiteVariantR reader;
  if (reader.LoadFromFile(path.GetString(), false, false, kMaxLiteRecordRawLength) != VX_OK) return VX_E_NOTFOUND;
  return readCache(reader);
}

int CVxRTTI::saveCatalog() {
  SVxFunctionStopwatch stopwatch("CVxRTTI::saveCatalog");
  CatalogLockScope lock;
  if (!lock.ok()) return VX_E_NOTFOUND;
  if (CVxLogFile::Detail()) {
    VX_TRACE_AT(kSourceFile, __LINE__, u"Saving RTTI cache");
  }

  CVxLiteVariantW writer;
  if (writer.LevelBegin(u"fileCache") == VX_OK) {
    if (writer.LevelBegin(u"fileTimes") == VX_OK) {
      for (const auto& [path, node] : fileTimes()) writer.Set(node.time, path.GetString());
      writer.LevelEnd();
    }
    if (writer.LevelBegin(u"catalog") == VX_OK) {
      writer.Set(catalog(), u"catalog");
      writer.LevelEnd();
    }
    writer.LevelEnd();
  }
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);

  CVxStringW folder;
  const int status = cacheFolder(folder);
  if (status != VX_OK) return status;
  VX_CreateDirectory(folder.GetString(), 1, static_cast<unsigned>(-1));
  const CVxStringW target = folder + kCacheFileName;
  // Replaced through a temporary file beside it (a unique name, the old
  // file's mode): a reader never sees a half-written replacement, and a
  // failed write keeps the old cache. A first cache is written directly; a
  // reader meeting it half-written refuses it (its compressed form is cut).
  auto write = [&reader](const vxwchar* path) { return reader.SaveToFile(path, true, false, false); };
  const int result = qdr_internal::w32::replaceFileWith(target.GetString(), write);
  if (result != VX_OK) {
    VX_TRACE_AT(kSourceFile, __LINE__, u"Error: RTTI - can't save the class cache '%s' (%d).", target.GetString(),
                result);
  }
  return VX_OK;
}

namespace qdr_internal {

int RttiLoadCacheBytesForTest(const void* bytes, std::size_t size) {
  CatalogLockScope lock;
  if (!lock.ok()) return VX_E_NOTFOUND;
  // The bytes as a cache file holds them: "LV00" and the records, or the
  // compressed buffer "LV0Z".
  const auto* data = static_cast<const unsigned char*>(bytes);
  if (size >= 4 && std::memcmp(data, "LV00", 4) == 0) {
    data += 4;
    size -= 4;
  }
  CVxLiteVariantR reader;
  if (size > 0) {
    void* block = CVxAlloc::Alloc(0, size, 16);
    if (!block) return VX_E_OUTOFMEMORY;
    std::memcpy(block, data, size);
    reader.SetPointer(block, size, size);
  }
  return readCache(reader);
}

}  // namespace qdr_internal
