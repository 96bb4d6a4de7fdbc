// Storage folders, directory creation and the settings store.
#include "w32_system/VxRegistry.h"
#include "w32_system/VxStorage.h"

#include "DiagCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the test is marked as failed and the result is 0, because the struct starts zeroed.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(Storage, FoldersOfEachKind) {
  vxwchar buffer[260];
  ASSERT_EQ(VX_GetStoragePath(buffer, 260, VX_STORAGE_CACHE), VX_OK);
  std::u16string standard(buffer);
  // "/Quillon Works" is 14 units long. Only the end is compared, since what comes before it
  // depends on the user and the host.
  EXPECT_EQ(standard.substr(standard.size() - 14), u"/Quillon Works");

  qdr_test::TempDir dir;
  // The root is given with a closing backslash, yet the paths expected below have a single "/"
  // after it.
  VX_SetStorageRoot((dir.pathW() + u"\\").c_str());
  // The kind is the index into this array, so its order must follow the VX_STORAGE constants. Kind
  // 4 is the first one past the end.
  const std::u16string kinds[] = {u"/data", u"/cache", u"/config", u"/temp"};
  for (int kind = VX_STORAGE_DATA; kind <= VX_STORAGE_TEMP; ++kind) {
    ASSERT_EQ(VX_GetStoragePath(buffer, 260, kind), VX_OK);
    EXPECT_EQ(std::u16string(buffer), dir.pathW() + kinds[kind]);
  }
  EXPECT_EQ(VX_GetStoragePath(buffer, 260, 4), VX_E_BADARG);
  buffer[0] = u'#';
  // "/cache" adds 6 units and the terminator one more, so a size of 6 over the root fails and 7
  // succeeds. The sum takes bytes for units, which holds for an ASCII temporary path.
  EXPECT_EQ(VX_GetStoragePath(buffer, static_cast<unsigned>(dir.path().size() + 6), VX_STORAGE_CACHE), VX_E_BADARG);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(VX_GetStoragePath(buffer, static_cast<unsigned>(dir.path().size() + 7), VX_STORAGE_CACHE), VX_OK);
  // Null drops the root set above and brings back the standard folders.
  VX_SetStorageRoot(nullptr);
  ASSERT_EQ(VX_GetStoragePath(buffer, 260, VX_STORAGE_CACHE), VX_OK);
  EXPECT_EQ(std::u16string(buffer), standard);
}

TEST(Storage, CreateDirectory) {
  qdr_test::TempDir dir;
  // The umask belongs to the whole process, so it is put back right after the call. At 0 it masks
  // nothing, and the 0775 found below is the function's own limit.
  const mode_t previousMask = ::umask(0);  // even so, nothing is made world-writable
  // The second argument, 1, asks for missing parents to be made as well. The path also mixes both
  // separators and ends in one.
  EXPECT_EQ(VX_CreateDirectory((dir.pathW() + u"\\a\\b\\c\\").c_str(), 1, 0xFFFFFFFF), VX_OK);
  ::umask(previousMask);
  EXPECT_EQ(modeOf(dir.file("a/b/c")), 0775u);
  EXPECT_EQ(modeOf(dir.file("a")), 0775u);
  EXPECT_EQ(VX_CreateDirectory(dir.fileW(u"a/b/c").c_str(), 1, 0), VX_OK);        // already there
  EXPECT_EQ(VX_CreateDirectory(dir.fileW(u"x/y").c_str(), 0, 0), VX_E_NOTFOUND);  // parent missing
  qdr_test::writeText(dir.file("plain"), "");
  // An existing plain file does not count as the directory being there already.
  EXPECT_EQ(VX_CreateDirectory(dir.fileW(u"plain").c_str(), 1, 0), VX_E_NOTFOUND);
  EXPECT_EQ(VX_CreateDirectory(u"", 1, 0), VX_E_BADARG);
}

// Each test gets a new fixture, so it starts with an empty store. The directory is made before
// SetUp and removed after TearDown, so the registry is pointed away from it while it still exists.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { VX_SetRegistryFolder(store.pathW().c_str()); }
  void TearDown() override { VX_SetRegistryFolder(nullptr); }
  qdr_test::TempDir store;
};

constexpr const char16_t* kKey = u"Software\\Quillon Works\\Misc\\Taskmarshal";

TEST_F(Registry, StringsAndNumbersRoundTrip) {
  vxwchar buffer[256] = {u'#', 0};
  EXPECT_EQ(VX_RegGetString(kKey, u"SocketName", buffer, 256), VX_E_NOTFOUND);
  EXPECT_EQ(buffer[0], u'#');

  // The value holds a comma, a blank, "=" and a non-ASCII letter, and all of them must survive
  // being stored in the file.
  ASSERT_EQ(VX_RegSetString(kKey, u"SocketName", u"qdr-sched, \u00e9=1"), VX_OK);
  ASSERT_EQ(VX_RegGetString(kKey, u"SocketName", buffer, 256), VX_OK);
  EXPECT_EQ(std::u16string(buffer), u"qdr-sched, \u00e9=1");
  // "/" and "\" name the same key.
  ASSERT_EQ(VX_RegGetString(u"Software/Quillon Works/Misc/Taskmarshal", u"SocketName", buffer, 256), VX_OK);
  // The text has 14 units. A value that exists but does not fit gives another status than a
  // missing one.
  EXPECT_EQ(VX_RegGetString(kKey, u"SocketName", buffer, 5), VX_E_BADARG);

  unsigned value = 7;
  EXPECT_EQ(VX_RegGetDWord(kKey, u"SocketName", &value), VX_E_NOTFOUND);  // not a number
  EXPECT_EQ(value, 7u);
  // The largest 32-bit value shows that numbers are kept unsigned. It can also be read back as
  // decimal text.
  ASSERT_EQ(VX_RegSetDWord(kKey, u"Port", 4294967295u), VX_OK);
  ASSERT_EQ(VX_RegGetDWord(kKey, u"Port", &value), VX_OK);
  EXPECT_EQ(value, 4294967295u);
  ASSERT_EQ(VX_RegGetString(kKey, u"Port", buffer, 256), VX_OK);
  EXPECT_EQ(std::u16string(buffer), u"4294967295");

  EXPECT_EQ(VX_RegDeleteValue(kKey, u"Port"), VX_OK);
  EXPECT_EQ(VX_RegDeleteValue(kKey, u"Port"), VX_E_NOTFOUND);
  EXPECT_EQ(VX_RegGetDWord(kKey, u"Port", &value), VX_E_NOTFOUND);
  EXPECT_EQ(VX_RegSetString(kKey, u"", u"x"), VX_E_BADARG);

  // The store's file is private to the user.
  EXPECT_EQ(modeOf(store.file("registry.ini")), 0600u);
}

TEST_F(Registry, MadeFolderIsPrivateAndOpenStoresAreRefused) {
  // Neither folder of this path exists yet; the first write makes them.
  VX_SetRegistryFolder(store.fileW(u"sub/settings").c_str());
  ASSERT_EQ(VX_RegSetDWord(kKey, u"Value", 1), VX_OK);
  EXPECT_EQ(modeOf(store.file("sub/settings")), 0700u);

  ::chmod(store.file("sub/settings").c_str(), 0777);
  qdr_test::DiagCapture capture;
  unsigned value = 0;
  // Others may now write to the folder, so reading is refused as well as writing. Each refusal
  // reports one assertion, which gives the count of 2.
  EXPECT_EQ(VX_RegGetDWord(kKey, u"Value", &value), VX_E_NOTSUPPORTED);
  EXPECT_EQ(VX_RegSetDWord(kKey, u"Value", 2), VX_E_NOTSUPPORTED);
  EXPECT_EQ(capture.assertionCount(), 2u);
  EXPECT_TRUE(capture.containsMessage(u"written by others"));

  ::chmod(store.file("sub/settings").c_str(), 0700);
  ::chmod(store.file("sub/settings/registry.ini").c_str(), 0666);
  // The folder is private again, so this refusal comes from the mode of the file itself.
  EXPECT_EQ(VX_RegGetDWord(kKey, u"Value", &value), VX_E_NOTSUPPORTED);
  ::chmod(store.file("sub/settings/registry.ini").c_str(), 0600);
  EXPECT_EQ(VX_RegGetDWord(kKey, u"Value", &value), VX_OK);
  // Still 1: the refused write of 2 never reached the file.
  EXPECT_EQ(value, 1u);
}

}  // namespace
