// VxDiag.cpp - the process's one diagnostics sink, assertions and trace lines.
#include "w32_system/VxDiag.h"

#include "w32_system/VxFormat.h"

#include "VxInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unistd.h>

namespace {

void appendText(std::string& out, const char16_t* text) {
  // A unit outside a valid pair becomes U+FFFD, so the line stays valid UTF-8.
  if (text) qdr_internal::w32::appendUtf8(out, text, std::char_traits<char16_t>::length(text));
}

// Writes one line per record to standard error with a single write() call, so
// lines of different threads do not interleave.
void defaultSink(void*, const SVxDiagRecord& record) {
  std::string line;
  if (record.sourceFile) {
    line += record.sourceFile;
    line += '(';
    line += std::to_string(record.line);
    line += "): ";
  }
  if (record.kind == SVxDiagRecord::Assertion) {
    line += "assertion failed: ";
    appendText(line, record.condition);
    if (record.message && *record.message) {
      line += ": ";
      appendText(line, record.message);
    }
  } else {
    appendText(line, record.message);
  }
  if (line.empty() || line.back() != '\n') line += '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t done = ::write(STDERR_FILENO, p, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    p += done;
    left -= static_cast<std::size_t>(done);
  }
}

// The sink is read under a shared lock while it is called, so replacing it
// waits until no thread is inside the old one (a capture sink may then be
// destroyed safely).
struct SinkState {
  std::shared_mutex lock;
  PFN_VxDiagSink sink = &defaultSink;
  void* context = nullptr;
};

SinkState& sinkState() {
  // Never destroyed: diagnostics may be written by other statics' destructors.
  static SinkState* state = new SinkState;
  return *state;
}

// Set while this thread is inside a sink: a diagnostic raised by the sink
// itself goes to standard error instead of re-entering the lock.
thread_local bool tlInSink = false;

struct TraceLocation {
  const char* file = nullptr;
  int line = 0;
};
thread_local TraceLocation tlLocation;

std::atomic<bool> gDetail{false};

void emit(const SVxDiagRecord& record) {
  if (tlInSink) {
    defaultSink(nullptr, record);
    return;
  }
  SinkState& state = sinkState();
  std::shared_lock guard(state.lock);
  struct InSink {
    InSink() { tlInSink = true; }
    ~InSink() { tlInSink = false; }
  } inSink;
  state.sink(state.context, record);
}

void emitTrace(const char16_t* text, const char* file, int line) {
  SVxDiagRecord record{SVxDiagRecord::Trace, nullptr, text, file, line};
  emit(record);
}

}  // namespace

void VX_SetDiagSink(PFN_VxDiagSink sink, void* context, PFN_VxDiagSink* previous, void** previousContext) {
  SinkState& state = sinkState();
  std::unique_lock guard(state.lock);
  if (previous) *previous = state.sink == &defaultSink ? nullptr : state.sink;
  if (previousContext) *previousContext = state.context;
  state.sink = sink ? sink : &defaultSink;
  state.context = sink ? context : nullptr;
}

void DiagAssertW(const char16_t* condition, const char16_t* message, const char* sourceFile, int line) {
  SVxDiagRecord record{SVxDiagRecord::Assertion, condition ? condition : u"", message, sourceFile, line};
  emit(record);
}

void DiagAssertW(int, const char16_t* condition, const char16_t* message, const char* sourceFile, int line) {
  DiagAssertW(condition, message, sourceFile, line);
}

void DiagOutputExW_hlp(const char* sourceFile, int line) {
  tlLocation.file = sourceFile;
  tlLocation.line = line;
}

void DiagOutputExWV(const char16_t* format, va_list args) {
  // The location belongs to this one line only.
  TraceLocation where = tlLocation;
  tlLocation = TraceLocation{};
  std::u16string text;
  // A line whose narrow argument does not convert in the host's locale still
  // says where and what: its format is shown as it stands.
  if (format && VX_FormatAppendV(text, format, args) == VX_FORMAT_FAILED) text = format;
  emitTrace(text.c_str(), where.file, where.line);
}

void DiagOutputExW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  DiagOutputExWV(format, args);
  va_end(args);
}

void TraceLastOsErr(const char* sourceFile, int line) {
  const int error = errno;
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  std::u16string message;
  VX_FormatAppend(message, u"OS error %d: %hs", error, text ? text : "");
  emitTrace(message.c_str(), sourceFile, line);
  errno = error;
}

bool CVxLogFile::Detail() { return gDetail.load(std::memory_order_relaxed); }

void CVxLogFile::SetDetail(bool on) { gDetail.store(on, std::memory_order_relaxed); }
