// Files: the open modes, read and write loops, size, set-end, times and the
// absolute path.
#include "w32_system/VxFile.h"

#include "DiagCapture.h"
#include "SpecialFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes the text in one VX_WriteFile call at the handle's current position and passes the status
// on. It moves no pointer first, so overwriting and appending depend on where the caller left the
// handle.
int writeText(VX_HFILE file, const std::string& text) {
  unsigned done = 0;
  int status = VX_WriteFile(file, text.data(), static_cast<unsigned>(text.size()), &done, nullptr);
  // The count is held against the text's length only when the status is VX_OK. On any other status
  // done is compared with itself, so judging a failed write is left to the caller.
  EXPECT_EQ(done, status == VX_OK ? text.size() : done);
  return status;
}

TEST(File, ModesCreateKeepAndTruncate) {
  qdr_test::TempDir dir;
  const std::u16string path = dir.fileW(u"a.bin");
  VX_HFILE file = nullptr;

  // A reading open does not create the missing file, and the handle variable still holds null
  // after the failure.
  EXPECT_EQ(VX_OpenFile(path.c_str(), VX_FILE_READ, 3, 0xFFFFFFFF, &file), VX_E_NOTFOUND);
  EXPECT_EQ(file, nullptr);

  // Open-or-create makes the file, then keeps its contents; set-end cuts the rest.
  ASSERT_EQ(VX_OpenFile(path.c_str(), VX_FILE_OPEN_OR_CREATE, 3, 0xFFFFFFFF, &file), VX_OK);
  EXPECT_EQ(writeText(file, "0123456789"), VX_OK);
  EXPECT_EQ(VX_CloseFile(file), VX_OK);
  ASSERT_EQ(VX_OpenFile(path.c_str(), VX_FILE_OPEN_OR_CREATE, 3, -1, &file), VX_OK);
  // A fresh handle starts at offset 0, so "abc" replaces "012" and the seven old bytes behind it
  // stay.
  EXPECT_EQ(writeText(file, "abc"), VX_OK);
  // This reads through the path while the handle is still open, so the written bytes must be in
  // the file before VX_CloseFile.
  EXPECT_EQ(qdr_test::readText(dir.file("a.bin")), "abc3456789");
  // The cut falls at the current position, which is 3 after the write. Seeking before this call
  // would change the resulting size.
  EXPECT_EQ(VX_SetEOF(file), VX_OK);
  unsigned __int64 size = 0;
  EXPECT_EQ(VX_GetFileSize(file, &size), VX_OK);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(VX_CloseFile(file), VX_OK);
  EXPECT_EQ(qdr_test::readText(dir.file("a.bin")), "abc");

  // Create-and-truncate starts from an empty file.
  ASSERT_EQ(VX_OpenFile(path.c_str(), VX_FILE_CREATE_TRUNCATE, 0, -1, &file), VX_OK);
  // Starting at -1 means the expected 0 must have been stored by the call. It also covers the
  // signed 64-bit form of the size argument, where the step above used the unsigned one.
  __int64 signedSize = -1;
  EXPECT_EQ(VX_GetFileSize(file, &signedSize), VX_OK);
  EXPECT_EQ(signedSize, 0);
  EXPECT_EQ(VX_CloseFile(file), VX_OK);

  EXPECT_EQ(VX_OpenFile(path.c_str(), 2, 3, -1, &file), VX_E_BADARG);
  EXPECT_EQ(VX_OpenFile(dir.pathW().c_str(), VX_FILE_READ, 3, -1, &file), VX_E_NOTFOUND);  // a folder
  // Create-and-truncate makes a file but not the folders leading to it, so the missing "no/such"
  // gives VX_E_NOTFOUND.
  EXPECT_EQ(VX_OpenFile(dir.fileW(u"no/such/x").c_str(), VX_FILE_CREATE_TRUNCATE, 0, -1, &file), VX_E_NOTFOUND);
  EXPECT_EQ(VX_CloseFile(nullptr), VX_E_BADARG);
}

TEST(File, ReadLoopsToTheEndAndSeeks) {
  qdr_test::TempDir dir;
  std::string text(100000, 'x');
  // The repeating alphabet ties each byte to its offset. The second read starts at 40000, and
  // 40000 % 26 is 12, so it must begin with 'm'; a chunk read twice or from the wrong place would
  // not match.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  qdr_test::writeText(dir.file("big.txt"), text);

  // Backslashes in the path mean "/".
  std::u16string path = dir.fileW(u"big.txt");
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  VX_HFILE file = nullptr;
  ASSERT_EQ(VX_OpenFile(path.c_str(), VX_FILE_READ, 3, -1, &file), VX_OK);
  std::vector<char> buffer(text.size() + 10);
  unsigned done = 0;
  EXPECT_EQ(VX_ReadFile(file, buffer.data(), 40000, &done, nullptr), VX_OK);
  EXPECT_EQ(done, 40000u);
  // Asking for more than is left reads to the end and is still VX_OK.
  EXPECT_EQ(VX_ReadFile(file, buffer.data() + 40000, 70000, &done, nullptr), VX_OK);
  EXPECT_EQ(done, 60000u);
  EXPECT_EQ(std::string(buffer.data(), text.size()), text);
  // At the end of the file a read still succeeds, so a caller recognises the end by done being 0
  // and not by the status.
  EXPECT_EQ(VX_ReadFile(file, buffer.data(), 10, &done, nullptr), VX_OK);
  EXPECT_EQ(done, 0u);

  unsigned __int64 position = 0;
  // Three bytes back from the end of 100000 is position 99997, so the following request for ten
  // bytes delivers three.
  EXPECT_EQ(VX_SetFilePointer(file, -3, VX_FILE_END, &position), VX_OK);
  EXPECT_EQ(position, text.size() - 3);
  EXPECT_EQ(VX_ReadFile(file, buffer.data(), 10, &done, nullptr), VX_OK);
  EXPECT_EQ(std::string(buffer.data(), done), text.substr(text.size() - 3));
  EXPECT_EQ(VX_SetFilePointer(file, 0, 7, nullptr), VX_E_BADARG);

  // A read-only handle refuses writes.
  EXPECT_EQ(VX_WriteFile(file, "x", 1, nullptr, nullptr), VX_E_BADARG);
  EXPECT_EQ(VX_CloseFile(file), VX_OK);
}

TEST(File, TimesAreLocalBrokenDownTimes) {
  qdr_test::TempDir dir;
  qdr_test::writeText(dir.file("t.txt"), "t");
  const std::time_t written = 1700000000;  // 2023-11-14 22:13:20 UTC
  const std::time_t accessed = 1600000000;
  // utimensat takes the access time first and the modification time second. The two values differ,
  // so mixing them up in VX_GetFileTimes would show.
  timespec times[2] = {{accessed, 0}, {written, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("t.txt").c_str(), times, 0), 0);

  VX_HFILE file = nullptr;
  ASSERT_EQ(VX_OpenFile(dir.fileW(u"t.txt").c_str(), VX_FILE_READ, 3, -1, &file), VX_OK);
  std::tm creation{}, lastWrite{}, lastAccess{};
  // Between them the two calls pass null for each of the three outputs once, so a caller may ask
  // for just the times it needs.
  ASSERT_EQ(VX_GetFileTimes(file, &creation, nullptr, &lastWrite), VX_OK);
  ASSERT_EQ(VX_GetFileTimes(file, nullptr, &lastAccess, nullptr), VX_OK);
  std::tm expected{};
  ::localtime_r(&written, &expected);
  // mktime reads its argument as local time, so getting the original seconds back shows that the
  // fields hold local time.
  EXPECT_EQ(std::mktime(&lastWrite), written);
  EXPECT_EQ(lastWrite.tm_year, expected.tm_year);
  EXPECT_EQ(lastWrite.tm_hour, expected.tm_hour);
  EXPECT_EQ(std::mktime(&lastAccess), accessed);
  // The file was made just now: its creation time is not the set write time.
  EXPECT_GT(std::mktime(&creation), written);
  EXPECT_EQ(VX_CloseFile(file), VX_OK);
  EXPECT_EQ(VX_GetFileTimes(nullptr, &creation, nullptr, nullptr), VX_E_BADARG);
}

TEST(File, UncPathIsTheAbsolutePath) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::u16string here(cwd, cwd + std::strlen(cwd));
  // The rows cover "." and empty segments being dropped, ".." removing the segment before it, ".."
  // at the root staying there, and a trailing slash going away. The last row prefixes the working
  // folder, using an empty prefix when that is "/" so that no double slash is expected.
  const struct {
    std::u16string path;
    std::u16string expected;
  } cases[] = {
      {u"/a/b/c.dll", u"/a/b/c.dll"},
      {u"\\a\\b\\..\\c.dll", u"/a/c.dll"},
      {u"/a/./b//c/", u"/a/b/c"},
      {u"/..", u"/"},
      {u"rel/x.dll", (here == u"/" ? u"" : here) + u"/rel/x.dll"},
  };
  for (const auto& c : cases) {
    // The path is fetched in two calls: a null buffer only yields the length, then a second call
    // with that length fills the buffer.
    unsigned length = 0;
    ASSERT_EQ(VX_GetUNCPath(c.path.c_str(), nullptr, &length), VX_OK);
    EXPECT_EQ(length, c.expected.size());
    // The length leaves out the terminator, so the buffer needs one unit more. The '#' filling
    // makes a missing terminator visible in the comparison.
    std::vector<vxwchar> buffer(length + 1, u'#');
    ASSERT_EQ(VX_GetUNCPath(c.path.c_str(), buffer.data(), &length), VX_OK);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(length, c.expected.size());
  }
  // Too small a buffer is refused and left alone.
  unsigned length = 3;
  // "/abcd" has five units and only three are offered, so the call must fail without writing even
  // a part of the path.
  vxwchar small[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(VX_GetUNCPath(u"/abcd", small, &length), VX_E_BADARG);
  EXPECT_EQ(small[0], u'#');
  EXPECT_EQ(VX_GetUNCPath(u"", nullptr, &length), VX_E_BADARG);
}

}  // namespace

// Reading opens take regular files only: a FIFO (which would block the open
// until a writer came), a device or a folder is refused at once.
TEST(File, ReadingRefusesEverythingButRegularFiles) {
  qdr_test::TempDir dir;
  qdr_test::Fifo fifo(dir.file("pipe"));
  ASSERT_TRUE(fifo.made());
  const std::u16string fifoPath = dir.fileW(u"pipe");
  for (const std::u16string& path :
       {fifoPath, std::u16string(u"/dev/null"), std::u16string(u"/dev/zero"), dir.pathW()}) {
    SCOPED_TRACE(qdr_test::toUtf8(path));
    // Starting from VX_OK keeps the expected VX_E_NOTFOUND from being a leftover value.
    int status = VX_OK;
    VX_HFILE file = nullptr;
    EXPECT_TRUE(qdr_test::returnsWithin(
        fifo, [&] { return VX_OpenFile(path.c_str(), VX_FILE_READ, 3, 0xFFFFFFFF, &file); }, status));
    EXPECT_EQ(status, VX_E_NOTFOUND);
    EXPECT_EQ(file, nullptr);
  }
  // A regular file opens and reads as before.
  qdr_test::writeText(dir.file("plain"), "abc");
  VX_HFILE file = nullptr;
  ASSERT_EQ(VX_OpenFile(dir.fileW(u"plain").c_str(), VX_FILE_READ, 3, 0xFFFFFFFF, &file), VX_OK);
  char buffer[4] = {};
  unsigned done = 0;
  // Four bytes are requested and three exist. The text is built from done, since the count is what
  // bounds the data.
  EXPECT_EQ(VX_ReadFile(file, buffer, 4, &done, nullptr), VX_OK);
  EXPECT_EQ(std::string(buffer, done), "abc");
  EXPECT_EQ(VX_CloseFile(file), VX_OK);
}
