// CVxProfiler.h - scope timing: the five profiler channels and the named
// stopwatch.
//
// A profiler channel is a set of process-wide totals with a scope object:
// while at least one scope object of the channel lives, time counts as inside,
// otherwise as outside. The five channels CVxProfiler, CVxProfiler1 ...
// CVxProfiler4 are identical but for their statics. Times are in the unit of
// the platform's VX_GetTimeCounter (seconds). Only the changes between inside
// and outside read the clock; nested scopes count once.
//
// What a caller must know:
// - Counters and time totals are relaxed atomics, without a lock: no data
//   race, but scopes of one channel on several threads at once give
//   unreliable totals (an interval may be lost or counted twice).
// - Clear starts a fresh measurement from now, also while scopes live; their
//   later ends drive the counter below 0, which counts as outside.
//
// SVxFunctionStopwatch writes "ENTERING '<name>'" when made and
// "LEAVING  '<name>' <ms>ms spent inside" when destroyed, through the
// platform's diagnostic output, as detail lines: only while
// CVxLogFile::Detail() is on, so that a host sees nothing of them unless it
// asks. The lines name the place that made the stopwatch. Milliseconds are
// whole milliseconds of the system time at both ends.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"
#include "w32_system/VxTimeCounter.h"

#include <atomic>

template <int Channel>
class QDR_API CVxProfilerChannel {
 public:
  CVxProfilerChannel() {
    ms_iEntered.fetch_add(1, std::memory_order_relaxed);
    if (ms_iInsideCounter.fetch_add(1, std::memory_order_relaxed) + 1 == 1) {
      const double now = VX_GetTimeCounter();
      add(ms_dTimeTotalOutside, now - load(ms_dTimeStart));
      store(ms_dTimeStart, now);
    }
  }
  ~CVxProfilerChannel() {
    if (ms_iInsideCounter.fetch_sub(1, std::memory_order_relaxed) - 1 == 0) {
      const double now = VX_GetTimeCounter();
      add(ms_dTimeTotalInside, now - load(ms_dTimeStart));
      store(ms_dTimeStart, now);
    }
  }
  // A scope has no data; copying one opens another scope, assigning does nothing.
  CVxProfilerChannel(const CVxProfilerChannel&) : CVxProfilerChannel() {}
  CVxProfilerChannel& operator=(const CVxProfilerChannel&) { return *this; }

  // Both totals and both counters 0; the start time is now.
  static void Clear() {
    store(ms_dTimeTotalInside, 0.0);
    store(ms_dTimeTotalOutside, 0.0);
    ms_iInsideCounter.store(0, std::memory_order_relaxed);
    ms_iEntered.store(0, std::memory_order_relaxed);
    store(ms_dTimeStart, VX_GetTimeCounter());
  }
  // The inside total, with the running interval while a scope lives.
  static double GetTimeInside() {
    if (ms_iInsideCounter.load(std::memory_order_relaxed) > 0)
      return load(ms_dTimeTotalInside) + (VX_GetTimeCounter() - load(ms_dTimeStart));
    return load(ms_dTimeTotalInside);
  }
  // The outside total, with the running interval while no scope lives.
  static double GetTimeOutside() {
    if (ms_iInsideCounter.load(std::memory_order_relaxed) <= 0)
      return load(ms_dTimeTotalOutside) + (VX_GetTimeCounter() - load(ms_dTimeStart));
    return load(ms_dTimeTotalOutside);
  }

  static std::atomic<double> ms_dTimeStart;  // time of the last change between inside and outside
  static std::atomic<double> ms_dTimeTotalInside;
  static std::atomic<double> ms_dTimeTotalOutside;
  static std::atomic<int> ms_iInsideCounter;  // scopes alive now (nesting depth)
  static std::atomic<int> ms_iEntered;        // scopes made since the last Clear

 private:
  // Relaxed loads and stores: the plain moves of a double, without the data
  // race. A total's read and write stay two steps, so concurrent scopes may
  // still lose an interval, as the header says.
  static double load(const std::atomic<double>& value) { return value.load(std::memory_order_relaxed); }
  static void store(std::atomic<double>& value, double x) { value.store(x, std::memory_order_relaxed); }
  static void add(std::atomic<double>& value, double x) { store(value, load(value) + x); }
};

extern template class CVxProfilerChannel<0>;
extern template class CVxProfilerChannel<1>;
extern template class CVxProfilerChannel<2>;
extern template class CVxProfilerChannel<3>;
extern template class CVxProfilerChannel<4>;

using CVxProfiler = CVxProfilerChannel<0>;
using CVxProfiler1 = CVxProfilerChannel<1>;
using CVxProfiler2 = CVxProfilerChannel<2>;
using CVxProfiler3 = CVxProfilerChannel<3>;
using CVxProfiler4 = CVxProfilerChannel<4>;

// Writes an entering line when made and a leaving line with the elapsed
// milliseconds when destroyed (detail lines). Copies take the name, the place
// and the start.
struct QDR_API SVxFunctionStopwatch {
  // The name is converted with the string's narrow conversion (host LC_CTYPE);
  // the place defaults to the caller's.
  explicit SVxFunctionStopwatch(const char* name, const char* sourceFile = __builtin_FILE(),
                                int line = __builtin_LINE());
  ~SVxFunctionStopwatch();
  SVxFunctionStopwatch(const SVxFunctionStopwatch&) = default;
  SVxFunctionStopwatch& operator=(const SVxFunctionStopwatch&) = default;

  CVxStringW m_wsName;
  double m_dStartMs;          // whole milliseconds of the system time
  const char* m_pSourceFile;  // where the stopwatch was made (a literal of the caller's)
  int m_iLine;
};
