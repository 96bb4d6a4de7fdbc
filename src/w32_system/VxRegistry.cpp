// VxRegistry.cpp - the settings store: one INI file through QSettings.
#include "w32_system/VxRegistry.h"

#include "w32_system/VxDiag.h"
#include "w32_system/VxStorage.h"
#include "VxInternal.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps named settings in one INI file. Each read, write or delete checks its names, takes
// storeLock(), works out the folder afresh, checks the owner and mode of folder and file, and then
// opens a QSettings for that one operation. Numbers are stored as decimal text, so strings and
// numbers share readValue and writeValue. The folder override is the shared state and is touched
// only under the lock. The mutex is not recursive, so the helpers must not call back into the
// public functions.
std::mutex& storeLock() {
  static std::mutex lock;
  return lock;
}

std::u16string& storeFolderSetting() {
  static std::u16string folder;
  return folder;
}

// The store's folder as UTF-8; empty when there is none. Called under the lock.
std::string storeFolder() {
  // The override wins and is used without a subfolder. Otherwise the config storage folder
  // applies; if it cannot be had or does not fit the buffer, the empty result makes prepareFolder
  // answer VX_E_NOTFOUND.
  if (!storeFolderSetting().empty()) return qdr_internal::w32::pathToUtf8(storeFolderSetting().c_str());
  vxwchar buffer[4096];
  if (VX_GetStoragePath(buffer, 4096, VX_STORAGE_CONFIG) != VX_OK) return {};
  return qdr_internal::w32::pathToUtf8(buffer);
}

// Others may not write to the store: refuse a folder or file that they can.
bool isPrivate(const struct stat& info) { return info.st_uid == ::geteuid() && (info.st_mode & S_IWOTH) == 0; }

// Checks (and with `create` makes) the folder; VX_OK when the store may be used.
int prepareFolder(const std::string& folder, bool create) {
  if (folder.empty()) return VX_E_NOTFOUND;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    // Only a folder that is truly absent is made; other stat failures, such as a denied search,
    // end here even when `create` is set.
    if (!create || errno != ENOENT) return VX_E_NOTFOUND;
    std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      // Parents are made first because mkdir makes one level: for "/a/b/c" this makes "/a/b". A
      // failure here shows up in the mkdir below.
      std::u16string parent = qdr_internal::w32::utf8ToUtf16(folder.substr(0, slash));
      VX_CreateDirectory(parent.c_str(), 1, 0);
    }
    // EEXIST is accepted because another process may make the folder between the stat and this
    // call. The second stat then fills `info` for the checks below, whoever made it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return qdr_internal::w32::statusFromErrno(errno);
    if (::stat(folder.c_str(), &info) != 0) return VX_E_NOTFOUND;
  }
  if (!S_ISDIR(info.st_mode)) return VX_E_NOTFOUND;
  if (!VX_ASSERT(isPrivate(info), u"the settings store's folder may be written by others")) return VX_E_NOTSUPPORTED;
  return VX_OK;
}

std::string storeFile(const std::string& folder) { return folder + "/registry.ini"; }

int checkFile(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return VX_OK;  // not made yet
  if (!VX_ASSERT(isPrivate(info), u"the settings store's file may be written by others")) return VX_E_NOTSUPPORTED;
  return VX_OK;
}

QString toQString(const vxwchar* text) { return text ? QString::fromUtf16(text) : QString(); }

QString settingsKey(const vxwchar* keyPath, const vxwchar* valueName) {
  QString key = toQString(keyPath);
  // Backslashes become QSettings' group separator, and slashes at either end are dropped so that
  // spellings of one path meet: "\Soft\App\" with value "Size" gives "Soft/App/Size".
  key.replace(u'\\', u'/');
  while (key.endsWith(u'/')) key.chop(1);
  while (key.startsWith(u'/')) key.remove(0, 1);
  return key + u'/' + toQString(valueName);
}

bool validNames(const vxwchar* keyPath, const vxwchar* valueName) {
  return keyPath && *keyPath && valueName && *valueName;
}

// Reads the value's text under the lock; VX_E_NOTFOUND when missing.
int readValue(const vxwchar* keyPath, const vxwchar* valueName, QString* text) {
  std::string folder = storeFolder();
  // Reading passes false, so a lookup never creates the folder.
  if (int status = prepareFolder(folder, false); status != VX_OK) return status;
  std::string file = storeFile(folder);
  if (int status = checkFile(file); status != VX_OK) return status;
  QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
  QString key = settingsKey(keyPath, valueName);
  if (!settings.contains(key)) return VX_E_NOTFOUND;
  // QSettings reads an unquoted comma in an INI value as a list separator, so a hand-written a,b
  // arrives as a string list and is joined back to "a, b".
  QVariant value = settings.value(key);
  *text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u", ") : value.toString();
  return VX_OK;
}

// A null `value` means delete; otherwise the variant is stored. Called under the lock.
int writeValue(const vxwchar* keyPath, const vxwchar* valueName, const QVariant* value) {
  std::string folder = storeFolder();
  if (int status = prepareFolder(folder, true); status != VX_OK) return status;
  std::string file = storeFile(folder);
  if (int status = checkFile(file); status != VX_OK) return status;
  {
    // The inner block destroys the QSettings before the chmod, so the mode is set on the finished
    // file. Without 0600, a loose umask could leave a file that checkFile refuses on the next
    // call.
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    QString key = settingsKey(keyPath, valueName);
    if (value) {
      settings.setValue(key, *value);
    } else {
      // QSettings' remove does not report a missing key, so it is tested first.
      if (!settings.contains(key)) return VX_E_NOTFOUND;
      settings.remove(key);
    }
    // Writes now rather than later, so that status() can report a failed write to the caller.
    settings.sync();
    if (settings.status() != QSettings::NoError) return VX_E_FAIL;
  }
  ::chmod(file.c_str(), 0600);
  return VX_OK;
}

}  // namespace

// Null or empty text returns to the default folder. The change takes effect at the next call,
// since no QSettings stays open.
void VX_SetRegistryFolder(const vxwchar* folder) {
  std::lock_guard<std::mutex> guard(storeLock());
  storeFolderSetting() = folder ? std::u16string(folder) : std::u16string();
}

int VX_RegGetString(const vxwchar* keyPath, const vxwchar* valueName, vxwchar* buffer, unsigned int size) {
  if (!validNames(keyPath, valueName) || !buffer) return VX_E_BADARG;
  std::lock_guard<std::mutex> guard(storeLock());
  QString text;
  if (int status = readValue(keyPath, valueName, &text); status != VX_OK) return status;
  // A view into `text`, not a copy, so `text` must live until copyOut is done.
  std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
  // `size` counts units and must leave room for the NUL: a value of 5 units needs 6. A short
  // buffer is left untouched.
  return qdr_internal::w32::copyOut(units, buffer, size) ? VX_OK : VX_E_BADARG;
}

int VX_RegSetString(const vxwchar* keyPath, const vxwchar* valueName, const vxwchar* value) {
  if (!validNames(keyPath, valueName) || !value) return VX_E_BADARG;
  std::lock_guard<std::mutex> guard(storeLock());
  QVariant variant(toQString(value));
  return writeValue(keyPath, valueName, &variant);
}

int VX_RegGetDWord(const vxwchar* keyPath, const vxwchar* valueName, unsigned int* value) {
  if (!validNames(keyPath, valueName) || !value) return VX_E_BADARG;
  std::lock_guard<std::mutex> guard(storeLock());
  QString text;
  if (int status = readValue(keyPath, valueName, &text); status != VX_OK) return status;
  std::string digits = text.toStdString();
  unsigned int parsed = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 10);
  // The whole text must be a decimal that fits: "12x", "-1", " 7" and "4294967296" all give
  // VX_E_NOTFOUND, as a missing value does, and leave `*value` alone.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return VX_E_NOTFOUND;
  *value = parsed;
  return VX_OK;
}

int VX_RegSetDWord(const vxwchar* keyPath, const vxwchar* valueName, unsigned int value) {
  if (!validNames(keyPath, valueName)) return VX_E_BADARG;
  std::lock_guard<std::mutex> guard(storeLock());
  // Stored as the decimal text that VX_RegGetDWord parses, so VX_RegGetString can read it too.
  QVariant variant(QString::number(value));
  return writeValue(keyPath, valueName, &variant);
}

int VX_RegDeleteValue(const vxwchar* keyPath, const vxwchar* valueName) {
  if (!validNames(keyPath, valueName)) return VX_E_BADARG;
  std::lock_guard<std::mutex> guard(storeLock());
  return writeValue(keyPath, valueName, nullptr);
}
