// FileReplaceTest.cpp - the toolkit's whole-file replacement: what a failing
// writer leaves behind, and the errno table.
#include "w32_system/VxFile.h"
#include "w32_system/internal/VxFileReplace.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  // Bytes: the file holds exactly them, shorter than before included.
  EXPECT_EQ(qdr_internal::w32::replaceFileContents(dir.fileW(u"old.bin").c_str(), "new", 3), VX_OK);
  EXPECT_EQ(readAll(dir.file("old.bin")), "new");
  EXPECT_EQ(qdr_internal::w32::replaceFileContents(u"", "x", 1), VX_E_BADARG);
}

TEST(FileReplace, ErrnoTable) {
  const struct {
    int error;
    int status;
  } rows[] = {{ENOENT, VX_E_NOTFOUND}, {ENOTDIR, VX_E_NOTFOUND}, {ENOSPC, VX_E_OUTOFMEMORY},
              {EDQUOT, VX_E_OUTOFMEMORY}, {ENOMEM, VX_E_OUTOFMEMORY}, {ENAMETOOLONG, VX_E_BADARG},
              {EINVAL, VX_E_BADARG}, {EBADF, VX_E_BADARG}, {EACCES, VX_E_NOTSUPPORTED},
              {EPERM, VX_E_NOTSUPPORTED}, {ELOOP, VX_E_FAIL}, {EIO, VX_E_FAIL}};
  for (const auto& row : rows) EXPECT_EQ(qdr_internal::w32::statusFromErrno(row.error), row.status) << row.error;
}

}  // namespace
