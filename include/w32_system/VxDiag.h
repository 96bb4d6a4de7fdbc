// VxDiag.h - the platform layer's diagnostics: assertions and trace lines.
//
// Every assertion and trace line of the process goes to one sink. A host may
// replace the sink (VX_SetDiagSink); tests capture it. An assertion reports and
// returns: it never aborts. Trace lines meant for detailed logging are written
// only while CVxLogFile::Detail() is true. All calls are thread-safe.
#pragma once

#include "w32_system/VxPlatformDefs.h"

#include <cstdarg>

// One diagnostic event as the sink receives it. Texts are valid only during
// the call of the sink.
struct SVxDiagRecord {
  enum Kind { Assertion, Trace };
  Kind kind;
  const char16_t* condition;  // assertion: the condition text (never null); trace: null
  const char16_t* message;    // assertion: the message or null; trace: the formatted line
  const char* sourceFile;     // may be null
  int line;
};

// The sink: a plain function with a context pointer.
using PFN_VxDiagSink = void (*)(void* context, const SVxDiagRecord& record);

// Replaces the process's sink; null restores the default sink (standard error).
// Returns the previous sink and its context through the optional out pointers.
W32_API void VX_SetDiagSink(PFN_VxDiagSink sink, void* context, PFN_VxDiagSink* previous = nullptr,
                            void** previousContext = nullptr);

// Reports a failed precondition and returns. Both call forms of the family exist.
W32_API void DiagAssertW(const char16_t* condition, const char16_t* message, const char* sourceFile, int line);
W32_API void DiagAssertW(int reserved, const char16_t* condition, const char16_t* message, const char* sourceFile,
                         int line);

// The two-step trace call: DiagOutputExW_hlp sets the source location of this
// thread's next line, DiagOutputExW formats the line (the library's formatter,
// legacy wide rules) and writes it.
W32_API void DiagOutputExW_hlp(const char* sourceFile, int line);
W32_API void DiagOutputExW(const char16_t* format, ...);
W32_API void DiagOutputExWV(const char16_t* format, va_list args);

// Traces the last operating-system error (errno) with its text.
W32_API void TraceLastOsErr(const char* sourceFile = nullptr, int line = 0);

// The detail switch.
class W32_API CVxLogFile {
 public:
  static bool Detail();
  static void SetDetail(bool on);
};

#define VX_STRINGIFY_U16_(x) u## #x
#define VX_STRINGIFY_U16(x) VX_STRINGIFY_U16_(x)

// Reports `cond` with its own text when it is false; evaluates to the condition.
#define VX_ASSERT(cond, message) ((cond) ? true : (DiagAssertW(u"" #cond, (message), __FILE__, __LINE__), false))

// Reports a failed check from this source location with a condition text of
// the caller's own (the family's messages name their condition in words or in
// another spelling than the code's, which VX_ASSERT cannot take).
#define VX_REPORT(condition, message) VX_REPORT_AT(__FILE__, __LINE__, condition, message)
// The same from a location the caller names.
#define VX_REPORT_AT(sourceFile, line, condition, message) DiagAssertW((condition), (message), (sourceFile), (line))

// One trace line from this source location.
#define VX_TRACE(...) VX_TRACE_AT(__FILE__, __LINE__, __VA_ARGS__)
// One trace line from a location the caller names (a helper that reports for
// its caller, or a file name kept stable across builds).
#define VX_TRACE_AT(sourceFile, line, ...) (DiagOutputExW_hlp((sourceFile), (line)), DiagOutputExW(__VA_ARGS__))
// One detail line, written only while the detail switch is on.
#define VX_TRACE_DETAIL(...) (CVxLogFile::Detail() ? VX_TRACE_AT(__FILE__, __LINE__, __VA_ARGS__) : void())
