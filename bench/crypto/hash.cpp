// xxHash::Hasher and the one-shot digests against libxxhash called directly,
// and the library's own 128-bit digest against XXH3_128bits (another function:
// the peer a caller would pick for a wide non-cryptographic digest). Digests of
// the same function are checked equal before timing.

#include "qdr_system/crypto/Hasher.h"

#include "BenchCheck.h"
#include "BenchInput.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

namespace {

// One buffer for every case: the largest size, made once.
const std::vector<unsigned char>& input(size_t) {
  static const std::vector<unsigned char> data = crypto_bench::pattern(size_t(1) << 20);
  return data;
}

// Every Hasher kind gives its one-shot digest (XXH32/XXH64 for kinds 0 and 1)
// over `size` bytes, written in host byte order.
void checkDigests(size_t size) {
  const auto& data = input(size);
  const unsigned int h32 = XXH32(data.data(), size, 0);
  const unsigned long long h64 = XXH64(data.data(), size, 0);
  qdr_bench::check(xxHash::Hash32(data.data(), size, 0) == h32, "Hash32 against XXH32");
  qdr_bench::check(xxHash::Hash64(data.data(), size, 0) == h64, "Hash64 against XXH64");
  unsigned char expected[4][32] = {};
  std::memcpy(expected[0], &h32, sizeof h32);
  std::memcpy(expected[1], &h64, sizeof h64);
  xxHash::Hash128(data.data(), size, 0, expected[2]);
  xxHash::Hash256(data.data(), size, 0, expected[3]);
  for (int kind = 0; kind < 4; ++kind) {
    xxHash::Hasher hasher(static_cast<xxHash::EVxType>(kind));
    unsigned char out[32] = {};
    hasher.update(data.data(), size);
    hasher.get(out);
    qdr_bench::check(std::memcmp(out, expected[kind], sizeof out) == 0, "Hasher against the one-shot digest");
  }
}

// Hasher: reset, feed the buffer, read the digest.
void BM_Hasher(benchmark::State& state) {
  const auto kind = static_cast<xxHash::EVxType>(state.range(0));
  const size_t size = size_t(state.range(1));
  const auto& data = input(size);
  checkDigests(size);
  xxHash::Hasher hasher(kind);
  unsigned char out[32];
  for (auto _ : state) {
    hasher.reset();
    hasher.update(data.data(), size);
    hasher.get(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// libxxhash's own streaming states, the same three steps.
void BM_XXH_State(benchmark::State& state) {
  const int kind = int(state.range(0));
  const size_t size = size_t(state.range(1));
  const auto& data = input(size);
  XXH32_state_t* s32 = XXH32_createState();
  XXH64_state_t* s64 = XXH64_createState();
  for (auto _ : state) {
    if (kind == 0) {
      XXH32_reset(s32, 0);
      XXH32_update(s32, data.data(), size);
      benchmark::DoNotOptimize(XXH32_digest(s32));
    } else {
      XXH64_reset(s64, 0);
      XXH64_update(s64, data.data(), size);
      benchmark::DoNotOptimize(XXH64_digest(s64));
    }
  }
  XXH32_freeState(s32);
  XXH64_freeState(s64);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// One-shot: 0 Hash32, 1 Hash64, 2 Hash128, 3 Hash256.
void BM_OneShot(benchmark::State& state) {
  const int kind = int(state.range(0));
  const size_t size = size_t(state.range(1));
  const auto& data = input(size);
  checkDigests(size);
  unsigned char out[32];
  for (auto _ : state) {
    switch (kind) {
      case 0: benchmark::DoNotOptimize(xxHash::Hash32(data.data(), size, 0)); break;
      case 1: benchmark::DoNotOptimize(xxHash::Hash64(data.data(), size, 0)); break;
      case 2: xxHash::Hash128(data.data(), size, 0, out); break;
      default: xxHash::Hash256(data.data(), size, 0, out); break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// libxxhash's one-shot XXH32 (0) and XXH64 (1).
void BM_XXH_OneShot(benchmark::State& state) {
  const int kind = int(state.range(0));
  const size_t size = size_t(state.range(1));
  const auto& data = input(size);
  for (auto _ : state) {
    if (kind == 0)
      benchmark::DoNotOptimize(XXH32(data.data(), size, 0));
    else
      benchmark::DoNotOptimize(XXH64(data.data(), size, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The peer of Hash128: XXH3's 128-bit digest (deterministic, checked as such).
void BM_XXH3_128(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  const auto& data = input(size);
  const XXH128_hash_t first = XXH3_128bits(data.data(), size);
  qdr_bench::check(XXH128_isEqual(first, XXH3_128bits(data.data(), size)) != 0, "XXH3_128bits");
  for (auto _ : state) benchmark::DoNotOptimize(XXH3_128bits(data.data(), size));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace

BENCHMARK(BM_Hasher)->ArgsProduct({{0, 1, 2, 3}, {64, 1 << 20}});
BENCHMARK(BM_XXH_State)->ArgsProduct({{0, 1}, {64, 1 << 20}});
BENCHMARK(BM_OneShot)->ArgsProduct({{0, 1, 2, 3}, {64, 1 << 20}});
BENCHMARK(BM_XXH_OneShot)->ArgsProduct({{0, 1}, {64, 1 << 20}});
BENCHMARK(BM_XXH3_128)->Arg(64)->Arg(1 << 20);
BENCHMARK_MAIN();
