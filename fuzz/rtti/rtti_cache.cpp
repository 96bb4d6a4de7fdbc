// Fuzz target: the class registry's cache file from outside. The bytes are
// loaded as "rttiCache.bin" would be; every entry that survives must have the
// catalog entry's shape and no creator, and a lookup over the result must not
// call anything read from the file.
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "qdr_system/variant/CVxVariant.h"
#include "w32_system/VxDiag.h"
#include "w32_system/VxStorage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
void quiet(void*, const SVxDiagRecord&) {}

std::string& storageRoot() {
  static std::string root;
  return root;
}

void removeStorageRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(storageRoot(), ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VX_SetDiagSink(&quiet, nullptr);
  // A storage root and a module folder of its own: nothing of the user's is read.
  char root[] = "/tmp/qdr_fuzz_rtti_XXXXXX";
  if (!::mkdtemp(root)) std::abort();
  const std::string path(root);
  storageRoot() = path;
  std::atexit(&removeStorageRoot);
  VX_SetStorageRoot(std::u16string(path.begin(), path.end()).c_str());
  qdr_internal::RttiResetForTest(u"/nonexistent-fuzz-folder/");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  qdr_internal::RttiLoadCacheBytesForTest(data, size);
  CVxVariant catalog;
  qdr_internal::RttiCatalogForTest(catalog);
  for (int i = 0; i < catalog.GetCount(); ++i) {
    const CVxVariant& entry = catalog[i];
    if (entry.GetRunType().GetName() != CVxStringA("RVxRTTICacheEntry") || entry[u"m_creator"].GetVoidPtr()) {
      std::fprintf(stderr, "a cache entry kept its creator or the wrong shape\n");
      __builtin_trap();
    }
  }
  if (catalog.GetCount() > 0) {
    const CVxStringA name(catalog[0].GetName().GetString());
    if (CVxRTTI::Create_Fx(name.GetString())) __builtin_trap();
  }
  (void)qdr_internal::RttiFileTimesForTest();
  return 0;
}
