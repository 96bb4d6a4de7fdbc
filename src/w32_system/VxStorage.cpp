// VxStorage.cpp - storage folders from QStandardPaths and directory creation.
#include "w32_system/VxStorage.h"

#include "VxInternal.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

// Works out the folder for a kind of storage and creates directories on request. A root set
// through VX_SetStorageRoot takes precedence over the QStandardPaths location. The root is shared
// state guarded by rootLock(). VX_GetStoragePath only computes a path; making the folder is left
// to VX_CreateDirectory.
std::mutex& rootLock() {
  static std::mutex lock;
  return lock;
}

std::u16string& storageRoot() {
  static std::u16string root;
  return root;
}

std::u16string fromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

std::u16string storageFolder(int kind) {
  // Indexed by `kind`, as is kLocations, so both must keep the same order. VX_GetStoragePath
  // checks the range beforehand.
  static const char16_t* const kKindFolders[] = {u"data", u"cache", u"config", u"temp"};
  {
    std::lock_guard<std::mutex> guard(rootLock());
    if (!storageRoot().empty()) return storageRoot() + u"/" + kKindFolders[kind];
  }
  static const QStandardPaths::StandardLocation kLocations[] = {
      QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation, QStandardPaths::GenericConfigLocation,
      QStandardPaths::TempLocation};
  QString base = QStandardPaths::writableLocation(kLocations[kind]);
  // Without this test the result would be a folder directly under "/".
  if (base.isEmpty()) return {};
  return fromQString(base) + u"/" + kVxFamilyFolderName;
}

}  // namespace

int VX_GetStoragePath(vxwchar* buffer, unsigned int size, int kind) {
  if (!buffer || kind < VX_STORAGE_DATA || kind > VX_STORAGE_TEMP) return VX_E_BADARG;
  std::u16string folder = storageFolder(kind);
  if (folder.empty()) return VX_E_NOTFOUND;
  return qdr_internal::w32::copyOut(folder, buffer, size) ? VX_OK : VX_E_BADARG;
}

void VX_SetStorageRoot(const vxwchar* root) {
  std::u16string value = root ? std::u16string(root) : std::u16string();
  // Normalised so that storageFolder can append "/" and a name: "\srv\app\" becomes "/srv/app". A
  // lone "/" is kept.
  for (char16_t& c : value) {
    if (c == u'\\') c = u'/';
  }
  while (value.size() > 1 && value.back() == u'/') value.pop_back();
  std::lock_guard<std::mutex> guard(rootLock());
  storageRoot() = value;
}

namespace {

int makeOne(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0775) == 0) return VX_OK;
  // Saved because the stat below may change errno.
  int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return VX_OK;
  // Here EEXIST means that the name is taken by something other than a directory, hence ENOTDIR.
  return qdr_internal::w32::statusFromErrno(error == EEXIST ? ENOTDIR : error);
}

}  // namespace

int VX_CreateDirectory(const vxwchar* folder, int makeParents, unsigned int /*flags*/) {
  if (!folder || !*folder) return VX_E_BADARG;
  std::string path = qdr_internal::w32::pathToUtf8(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (makeParents) {
    // Starts at 1 to pass over a leading slash. "/a/b/c" makes "/a" and "/a/b" here and the full
    // path at the end. Folders already made stay if a later one fails.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (path[slash - 1] == '/') continue;
      int status = makeOne(path.substr(0, slash));
      if (status != VX_OK) return status;
    }
  }
  return makeOne(path);
}
