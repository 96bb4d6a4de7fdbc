// RttiTestSupport.h - folders of module files for the class registry's tests.
//
// A RegistryScenario gives each test a module folder and a storage folder of
// its own: the test copies the test modules (built under names that match no
// pattern) into the folder under the names its case needs, then points the
// registry at it with reset(), which forgets the catalog, the file times and
// the first-lookup flag and reads the (test's own) cache, as a new process
// would. Modules that a test loaded stay loaded; each folder's paths are new.
#pragma once

#include "DiagCapture.h"
#include "TempDir.h"

#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "w32_system/VxStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qdr_test {

inline std::string binaryDir() { return std::string(QDR_TEST_BINARY_DIR) + "/bin"; }

class RegistryScenario : public ::testing::Test {
 protected:
  void SetUp() override { VX_SetStorageRoot(storage_.pathW().c_str()); }
  void TearDown() override {
    // Back to a registry without a folder, so that no later test scans one.
    qdr_internal::RttiResetForTest(u"/nonexistent-registry-folder/");
    VX_SetStorageRoot(nullptr);
  }

  // Copies bin/<buildName> into the folder as `name`.
  void add(const std::string& buildName, const std::string& name) {
    std::filesystem::copy_file(binaryDir() + "/" + buildName, folder_.file(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // A symbolic link to bin/<buildName>: the registry follows it to the one file.
  void link(const std::string& buildName, const std::string& name) {
    std::filesystem::create_symlink(binaryDir() + "/" + buildName, folder_.file(name));
  }
  int reset() { return qdr_internal::RttiResetForTest(folder_.pathW().c_str()); }

  // The canonical path of a file in the folder, as the catalog names it.
  std::u16string canonical(const std::string& name) const {
    const std::string path = std::filesystem::canonical(folder_.file(name)).string();
    return std::u16string(path.begin(), path.end());
  }
  std::string cacheFile() const { return storage_.path() + "/cache/rttiCache.bin"; }

  static CVxVariant catalog() {
    CVxVariant entries;
    qdr_internal::RttiCatalogForTest(entries);
    return entries;
  }

  TempDir folder_;
  TempDir storage_;
};

}  // namespace qdr_test
