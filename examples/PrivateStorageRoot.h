// PrivateStorageRoot.h - the examples keep every storage folder (the class
// registry's catalog cache among them) under a temporary root that goes at
// the end, so a run leaves the user's own folders as they were.
#pragma once

#include "qdr_system/strings/CVxStringW.h"
#include "w32_system/VxStorage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateStorageRoot {
 public:
  explicit PrivateStorageRoot(const char* prefix)
      : root_((std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string()) {
    ok_ = ::mkdtemp(root_.data()) != nullptr;
    if (ok_)
      VX_SetStorageRoot(CVxStringW::FromStdStringUtf8(root_).GetString());
    else
      std::perror("mkdtemp");
  }
  ~PrivateStorageRoot() {
    if (!ok_) return;
    VX_SetStorageRoot(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateStorageRoot(const PrivateStorageRoot&) = delete;
  PrivateStorageRoot& operator=(const PrivateStorageRoot&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string root_;
  bool ok_ = false;
};
