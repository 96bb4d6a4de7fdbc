// CommaLocale.h - a host locale whose decimal point is a comma, for the tests
// that check the library's own texts keep the "C" locale's numbers; and the
// skip that such a test must not take in CI (QDR_SKIP_UNLESS_CI, from OutsideTool.h).
#pragma once

#include "OutsideTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace qdr_test {

// Selects, for the categories of `category` (LC_NUMERIC or LC_ALL), a locale
// whose decimal point is a comma: an installed one, or one compiled into a
// temporary folder with localedef (from the de_DE source of Debian's
// "locales" package, which the set-up installs). The previous locale comes back when the
// object goes. Not copyable.
class CommaLocale {
 public:
  explicit CommaLocale(int category = LC_NUMERIC) : category_(category) {
    if (const char* previous = std::setlocale(category_, nullptr)) saved_ = previous;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
      if (std::setlocale(category_, name) && active()) return;
    // Compiled here from the German source of the "locales" package.
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + dir_.file("qdr_comma.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;
    if (const char* old = std::getenv("LOCPATH")) savedLocPath_ = old, hadLocPath_ = true;
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    if (!std::setlocale(category_, "qdr_comma.UTF-8")) restoreLocPath();
  }
  ~CommaLocale() {
    std::setlocale(category_, saved_.c_str());
    restoreLocPath();
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return *std::localeconv()->decimal_point == ','; }

 private:
  void restoreLocPath() {
    if (hadLocPath_)
      ::setenv("LOCPATH", savedLocPath_.c_str(), 1);
    else
      ::unsetenv("LOCPATH");
  }
  int category_;
  TempDir dir_;
  std::string saved_ = "C";
  std::string savedLocPath_;
  bool hadLocPath_ = false;
};

}  // namespace qdr_test
