// VX_Crc32 against zlib's crc32_z on the same buffers.

#include "qdr_system/crypto/CVxCrypto.h"

#include "BenchCheck.h"
#include "BenchInput.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {

using crypto_bench::pattern;

void BM_VX_Crc32(benchmark::State& state) {
  const auto data = pattern(size_t(state.range(0)));
  // Both start from a CRC of 0. The check runs once per call, outside the timed loop, on the very
  // buffer that is timed.
  qdr_bench::check(VX_Crc32(data.data(), data.size()) == crc32_z(0L, data.data(), data.size()),
                   "VX_Crc32 against crc32_z");
  for (auto _ : state) benchmark::DoNotOptimize(VX_Crc32(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_zlib_crc32_z(benchmark::State& state) {
  const auto data = pattern(size_t(state.range(0)));
  // Needs no check of its own: BM_VX_Crc32 compares both functions on the same pattern and sizes.
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0L, data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

// 16 bytes mostly shows the cost of a call, 1 MiB the throughput.
BENCHMARK(BM_VX_Crc32)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_zlib_crc32_z)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK_MAIN();
