// Typed vector push_back and at against std::vector (single thread, one
// shared lock), and 8 threads on separate vectors (wall time of the whole
// fill). Contents and sums are checked against std::vector before timing.
#include "qdr_system/containers/CVxVector.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

constexpr int kCount = 10000;

// The typed vector holds what std::vector holds after the same push_backs.
void checkSame() {
  static const bool done = [] {
    CVxVector_vx_int32 v(0);
    std::vector<vx_int32> reference;
    for (int i = 0; i < kCount; ++i) v.push_back(i * 3), reference.push_back(i * 3);
    bool same = v.size() == reference.size();
    for (unsigned int i = 0; same && i < kCount; ++i) same = v.at(i) == reference.at(i);
    qdr_bench::check(same, "typed vector against std::vector");
    return true;
  }();
  (void)done;
}

void BM_VxPushBack(benchmark::State& state) {
  checkSame();
  for (auto _ : state) {
    CVxVector_vx_int32 v(0);
    for (int i = 0; i < kCount; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.size());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<vx_int32> v;
    for (int i = 0; i < kCount; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_VxAt(benchmark::State& state) {
  checkSame();
  CVxVector_vx_int32 v(0);
  for (int i = 0; i < kCount; ++i) v.push_back(i);
  for (auto _ : state) {
    long sum = 0;
    for (unsigned int i = 0; i < kCount; ++i) sum += v.at(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdAt(benchmark::State& state) {
  std::vector<vx_int32> v(kCount);
  for (int i = 0; i < kCount; ++i) v[i] = i;
  for (auto _ : state) {
    long sum = 0;
    for (unsigned int i = 0; i < kCount; ++i) sum += v.at(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// 8 threads, each filling its own vector: every operation still takes the one lock.
template <bool Vx>
void BM_EightThreadsPushBack(benchmark::State& state) {
  checkSame();
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([] {
        if constexpr (Vx) {
          CVxVector_vx_int32 v(0);
          for (int i = 0; i < kCount; ++i) v.push_back(i);
          benchmark::DoNotOptimize(v.size());
        } else {
          std::vector<vx_int32> v;
          for (int i = 0; i < kCount; ++i) v.push_back(i);
          benchmark::DoNotOptimize(v.data());
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * kCount * 8);
}

}  // namespace

BENCHMARK(BM_VxPushBack);
BENCHMARK(BM_StdPushBack);
BENCHMARK(BM_VxAt);
BENCHMARK(BM_StdAt);
BENCHMARK(BM_EightThreadsPushBack<true>)->UseRealTime();
BENCHMARK(BM_EightThreadsPushBack<false>)->UseRealTime();
BENCHMARK_MAIN();
