// PeakMemory.h - what a piece of work costs, for the tests that bound it: how
// far the process's resident memory peaks while it runs, and the best time of
// a few runs for time ratios.
#pragma once

#include "OutsideTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace qdr_test {

// A "<key>:" line of /proc/self/status in KiB; -1 when it cannot be read.
inline std::int64_t statusKiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

// How far the resident memory peaks above its size before `work`, in bytes.
// The peak (VmHWM) is reset first by writing "5" to /proc/self/clear_refs;
// nothing where that or the reading is not possible (then `work` does not run).
template <class Work>
std::optional<std::int64_t> peakGrowth(Work&& work) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return std::nullopt;
  }
  const std::int64_t before = statusKiB("VmRSS");
  const std::int64_t peak = statusKiB("VmHWM");
  if (before < 0 || peak < 0 || peak > before + 1024) return std::nullopt;  // the reset did not take
  work();
  const std::int64_t after = statusKiB("VmHWM");
  if (after < 0) return std::nullopt;
  return (after - before) * 1024;
}

// The shortest of a few runs of `work`, in seconds: time ratios of two such
// figures from the same run say how a cost grows, whatever the machine's load.
template <class Work>
double bestSeconds(Work&& work, int rounds = 3) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace qdr_test

// Runs the statements after `bytes` and expects the resident memory to peak
// less than `bytes` above where it was. Where the peak cannot be measured the
// test skips, or fails in CI (a Linux kernel, which always can).
#define EXPECT_PEAK_BELOW(bytes, ...)                                                                            \
  do {                                                                                                           \
    const std::optional<std::int64_t> peakGrowth_ = ::qdr_test::peakGrowth([&] { __VA_ARGS__; });                \
    if (!peakGrowth_) QDR_SKIP_UNLESS_CI("the peak resident memory cannot be measured here");                    \
    EXPECT_LT(*peakGrowth_, std::int64_t(bytes)) << "peak resident memory grew by " << *peakGrowth_ << " bytes"; \
  } while (0)
