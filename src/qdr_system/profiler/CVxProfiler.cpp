// CVxProfiler.cpp - the statics of the five profiler channels and the stopwatch.
#include "qdr_system/profiler/CVxProfiler.h"

#include "profiler/internal/ProfilerSetup.h"
#include "w32_system/VxDiag.h"

#include <ctime>

// These statics are constant-initialised, so they hold zero before any constructor of a static
// object runs. The start time stays 0.0 until ProfilerStartTimes stores a real one.
template <int Channel>
std::atomic<double> CVxProfilerChannel<Channel>::ms_dTimeStart{0.0};
template <int Channel>
std::atomic<double> CVxProfilerChannel<Channel>::ms_dTimeTotalInside{0.0};
template <int Channel>
std::atomic<double> CVxProfilerChannel<Channel>::ms_dTimeTotalOutside{0.0};
template <int Channel>
std::atomic<int> CVxProfilerChannel<Channel>::ms_iInsideCounter{0};
template <int Channel>
std::atomic<int> CVxProfilerChannel<Channel>::ms_iEntered{0};

// Explicit instantiation emits the statics defined above for these channel numbers. A further
// channel needs its own line here and its own store in ProfilerStartTimes.
template class CVxProfilerChannel<0>;
template class CVxProfilerChannel<1>;
template class CVxProfilerChannel<2>;
template class CVxProfilerChannel<3>;
template class CVxProfilerChannel<4>;

// Load step: every channel takes its start time, in channel order.
void qdr_internal::setup::ProfilerStartTimes() {
  // Relaxed order is enough because each store stands alone and publishes no other data. The
  // counter is read anew for each channel, so the start times may differ slightly.
  CVxProfiler::ms_dTimeStart.store(VX_GetTimeCounter(), std::memory_order_relaxed);
  CVxProfiler1::ms_dTimeStart.store(VX_GetTimeCounter(), std::memory_order_relaxed);
  CVxProfiler2::ms_dTimeStart.store(VX_GetTimeCounter(), std::memory_order_relaxed);
  CVxProfiler3::ms_dTimeStart.store(VX_GetTimeCounter(), std::memory_order_relaxed);
  CVxProfiler4::ms_dTimeStart.store(VX_GetTimeCounter(), std::memory_order_relaxed);
}

namespace {

// The system time in whole milliseconds (the remainder below one millisecond dropped).
double systemTimeMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 5 s and 1,999,999 ns give 5001.
  return static_cast<double>(static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000L);
}

}  // namespace

SVxFunctionStopwatch::SVxFunctionStopwatch(const char* name, const char* sourceFile, int line)
    : m_wsName(name), m_dStartMs(systemTimeMs()), m_pSourceFile(sourceFile), m_iLine(line) {
  // The start time is taken even when detail logging is off, so the destructor has a valid one if
  // logging is switched on in between.
  if (!CVxLogFile::Detail()) return;
  VX_TRACE_AT(m_pSourceFile, m_iLine, u"ENTERING '%s'", m_wsName.GetString());
}

SVxFunctionStopwatch::~SVxFunctionStopwatch() {
  if (!CVxLogFile::Detail()) return;
  // Read before the line is written, so writing it is not counted. Both readings are whole
  // milliseconds: from 5001 to 5004 logs 3.0ms.
  const double now = systemTimeMs();
  VX_TRACE_AT(m_pSourceFile, m_iLine, u"LEAVING  '%s' %.1lfms spent inside", m_wsName.GetString(), now - m_dStartMs);
}
