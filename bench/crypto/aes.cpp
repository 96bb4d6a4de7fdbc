// CVxCrypto::Encrypt (the library's AES engine, AES-CBC, zero IV, no padding)
// against OpenSSL's AES-CBC on the same buffers, each call with its own key
// set-up as CVxCrypto does. Run once with OPENSSL_ia32cap="~0x200000200000000"
// (AES-NI masked: OpenSSL's table/vector path) and once without.

#include "qdr_system/crypto/CVxCrypto.h"

#include "BenchInput.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

using crypto_bench::pattern;

void BM_CVxCrypto_Encrypt(benchmark::State& state) {
  const unsigned keyBytes = unsigned(state.range(0)) / 8;
  const size_t size = size_t(state.range(1));
  const auto key = pattern(keyBytes), in = pattern(size);
  std::vector<unsigned char> out(size);
  CVxCrypto crypto;
  crypto.SetKey(key.data(), keyBytes);
  for (auto _ : state) {
    crypto.Encrypt(in.data(), out.data(), size);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_OpenSSL_CBC_Encrypt(benchmark::State& state) {
  const unsigned keyBytes = unsigned(state.range(0)) / 8;
  const size_t size = size_t(state.range(1));
  const auto key = pattern(keyBytes), in = pattern(size);
  std::vector<unsigned char> out(size + 16);
  const unsigned char iv[16] = {};
  const EVP_CIPHER* cipher = keyBytes == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), int(size));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int bits : {128, 256})
    for (int size : {16, 4096, 1 << 20}) b->Args({bits, size});
}

}  // namespace

BENCHMARK(BM_CVxCrypto_Encrypt)->Apply(sizes);
BENCHMARK(BM_OpenSSL_CBC_Encrypt)->Apply(sizes);
BENCHMARK_MAIN();
