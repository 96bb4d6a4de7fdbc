// VxTimeCounter.cpp - the monotonic time counter, the current time, and their
// test clocks.
#include "w32_system/VxTimeCounter.h"

#include <atomic>
#include <ctime>

namespace {

// Null selects the system clocks. A source set here replaces both the fine and the coarse counter,
// so the two agree under a test clock.
std::atomic<PFN_VxTimeCounter> g_clock{nullptr};
std::atomic<PFN_VxCurrentTime> g_currentTime{nullptr};

double secondsOf(clockid_t clockId) {
  timespec now{};
  ::clock_gettime(clockId, &now);
  // 2 s and 500'000'000 ns give 2.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

__int64 realTimeMs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The integer division drops the part below a millisecond: 5 s and 1'999'999 ns give 5001.
  return static_cast<__int64>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

double VX_GetTimeCounter() {
  // Loaded once, so the null check and the call use the same pointer even if another thread swaps
  // the source in between.
  PFN_VxTimeCounter clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : secondsOf(CLOCK_MONOTONIC);
}

double VX_GetCoarseTimeCounter() {
  PFN_VxTimeCounter clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : secondsOf(CLOCK_MONOTONIC_COARSE);
}

// Returns the source it replaces, so a caller can put it back; null returns to the system clocks.
PFN_VxTimeCounter VX_SetTimeCounterSource(PFN_VxTimeCounter clock) {
  return g_clock.exchange(clock, std::memory_order_acq_rel);
}

__int64 VX_GetCurrentTimeMs() {
  PFN_VxCurrentTime clock = g_currentTime.load(std::memory_order_acquire);
  return clock ? clock() : realTimeMs();
}

PFN_VxCurrentTime VX_SetCurrentTimeSource(PFN_VxCurrentTime clock) {
  return g_currentTime.exchange(clock, std::memory_order_acq_rel);
}
