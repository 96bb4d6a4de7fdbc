// VxFile.cpp - files over POSIX descriptors.
#include "w32_system/VxFile.h"

#include "VxInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Implements the library's file calls over POSIX descriptors. A handle is a heap object that owns
// one descriptor: VX_OpenFile makes it, the other handle calls borrow it and VX_CloseFile ends
// both. UTF-16 paths pass through pathToUtf8 before they reach the kernel, and failed system calls
// mostly come back through statusFromErrno as VX_E_ codes. Reads, writes, seeks and VX_SetEOF
// share the descriptor's file offset, so their order matters.
struct SVxFile {
  int fd;
};

namespace qdr_internal::w32 {

std::string pathToUtf8(const vxwchar* path) {
  std::string out;
  if (!path) return out;
  appendUtf8(out, path, std::char_traits<char16_t>::length(path));
  // Replacing single bytes cannot damage a character: in UTF-8 each byte of a multi-byte sequence
  // is 0x80 or above, so 0x5C is a real backslash.
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Several causes share one code, so a caller that needs the exact cause must look at errno itself.
// A full disk or an exhausted quota counts as out of memory, as does a write of zero bytes in
// VX_WriteFile.
int statusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return VX_E_NOTFOUND;
    case ENOMEM:
    case ENOSPC:
    case EDQUOT: return VX_E_OUTOFMEMORY;
    case EINVAL:
    case ENAMETOOLONG:
    case EBADF: return VX_E_BADARG;
    case EACCES:
    case EPERM: return VX_E_NOTSUPPORTED;
    default: return VX_E_FAIL;
  }
}

// On success the caller owns *fd and must close it. On failure *fd is -1 and *size is left alone.
int openRegularFileForReading(const std::string& path, int* fd, std::uint64_t* size) {
  *fd = -1;
  int opened;
  do {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat could
    // refuse it.
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return statusFromErrno(errno);
  struct stat info {};
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(opened);
    return VX_E_NOTFOUND;
  }
  // Regular files never block; the flag goes so that later reads behave as usual.
  const int statusFlags = ::fcntl(opened, F_GETFL);
  if (statusFlags < 0 || ::fcntl(opened, F_SETFL, statusFlags & ~O_NONBLOCK) < 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(opened);
    return statusFromErrno(error);
  }
  if (size) *size = static_cast<std::uint64_t>(info.st_size);
  *fd = opened;
  return VX_OK;
}

}  // namespace qdr_internal::w32

using qdr_internal::w32::statusFromErrno;

// The share and attributes arguments have no effect. *handle is written only on success, and the
// caller then owes a VX_CloseFile.
int VX_OpenFile(const vxwchar* path, unsigned int mode, unsigned int /*share*/, unsigned int /*attributes*/,
                VX_HFILE* handle) {
  if (!path || !*path || !handle) return VX_E_BADARG;
  int flags = O_CLOEXEC;
  switch (mode) {
    case VX_FILE_READ: flags |= O_RDONLY; break;
    case VX_FILE_OPEN_OR_CREATE: flags |= O_RDWR | O_CREAT; break;
    case VX_FILE_CREATE_TRUNCATE: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    default: return VX_E_BADARG;
  }
  std::string name = qdr_internal::w32::pathToUtf8(path);
  int fd;
  if (mode == VX_FILE_READ) {
    // Only regular files are read: a FIFO, device or folder is refused.
    const int status = qdr_internal::w32::openRegularFileForReading(name, &fd);
    if (status != VX_OK) return status;
  } else {
    do {
      // 0666 is only the upper bound for a new file's permissions; the process's umask takes bits
      // away.
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return statusFromErrno(errno);
    // A folder is no file to write.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      return VX_E_NOTFOUND;
    }
  }
  // The nothrow form reports failure as null, so the descriptor can still be closed below instead
  // of being lost to an exception.
  auto* file = new (std::nothrow) SVxFile{fd};
  if (!file) {
    ::close(fd);
    return VX_E_OUTOFMEMORY;
  }
  *handle = file;
  return VX_OK;
}

// read() may deliver less than asked, so the loop goes on until `count` bytes or the end of the
// file. Reaching the end is still VX_OK: with 10 bytes left and a count of 16, *done becomes 10.
// After an error *done tells how many bytes had already arrived.
int VX_ReadFile(VX_HFILE handle, void* buffer, unsigned int count, unsigned int* done, void* overlapped) {
  if (done) *done = 0;
  if (!handle || (!buffer && count > 0) || overlapped) return VX_E_BADARG;
  auto* bytes = static_cast<char*>(buffer);
  unsigned int total = 0;
  while (total < count) {
    ssize_t n = ::read(handle->fd, bytes + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = total;
      return statusFromErrno(errno);
    }
    if (n == 0) break;  // end of file
    total += static_cast<unsigned int>(n);
  }
  if (done) *done = total;
  return VX_OK;
}

int VX_WriteFile(VX_HFILE handle, const void* data, unsigned int count, unsigned int* done, void* overlapped) {
  if (done) *done = 0;
  if (!handle || (!data && count > 0) || overlapped) return VX_E_BADARG;
  const auto* bytes = static_cast<const char*>(data);
  unsigned int total = 0;
  while (total < count) {
    // A short write is continued from where it stopped; the offset has then moved by `total`
    // bytes, even if a later round fails.
    ssize_t n = ::write(handle->fd, bytes + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = total;
      return statusFromErrno(errno);
    }
    if (n == 0) {  // nothing written and no error: the device is full
      if (done) *done = total;
      return VX_E_OUTOFMEMORY;
    }
    total += static_cast<unsigned int>(n);
  }
  if (done) *done = total;
  return VX_OK;
}

int VX_GetFileSize(VX_HFILE handle, unsigned __int64* size) {
  if (!handle || !size) return VX_E_BADARG;
  struct stat info {};
  if (::fstat(handle->fd, &info) != 0) return statusFromErrno(errno);
  *size = static_cast<unsigned __int64>(info.st_size);
  return VX_OK;
}

// The signed form leaves *size untouched on failure; the null handle is caught by the unsigned
// overload.
int VX_GetFileSize(VX_HFILE handle, __int64* size) {
  if (!size) return VX_E_BADARG;
  unsigned __int64 value = 0;
  int status = VX_GetFileSize(handle, &value);
  if (status == VX_OK) *size = static_cast<__int64>(value);
  return status;
}

int VX_SetFilePointer(VX_HFILE handle, __int64 offset, int origin, unsigned __int64* newPosition) {
  if (!handle) return VX_E_BADARG;
  int whence = origin == VX_FILE_BEGIN     ? SEEK_SET
               : origin == VX_FILE_CURRENT ? SEEK_CUR
               : origin == VX_FILE_END     ? SEEK_END
                                           : -1;
  // -1 can mark an unknown origin because the SEEK_ constants used here are not negative.
  if (whence < 0) return VX_E_BADARG;
  off_t position = ::lseek(handle->fd, static_cast<off_t>(offset), whence);
  if (position < 0) return statusFromErrno(errno);
  if (newPosition) *newPosition = static_cast<unsigned __int64>(position);
  return VX_OK;
}

// Makes the current offset the file's length. In a file of 100 bytes, offset 40 cuts it to 40,
// while offset 150 extends it with 50 zero bytes.
int VX_SetEOF(VX_HFILE handle) {
  if (!handle) return VX_E_BADARG;
  // Moving by 0 from the current place only asks for the offset.
  off_t position = ::lseek(handle->fd, 0, SEEK_CUR);
  if (position < 0) return statusFromErrno(errno);
  int result;
  do {
    result = ::ftruncate(handle->fd, position);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? VX_OK : statusFromErrno(errno);
}

int VX_CloseFile(VX_HFILE handle) {
  if (!handle) return VX_E_BADARG;
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  int result = ::close(handle->fd);
  // Taken before the delete, which could change errno.
  int error = errno;
  delete handle;
  return result == 0 || error == EINTR ? VX_OK : statusFromErrno(error);
}

namespace {

// A null `out` counts as success. False means the time cannot be expressed as a local calendar
// date, and *out then stays as it was.
bool toLocalTm(std::int64_t seconds, std::tm* out) {
  if (!out) return true;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm value{};
  if (!::localtime_r(&t, &value)) return false;
  *out = value;
  return true;
}

}  // namespace

int VX_GetFileTimes(VX_HFILE handle, std::tm* creation, std::tm* lastAccess, std::tm* lastWrite) {
  if (!handle) return VX_E_BADARG;
  struct statx info {};
  // AT_EMPTY_PATH makes statx describe the open descriptor itself, so a file renamed since it was
  // opened is still found.
  if (::statx(handle->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return statusFromErrno(errno);
  }
  // Not every file system records a birth time; the mask tells, and the time of the last status
  // change stands in for it.
  std::int64_t created = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
  // All three are converted before any result is stored, so a failure leaves the caller's
  // structures unchanged.
  std::tm c{}, a{}, w{};
  if (!toLocalTm(created, &c) || !toLocalTm(info.stx_atime.tv_sec, &a) || !toLocalTm(info.stx_mtime.tv_sec, &w)) {
    return VX_E_FAIL;
  }
  if (creation) *creation = c;
  if (lastAccess) *lastAccess = a;
  if (lastWrite) *lastWrite = w;
  return VX_OK;
}

namespace {

// "/a/./b/../c" -> "/a/c", lexically, for an absolute path.
std::string normalizeAbsolute(const std::string& path) {
  // Links are not consulted: "/a/link/.." becomes "/a" wherever the link leads.
  std::vector<std::string> parts;
  std::size_t i = 0;
  // With <= the last round may start at the very end, as for "/a/"; it yields an empty part, which
  // is dropped like those of doubled slashes.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      // At the root ".." has nothing to remove, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

// An empty path gives "/". An empty result means the current folder could not be read, with the
// reason in errno.
std::string qdr_internal::w32::absolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return normalizeAbsolute(path.empty() ? "/" : path);
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    // Only ERANGE, a buffer too small, is worth another try. The size doubles from 4096 and the
    // last attempt uses 2 MiB.
    if (errno != ERANGE || cwd.size() > (1u << 20)) return {};
    cwd.resize(cwd.size() * 2);
  }
  return normalizeAbsolute(std::string(cwd.data()) + "/" + path);
}

// Lengths count UTF-16 units without the terminator. Called with a null buffer it only reports the
// length, so for "/tmp/a" it gives 6 and the caller then supplies room for 7 units.
int VX_GetUNCPath(const vxwchar* path, vxwchar* buffer, unsigned int* length) {
  if (!path || !*path || !length) return VX_E_BADARG;
  std::string absoluteUtf8 = qdr_internal::w32::absolutePath(qdr_internal::w32::pathToUtf8(path));
  if (absoluteUtf8.empty()) return statusFromErrno(errno);
  std::u16string absolute = qdr_internal::w32::utf8ToUtf16(absoluteUtf8);
  if (absolute.size() > 0xFFFFFFFEu) return VX_E_BADARG;
  auto needed = static_cast<unsigned int>(absolute.size());
  if (!buffer) {
    *length = needed;
    return VX_OK;
  }
  // A buffer that is too small is refused rather than filled in part, and *length keeps the
  // caller's value.
  if (*length < needed) return VX_E_BADARG;
  qdr_internal::w32::copyOut(absolute, buffer, static_cast<std::size_t>(*length) + 1);
  *length = needed;
  return VX_OK;
}
