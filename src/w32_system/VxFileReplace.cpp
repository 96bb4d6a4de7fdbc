// VxFileReplace.cpp - replacing a whole file through a temporary file beside it.
#include "w32_system/internal/VxFileReplace.h"

#include "VxInternal.h"
#include "w32_system/VxDiag.h"
#include "w32_system/VxFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the kernel bounds a path's links.
constexpr int kMaxLinkHops = 40;
// Bytes of the target's name kept in the temporary's, with room for the dot
// and ".XXXXXX" within the usual 255-byte bound of a name.
constexpr std::size_t kMaxTemporaryStem = 200;

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links of the last step, so that the link itself stays
// and its target is replaced. 0, or the errno that stops it (ELOOP for a loop).
// A link the kernel resolves although its text names nothing (the links of
// /proc to pipes and deleted files) is kept as it stands and set `opaque`.
int followLinks(std::string& path, bool& opaque) {
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    std::string link(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 256, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    link.resize(static_cast<std::size_t>(length));
    std::string next = (!link.empty() && link[0] == '/') ? link : folderOf(path) + "/" + link;
    if (::lstat(next.c_str(), &info) != 0 && errno == ENOENT && ::stat(path.c_str(), &info) == 0) {
      opaque = true;
      return 0;
    }
    path = std::move(next);
  }
  return ELOOP;
}

int traced(int error, int line) {
  errno = error;
  TraceLastOsErr(__FILE__, line);
  return qdr_internal::w32::statusFromErrno(error);
}

int fillAt(const std::string& path, qdr_internal::w32::FileFill fill, void* context) {
  const std::u16string wide = qdr_internal::w32::utf8ToUtf16(path);
  return fill(wide.c_str(), context);
}

// Runs `fill` on a file this call made, which is removed again when it fails
// (an exception included).
int fillMade(const std::string& path, qdr_internal::w32::FileFill fill, void* context) {
  int result;
  try {
    result = fillAt(path, fill, context);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  if (result != VX_OK) ::unlink(path.c_str());
  return result;
}

struct DescriptorCloser {
  int fd;
  ~DescriptorCloser() { ::close(fd); }
};

// No old file: made here (O_EXCL, so that it is ours to remove on failure).
int createNew(const std::string& path, qdr_internal::w32::FileFill fill, void* context, bool& exists) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    exists = errno == EEXIST;  // made by someone else meanwhile: replace it instead
    return exists ? VX_OK : qdr_internal::w32::statusFromErrno(errno);
  }
  ::close(fd);
  return fillMade(path, fill, context);
}

}  // namespace

namespace qdr_internal::w32 {

int replaceFile(const vxwchar* path, FileFill fill, void* context) {
  const std::string given = pathToUtf8(path);
  if (given.empty() || !fill) return VX_E_BADARG;
  std::string target;
  struct stat old {};
  // A second round only when another process made the file meanwhile.
  for (int round = 0;; ++round) {
    target = given;
    bool opaque = false;
    if (const int error = followLinks(target, opaque); error != 0) return traced(error, __LINE__);
    if (::stat(target.c_str(), &old) == 0) {
      // Only a regular file is replaced: a device, a pipe or a link only the
      // kernel can follow is written as a plain open would (a folder fails there).
      if (opaque || !S_ISREG(old.st_mode)) return fillAt(target, fill, context);
      break;
    }
    // Only a file that is not there may be made anew; anything else is reported.
    if (errno != ENOENT || round > 0) return traced(errno, __LINE__);
    bool exists = false;
    const int result = createNew(target, fill, context, exists);
    if (!exists) return result;
  }
  const std::size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary name must fit where the target's does: long names are cut
  // (at a character's start, so the path stays UTF-8).
  std::size_t keep = std::min(name.size(), kMaxTemporaryStem);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  name.resize(keep);
  std::string temporary = folderOf(target) + "/." + name + ".XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    // Where nothing can be made beside it, the file is written in place, as
    // an open for writing would (its old content stays whole up to the write).
    if (error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG)
      return fillAt(target, fill, context);
    return traced(error, __LINE__);
  }
  // The owner first: changing it may clear the set-user and set-group bits.
  (void)!::fchown(descriptor, old.st_uid, old.st_gid);  // only where allowed
  (void)::fchmod(descriptor, old.st_mode & 07777);
  const DescriptorCloser closer{descriptor};
  int result = fillMade(temporary, fill, context);
  if (result != VX_OK) return result;
  // On disk before the rename, so that a crash leaves the old or the new
  // content, never a file the rename made before its data.
  if (::fsync(descriptor) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    result = traced(errno, __LINE__);
    ::unlink(temporary.c_str());
  }
  return result;
}

int replaceFileContents(const vxwchar* path, const void* data, std::size_t size) {
  struct Bytes {
    const char* data;
    std::size_t size;
  } bytes{static_cast<const char*>(data), size};
  auto write = [](const vxwchar* where, void* context) -> int {
    const Bytes& what = *static_cast<const Bytes*>(context);
    VX_HFILE file = nullptr;
    // Not truncated at the open: a file written in place keeps its content
    // until the write reaches it.
    int result = VX_OpenFile(where, VX_FILE_OPEN_OR_CREATE, 0, 0, &file);
    if (result != VX_OK) return result;
    // VX_WriteFile counts in 32 bits.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t done = 0; done < what.size && result == VX_OK; done += kChunk) {
      const std::size_t count = std::min(kChunk, what.size - done);
      result = VX_WriteFile(file, what.data + done, static_cast<unsigned int>(count), nullptr, nullptr);
    }
    // Cut only a longer old file: a pipe or a device cannot be cut.
    unsigned __int64 length = 0;
    if (result == VX_OK) result = VX_GetFileSize(file, &length);
    if (result == VX_OK && length > what.size) result = VX_SetEOF(file);
    const int closed = VX_CloseFile(file);
    return result != VX_OK ? result : closed;
  };
  return replaceFile(path, write, &bytes);
}

}  // namespace qdr_internal::w32
