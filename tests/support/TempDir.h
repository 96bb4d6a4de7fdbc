// TempDir.h - a fresh temporary folder for one test, removed with its contents
// when the object is destroyed (not copyable); and whole-file reads and writes
// for the files the tests put there.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// The whole file, byte for byte; empty when it cannot be read (the tests
// compare it with what they expect).
inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with exactly these bytes (no line-end translation).
inline void writeBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  writeBytes(path, bytes.data(), bytes.size());
}
inline void writeText(const std::string& path, std::string_view text) { writeBytes(path, text.data(), text.size()); }

}  // namespace qdr_test
