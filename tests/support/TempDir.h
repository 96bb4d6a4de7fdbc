// TempDir.h - a fresh temporary folder for one test, removed with its contents
// when the object is destroyed. Not copyable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qdr_test {

class TempDir {
 public:
  TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string templ = (base / "qdr_test_XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The folder as UTF-16 (temporary paths are ASCII).
  std::u16string pathW() const { return std::u16string(path_.begin(), path_.end()); }
  // A path inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::u16string fileW(const std::u16string& name) const { return pathW() + u"/" + name; }

 private:
  std::string path_;
};

}  // namespace qdr_test
