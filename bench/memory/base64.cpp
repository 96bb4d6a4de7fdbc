// Base64Coder against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock, 1 KiB and 1 MiB.
#include "qdr_system/memory/Base64Coder.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

namespace {

std::vector<unsigned char> randomBytes(std::size_t n) {
  std::mt19937 rng(7);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

void BM_CoderEncode(benchmark::State& state) {
  const auto data = randomBytes(state.range(0));
  Base64Coder coder;
  for (auto _ : state) {
    coder.Encode(data.data(), data.size());
    benchmark::DoNotOptimize(coder.EncodedBuffer(nullptr));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslEncode(benchmark::State& state) {
  const auto data = randomBytes(state.range(0));
  std::vector<unsigned char> out((data.size() + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::vector<unsigned char> encodedOf(std::size_t n) {
  const auto data = randomBytes(n);
  std::vector<unsigned char> text((n + 2) / 3 * 4 + 1);
  text.resize(EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(n)));
  return text;
}

void BM_CoderDecode(benchmark::State& state) {
  const auto text = encodedOf(state.range(0));
  Base64Coder coder;
  for (auto _ : state) {
    coder.DecodeA(text.data(), static_cast<unsigned int>(text.size()));
    benchmark::DoNotOptimize(coder.DecodedBuffer(nullptr));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslDecode(benchmark::State& state) {
  const auto text = encodedOf(state.range(0));
  std::vector<unsigned char> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), static_cast<int>(text.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_CoderEncode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_OpenSslEncode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_CoderDecode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_OpenSslDecode)->Arg(1024)->Arg(1 << 20);
BENCHMARK_MAIN();
