// FileReplaceTest.cpp - the toolkit's whole-file replacement: what a failing
// writer leaves behind, and the errno table.
#include "w32_system/VxFile.h"
#include "w32_system/internal/VxFileReplace.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t entries(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(FileReplace, AFailingWriterLeavesWhatWasThere) {
  qdr_test::TempDir dir;
  int calls = 0;
  auto failing = [&](const vxwchar*) {
    ++calls;
    return VX_E_OUTOFMEMORY;
  };
  // No old file: the one the call made is removed again.
  EXPECT_EQ(qdr_internal::w32::replaceFileWith(dir.fileW(u"new.bin").c_str(), failing), VX_E_OUTOFMEMORY);
  EXPECT_EQ(entries(dir.path()), 0u);
  // An old file: kept whole, no temporary file left.
  { std::ofstream(dir.file("old.bin"), std::ios::binary) << "old content"; }
  EXPECT_EQ(qdr_internal::w32::replaceFileWith(dir.fileW(u"old.bin").c_str(), failing), VX_E_OUTOFMEMORY);
  EXPECT_EQ(readAll(dir.file("old.bin")), "old content");
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_EQ(calls, 2);
  // A writer that throws: the same, and no descriptor stays open.
  const std::size_t descriptors = entries("/proc/self/fd");
  auto throwing = [](const vxwchar*) -> int { throw std::bad_alloc(); };
  EXPECT_THROW(qdr_internal::w32::replaceFileWith(dir.fileW(u"new.bin").c_str(), throwing), std::bad_alloc);
  EXPECT_THROW(qdr_internal::w32::replaceFileWith(dir.fileW(u"old.bin").c_str(), throwing), std::bad_alloc);
  EXPECT_EQ(readAll(dir.file("old.bin")), "old content");
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_EQ(entries("/proc/self/fd"), descriptors);
  // Bytes: the file holds exactly them, shorter than before included.
  EXPECT_EQ(qdr_internal::w32::replaceFileContents(dir.fileW(u"old.bin").c_str(), "new", 3), VX_OK);
  EXPECT_EQ(readAll(dir.file("old.bin")), "new");
  EXPECT_EQ(qdr_internal::w32::replaceFileContents(u"", "x", 1), VX_E_BADARG);
}

TEST(FileReplace, LongNamesAndSetIdBitsAreReplacedToo) {
  qdr_test::TempDir dir;
  // A 250-byte name leaves no room for the temporary's suffix: the temporary
  // gets a shorter name, and the file is still replaced (a hard link to the
  // old file keeps the old content), with its mode, set-user bit included.
  const std::string name(250, 'n');
  const std::string path = dir.file(name);
  { std::ofstream(path, std::ios::binary) << "old content"; }
  ASSERT_EQ(::chmod(path.c_str(), 04750), 0);
  ASSERT_EQ(::link(path.c_str(), dir.file("other").c_str()), 0);
  EXPECT_EQ(
      qdr_internal::w32::replaceFileContents(dir.fileW(std::u16string(name.begin(), name.end())).c_str(), "new", 3),
      VX_OK);
  EXPECT_EQ(readAll(path), "new");
  EXPECT_EQ(readAll(dir.file("other")), "old content");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 04750u);
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(FileReplace, WhatIsNoRegularFileIsWrittenAsItIs) {
  qdr_test::TempDir dir;
  // A named pipe stays a pipe and gets the bytes.
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(qdr_internal::w32::replaceFileContents(dir.fileW(u"pipe").c_str(), "abc", 3), VX_OK);
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got), "abc");
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(entries(dir.path()), 1u);
  // So does a descriptor's link in /proc, whose text names no file.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string link = "/proc/self/fd/" + std::to_string(ends[1]);
  EXPECT_EQ(qdr_internal::w32::replaceFileContents(std::u16string(link.begin(), link.end()).c_str(), "xyz", 3), VX_OK);
  ::close(ends[1]);
  char piped[8] = {};
  EXPECT_EQ(::read(ends[0], piped, sizeof piped), 3);
  EXPECT_EQ(std::string(piped), "xyz");
  ::close(ends[0]);
}

TEST(FileReplace, ErrnoTable) {
  const struct {
    int error;
    int status;
  } rows[] = {{ENOENT, VX_E_NOTFOUND},    {ENOTDIR, VX_E_NOTFOUND},   {ENOSPC, VX_E_OUTOFMEMORY},
              {EDQUOT, VX_E_OUTOFMEMORY}, {ENOMEM, VX_E_OUTOFMEMORY}, {ENAMETOOLONG, VX_E_BADARG},
              {EINVAL, VX_E_BADARG},      {EBADF, VX_E_BADARG},       {EACCES, VX_E_NOTSUPPORTED},
              {EPERM, VX_E_NOTSUPPORTED}, {ELOOP, VX_E_FAIL},         {EIO, VX_E_FAIL}};
  for (const auto& row : rows) EXPECT_EQ(qdr_internal::w32::statusFromErrno(row.error), row.status) << row.error;
}

}  // namespace
