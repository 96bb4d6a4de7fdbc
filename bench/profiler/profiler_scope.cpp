// An uncontended profiler scope against one read of the time counter. The
// reference is a cost yardstick, not the same work: there is no result to
// compare.
#include "qdr_system/profiler/CVxProfiler.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProfilerScope(benchmark::State& state) {
  for (auto _ : state) {
    CVxProfiler3 scope;
    benchmark::ClobberMemory();
  }
}

void BM_OneClockRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VX_GetTimeCounter());
}

void BM_NestedProfilerScope(benchmark::State& state) {
  CVxProfiler4 outer;  // the inner scopes never read the clock
  for (auto _ : state) {
    CVxProfiler4 scope;
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ProfilerScope);
BENCHMARK(BM_OneClockRead);
BENCHMARK(BM_NestedProfilerScope);
BENCHMARK_MAIN();
