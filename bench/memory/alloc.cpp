// CVxAlloc::Alloc/Free pairs against posix_memalign/free, in one program, on
// one thread and on 8 threads (no shared owner registered, so Free takes no
// lock). Arguments: block size, alignment. The 8-thread rows run 8 threads
// together, each doing its own pairs; their time is the wall time of the run
// divided by the pairs of all 8 threads (UseRealTime: the inverse of the
// throughput), their CPU column the CPU time of one thread per pair.
#include "qdr_system/memory/CVxAlloc.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool aligned(const void* p, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(p) % alignment == 0; }

// Both give a usable block of the size at the alignment.
void checkSame(std::size_t size, std::size_t alignment) {
  void* theirs = nullptr;
  qdr_bench::check(::posix_memalign(&theirs, alignment, size) == 0 && aligned(theirs, alignment), "posix_memalign");
  void* ours = CVxAlloc::Alloc(0, size, alignment);
  qdr_bench::check(ours != nullptr && aligned(ours, alignment) && CVxAlloc::Size(ours, alignment) == size,
                   "CVxAlloc::Alloc");
  std::memset(ours, 0xA5, size);
  std::memset(theirs, 0xA5, size);
  qdr_bench::check(std::memcmp(ours, theirs, size) == 0, "block contents");
  CVxAlloc::Free(ours);
  std::free(theirs);
}

void label(benchmark::State& state) {
  if (state.threads() > 1) state.SetLabel("wall time / pairs of all 8 threads");
}

void BM_posix_memalign_free(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto alignment = static_cast<std::size_t>(state.range(1));
  label(state);
  for (auto _ : state) {
    void* p = nullptr;
    if (::posix_memalign(&p, alignment, size) != 0) state.SkipWithError("posix_memalign failed");
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void BM_CVxAlloc_Alloc_Free(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto alignment = static_cast<std::size_t>(state.range(1));
  if (state.thread_index() == 0) checkSame(size, alignment);
  label(state);
  for (auto _ : state) {
    void* p = CVxAlloc::Alloc(0, size, alignment);
    benchmark::DoNotOptimize(p);
    CVxAlloc::Free(p);
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long size : {64L, 1000L, 1017L, 1024L, 1032L, 4096L, 65536L}) b->Args({size, 16});
  b->Args({1024, 64});
}

BENCHMARK(BM_posix_memalign_free)->Apply(sizes);
BENCHMARK(BM_CVxAlloc_Alloc_Free)->Apply(sizes);
BENCHMARK(BM_posix_memalign_free)->Apply(sizes)->Threads(8)->UseRealTime();
BENCHMARK(BM_CVxAlloc_Alloc_Free)->Apply(sizes)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
