// LocaleGuard.h - switches LC_CTYPE for one test and restores it afterwards.
#pragma once

#include <clocale>
#include <string>

namespace qdr_test {

class LocaleGuard {
 public:
  explicit LocaleGuard(const char* name) {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    m_previous = old ? old : "C";
    m_ok = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~LocaleGuard() { std::setlocale(LC_CTYPE, m_previous.c_str()); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;
  bool ok() const { return m_ok; }

 private:
  std::string m_previous;
  bool m_ok;
};

}  // namespace qdr_test
