// CVxAlloc::Alloc/Free pairs against posix_memalign/free, in one program, on
// one thread and on 8 threads (no shared owner registered, so Free takes no
// lock). Arguments: block size, alignment.
#include "qdr_system/memory/CVxAlloc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_posix_memalign_free(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto alignment = static_cast<std::size_t>(state.range(1));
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
  for (auto _ : state) {
    void* p = CVxAlloc::Alloc(0, size, alignment);
    benchmark::DoNotOptimize(p);
    CVxAlloc::Free(p);
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long size : {64L, 1000L, 1024L, 4096L, 65536L}) b->Args({size, 16});
  b->Args({1024, 64});
}

BENCHMARK(BM_posix_memalign_free)->Apply(sizes);
BENCHMARK(BM_CVxAlloc_Alloc_Free)->Apply(sizes);
BENCHMARK(BM_posix_memalign_free)->Apply(sizes)->Threads(8)->UseRealTime();
BENCHMARK(BM_CVxAlloc_Alloc_Free)->Apply(sizes)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
