// FolderProcessTest.cpp - the registry as a host process meets it: the
// library, the platform layer and a host program copied into a folder of
// their own with one test module, run twice; the second process works from
// the cache the first one wrote.
#include "OutsideTool.h"
#include "RttiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

// Runs the probe and gives its "key: value" lines.
std::map<std::string, std::string> runProbe(const std::string& folder, const std::string& storage) {
  std::map<std::string, std::string> lines;
  const std::string command = "'" + folder + "/rtti_probe' '" + storage + "' 2>/dev/null";
  const qdr_test::CommandResult probe = qdr_test::runCommand(command);
  if (probe.status == -1) return lines;
  for (std::string line : probe.lines()) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  lines["exit"] = std::to_string(probe.status);
  return lines;
}

// The library, the platform layer, the probe and one module in a folder of their own.
void installInto(const qdr_test::TempDir& folder) {
  for (const char* name : {"K9_qdr_system.dll", "K9_w32_system.dll", "rtti_probe"})
    std::filesystem::copy_file(qdr_test::binaryDir() + "/" + name, folder.file(name));
  std::filesystem::copy_file(qdr_test::binaryDir() + "/rttimod_alpha.dll", folder.file("qdr_a.dll"));
}

}  // namespace

TEST(RegistryFolder, ACopiedInstallationWalksTheRequestRoadAndReusesItsCache) {
  qdr_test::TempDir folder;
  qdr_test::TempDir storage;
  installInto(folder);

  auto first = runProbe(folder.path(), storage.path());
  EXPECT_EQ(first["exit"], "0");
  EXPECT_EQ(first["save"], "0");
  EXPECT_NE(first["xml"].find("<variant version=\"1.0\">"), std::string::npos);
  EXPECT_NE(first["xml"].find("<seven runtype=\"vx_int32\" value=\"7\"/>"), std::string::npos);
  EXPECT_EQ(first["release"], "0");
  EXPECT_EQ(first["alpha"], "CRttiAlpha");
  EXPECT_EQ(first["entries"], "2");
  EXPECT_EQ(first["folder"], std::filesystem::canonical(folder.path()).string() + "/");
  // The library, the platform layer (which declares nothing) and the module.
  EXPECT_EQ(first["reads"], "3");
  EXPECT_TRUE(std::filesystem::exists(storage.path() + "/cache/rttiCache.bin"));

  auto second = runProbe(folder.path(), storage.path());
  EXPECT_EQ(second["exit"], "0");
  EXPECT_EQ(second["alpha"], "CRttiAlpha");
  EXPECT_EQ(second["entries"], "2");
  // Only the file that declared nothing is read again.
  EXPECT_EQ(second["reads"], "1");
}

TEST(RegistryFolder, ARewrittenCacheKeepsItsModeAndLeavesNoTemporaryFile) {
  qdr_test::TempDir folder;
  qdr_test::TempDir storage;
  installInto(folder);
  EXPECT_EQ(runProbe(folder.path(), storage.path())["exit"], "0");
  const std::string cache = storage.path() + "/cache/rttiCache.bin";
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(cache));
  fs::permissions(cache, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const auto before = fs::last_write_time(cache);
  // A module gone: the catalog changes and the cache is written again.
  fs::remove(folder.file("qdr_a.dll"));
  EXPECT_EQ(runProbe(folder.path(), storage.path())["exit"], "0");
  ASSERT_NE(fs::last_write_time(cache), before) << "the cache was not written again";
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(storage.path() + "/cache"), {}), 1);
}
