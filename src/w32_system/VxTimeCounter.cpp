// VxTimeCounter.cpp - the monotonic time counter and its test clock.
#include "w32_system/VxTimeCounter.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<PFN_VxTimeCounter> g_clock{nullptr};

double secondsOf(clockid_t clockId) {
  timespec now{};
  ::clock_gettime(clockId, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

double VX_GetTimeCounter() {
  PFN_VxTimeCounter clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : secondsOf(CLOCK_MONOTONIC);
}

double VX_GetCoarseTimeCounter() {
  PFN_VxTimeCounter clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : secondsOf(CLOCK_MONOTONIC_COARSE);
}

PFN_VxTimeCounter VX_SetTimeCounterSource(PFN_VxTimeCounter clock) {
  return g_clock.exchange(clock, std::memory_order_acq_rel);
}
