// CVxCrypto::Encrypt and Decrypt (the library's AES engine, AES-CBC, zero IV,
// no padding) against OpenSSL's AES-CBC on the same buffers, each call with its
// own key set-up as CVxCrypto does; both give the same bytes (checked before
// timing). Run once with OPENSSL_ia32cap="~0x200000200000000" (AES-NI masked:
// OpenSSL's table/vector path) and once without.

#include "qdr_system/crypto/CVxCrypto.h"

#include "BenchCheck.h"
#include "BenchInput.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

using crypto_bench::pattern;

struct Case {
  unsigned keyBytes;
  size_t size;
  std::vector<unsigned char> key, in;
  explicit Case(const benchmark::State& state)
      : keyBytes(unsigned(state.range(0)) / 8),
        size(size_t(state.range(1))),
        key(pattern(keyBytes)),
        in(pattern(size)) {}
  const EVP_CIPHER* cipher() const { return keyBytes == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(); }
};

// OpenSSL's CBC over the case's bytes, as the reference loop runs it.
void openssl(EVP_CIPHER_CTX* ctx, const Case& c, bool encrypt, const unsigned char* in, unsigned char* out) {
  static const unsigned char iv[16] = {};
  int n = 0;
  EVP_CipherInit_ex(ctx, c.cipher(), nullptr, c.key.data(), iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out, &n, in, int(c.size));
}

// The library's output and OpenSSL's are the same, both ways.
void checkSame(const Case& c) {
  std::vector<unsigned char> ours(c.size), theirs(c.size + 16), back(c.size);
  CVxCrypto crypto;
  crypto.SetKey(c.key.data(), c.keyBytes);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  qdr_bench::check(crypto.Encrypt(c.in.data(), ours.data(), c.size) == VX_OK, "Encrypt");
  openssl(ctx, c, true, c.in.data(), theirs.data());
  qdr_bench::check(std::equal(ours.begin(), ours.end(), theirs.begin()), "Encrypt against OpenSSL");
  qdr_bench::check(crypto.Decrypt(ours.data(), back.data(), c.size) == VX_OK && back == c.in, "Decrypt");
  openssl(ctx, c, false, ours.data(), theirs.data());
  qdr_bench::check(std::equal(back.begin(), back.end(), theirs.begin()), "Decrypt against OpenSSL");
  EVP_CIPHER_CTX_free(ctx);
}

template <bool Encrypt>
void BM_CVxCrypto(benchmark::State& state) {
  const Case c(state);
  checkSame(c);
  std::vector<unsigned char> out(c.size);
  CVxCrypto crypto;
  crypto.SetKey(c.key.data(), c.keyBytes);
  for (auto _ : state) {
    if constexpr (Encrypt)
      crypto.Encrypt(c.in.data(), out.data(), c.size);
    else
      crypto.Decrypt(c.in.data(), out.data(), c.size);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size));
}

template <bool Encrypt>
void BM_OpenSSL_CBC(benchmark::State& state) {
  const Case c(state);
  std::vector<unsigned char> out(c.size + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    openssl(ctx, c, Encrypt, c.in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.size));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int bits : {128, 256})
    for (int size : {16, 4096, 1 << 20}) b->Args({bits, size});
}

}  // namespace

BENCHMARK(BM_CVxCrypto<true>)->Name("BM_CVxCrypto_Encrypt")->Apply(sizes);
BENCHMARK(BM_OpenSSL_CBC<true>)->Name("BM_OpenSSL_CBC_Encrypt")->Apply(sizes);
BENCHMARK(BM_CVxCrypto<false>)->Name("BM_CVxCrypto_Decrypt")->Apply(sizes);
BENCHMARK(BM_OpenSSL_CBC<false>)->Name("BM_OpenSSL_CBC_Decrypt")->Apply(sizes);
BENCHMARK_MAIN();
