// DiagCapture.h - captures the process's diagnostics for the duration of a test.
//
// A DiagCapture installs itself as the diagnostics sink when constructed and
// restores the previous sink when destroyed; it keeps copies of every record
// it receives. Thread-safe: records may arrive from any thread. Captures nest
// (the inner one sees the records while it lives). Not copyable.
#pragma once

#include "w32_system/VxDiag.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qdr_test {

// One captured record, with owned copies of its texts.
struct DiagEntry {
  SVxDiagRecord::Kind kind;
  std::u16string condition;  // assertions only
  std::u16string message;    // the assertion's message or the trace line
  std::string sourceFile;
  int line = 0;
};

class DiagCapture {
 public:
  DiagCapture();
  ~DiagCapture();
  DiagCapture(const DiagCapture&) = delete;
  DiagCapture& operator=(const DiagCapture&) = delete;

  std::vector<DiagEntry> records() const;
  std::vector<DiagEntry> assertions() const;
  std::vector<DiagEntry> traces() const;
  std::size_t assertionCount() const;
  std::size_t traceCount() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }

  // True when some record's message or condition contains `text`.
  bool containsMessage(std::u16string_view text) const;
  // True when some assertion's condition contains `text`.
  bool containsCondition(std::u16string_view text) const;

  void clear();

 private:
  static void receive(void* context, const SVxDiagRecord& record);
  std::vector<DiagEntry> filtered(SVxDiagRecord::Kind kind) const;

  mutable std::mutex lock_;
  std::vector<DiagEntry> entries_;
  PFN_VxDiagSink previous_ = nullptr;
  void* previousContext_ = nullptr;
};

// Turns the detail lines on for its life, then back to what they were.
class DetailScope {
 public:
  DetailScope() : previous_(CVxLogFile::Detail()) { CVxLogFile::SetDetail(true); }
  ~DetailScope() { CVxLogFile::SetDetail(previous_); }
  DetailScope(const DetailScope&) = delete;
  DetailScope& operator=(const DetailScope&) = delete;

 private:
  bool previous_;
};

// UTF-16 to UTF-8, for readable gtest failure messages.
std::string toUtf8(std::u16string_view text);

}  // namespace qdr_test
