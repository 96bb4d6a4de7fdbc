// RSA sign, verify, seal and open through the library against the same
// OpenSSL calls made directly, with one 2048-bit key, for 32 bytes and 1 MiB.
// Compare each Library/N row with its Direct/N row of the same run.
#include "qdr_system/crypto/CVxRSA.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The key is made on first use and then shared by every benchmark, so library and direct rows work
// with the same one. getKey's pointer is used without being freed by the callers here.
const CVxRSAPrivateKey& benchKey() {
  static const CVxRSAPrivateKey key;
  return key;
}

std::vector<unsigned char> payload(size_t length) {
  std::vector<unsigned char> data(length);
  // The cast keeps the low 8 bits: 7, 38, 69, and at index 9 the value 286 becomes 30. The
  // sequence repeats every 256 bytes.
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
  return data;
}

// ---------------------------------------------------------------- direct calls

size_t directSign(EVP_MD_CTX* context, EVP_PKEY* key, const std::vector<unsigned char>& data, unsigned char** out) {
  // Returns the signature length, or 0 on failure. The caller frees *out and must set it to null
  // beforehand, because an early failure leaves it untouched.
  size_t length = 0;
  EVP_MD_CTX_reset(context);
  // The final call with a null buffer only asks for the size, 256 bytes for a 2048-bit key; the
  // second one signs and sets the length really used.
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSignUpdate(context, data.data(), data.size()) != 1 ||
      EVP_DigestSignFinal(context, nullptr, &length) != 1)
    return 0;
  *out = static_cast<unsigned char*>(std::malloc(length));
  if (EVP_DigestSignFinal(context, *out, &length) != 1) return 0;
  return length;
}

bool directVerify(EVP_MD_CTX* context, EVP_PKEY* key, const std::vector<unsigned char>& data,
                  const unsigned char* signature, size_t signatureLength) {
  // The reset lets one context serve many calls. EVP_DigestVerifyFinal gives 1 only for a match, 0
  // or a negative value otherwise, hence the comparison with 1.
  EVP_MD_CTX_reset(context);
  return EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerifyUpdate(context, data.data(), data.size()) == 1 &&
         EVP_DigestVerifyFinal(context, signature, signatureLength) == 1;
}

size_t directSeal(EVP_CIPHER_CTX* context, EVP_PKEY* key, const std::vector<unsigned char>& data, unsigned char** out) {
  // Envelope layout: 4 bytes of wrapped key length, k bytes of wrapped key, 16 bytes of IV, then
  // the ciphertext at 20 + k. With k = 256 the IV starts at 260 and the ciphertext at 276.
  const size_t k = static_cast<size_t>(EVP_PKEY_get_size(key));
  // The 36 extra bytes are the length field (4), the IV (16) and up to one block of padding (16).
  // For 32 bytes of data, padding gives 48 of ciphertext, so 276 + 48 = 324 fills the buffer
  // exactly.
  auto* buffer = static_cast<unsigned char*>(std::malloc(data.size() + k + 36));
  *out = buffer;
  unsigned char* wrapped = buffer + 4;
  int wrappedLength = 0;
  int update = 0;
  int final = 0;
  // EVP_SealInit makes a random AES key and IV and writes the wrapped key and the IV straight into
  // their places in the envelope.
  if (EVP_SealInit(context, EVP_aes_256_cbc(), &wrapped, &wrappedLength, buffer + 4 + k, &key, 1) != 1 ||
      EVP_EncryptUpdate(context, buffer + 20 + k, &update, data.data(), static_cast<int>(data.size())) != 1 ||
      EVP_SealFinal(context, buffer + 20 + k + update, &final) != 1)
    return 0;
  // Stored low byte first: 256 becomes 0, 1, 0, 0. Two bytes hold any length an RSA key of this
  // size can give.
  buffer[0] = static_cast<unsigned char>(wrappedLength);
  buffer[1] = static_cast<unsigned char>(wrappedLength >> 8);
  buffer[2] = buffer[3] = 0;
  return 20 + k + static_cast<size_t>(update + final);
}

size_t directOpen(EVP_CIPHER_CTX* context, EVP_PKEY* key, const unsigned char* envelope, size_t length,
                  unsigned char** out) {
  // The wrapped key length is taken from the key, not from the envelope's first 4 bytes. The
  // envelope must hold at least 20 + k bytes, as the size computed below is unsigned.
  const size_t k = static_cast<size_t>(EVP_PKEY_get_size(key));
  auto* buffer = static_cast<unsigned char*>(std::malloc(length - k - 20 + 16));
  *out = buffer;
  int update = 0;
  int final = 0;
  // EVP_OpenInit returns the length of the recovered key, or 0 on failure, so success is tested as
  // above zero and not as equal to 1.
  if (EVP_OpenInit(context, EVP_aes_256_cbc(), envelope + 4, static_cast<int>(k), envelope + 4 + k, key) <= 0 ||
      EVP_DecryptUpdate(context, buffer, &update, envelope + 20 + k, static_cast<int>(length - 20 - k)) != 1 ||
      EVP_OpenFinal(context, buffer + update, &final) != 1)
    return 0;
  // The last block is held back until the final call strips the padding: 48 bytes of ciphertext
  // give 32 from the update and 0 from the final.
  return static_cast<size_t>(update + final);
}

// Each library result is accepted by the direct calls and the other way round:
// signatures verify, envelopes open to the data.
void checkSame(size_t size) {
  // Envelopes differ on each call because of the random key and IV, so the two sides are compared
  // by opening each other's output and not byte by byte.
  const auto data = payload(size);
  EVP_PKEY* key = benchKey().getKey();
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  unsigned char *ours = nullptr, *theirs = nullptr;
  size_t ourLength = CVxRSA_Sign(benchKey()).sign(data.data(), data.size(), &ours);
  size_t theirLength = directSign(md, key, data, &theirs);
  qdr_bench::check(ourLength > 0 && directVerify(md, key, data, ours, ourLength), "library signature, direct verify");
  qdr_bench::check(theirLength > 0 && CVxRSA_Verify(benchKey()).verify(data.data(), data.size(), theirs, theirLength),
                   "direct signature, library verify");
  // Freed here because both pointers are reused for the envelopes below.
  std::free(ours);
  std::free(theirs);
  ourLength = CVxRSA_Seal(benchKey()).seal(data.data(), data.size(), &ours);
  theirLength = directSeal(cipher, key, data, &theirs);
  unsigned char *ourOpen = nullptr, *theirOpen = nullptr;
  const size_t directOpened = directOpen(cipher, key, ours, ourLength, &theirOpen);
  const size_t libraryOpened = CVxRSA_Open(benchKey()).open(theirs, theirLength, &ourOpen);
  // The length is tested first, so the contents are compared only when the opened buffer holds
  // size bytes.
  qdr_bench::check(directOpened == size && std::equal(data.begin(), data.end(), theirOpen),
                   "library seal, direct open");
  qdr_bench::check(libraryOpened == size && std::equal(data.begin(), data.end(), ourOpen), "direct seal, library open");
  for (unsigned char* p : {ours, theirs, ourOpen, theirOpen}) std::free(p);
  EVP_CIPHER_CTX_free(cipher);
  EVP_MD_CTX_free(md);
}

// ---------------------------------------------------------------- benchmarks

void Sign_Library(benchmark::State& state) {
  // Checks all four operations for this size, outside the timed loop. This benchmark is registered
  // first, so the check precedes the other rows of a full run.
  checkSame(static_cast<size_t>(state.range(0)));
  const auto data = payload(static_cast<size_t>(state.range(0)));
  CVxRSA_Sign signer(benchKey());
  for (auto _ : state) {
    // The output is allocated and freed within each timed iteration, in the library and the direct
    // rows alike.
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(signer.sign(data.data(), data.size(), &out));
    std::free(out);
  }
}

void Sign_Direct(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  // One context is created outside the loop and reset by directSign, so its allocation is not
  // timed.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(directSign(context, benchKey().getKey(), data, &out));
    std::free(out);
  }
  EVP_MD_CTX_free(context);
}

void Verify_Library(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  CVxRSA_Sign signer(benchKey());
  unsigned char* signature = nullptr;
  // Signed once before timing; only the verification is measured.
  const size_t length = signer.sign(data.data(), data.size(), &signature);
  CVxRSA_Verify verifier(benchKey());
  for (auto _ : state) benchmark::DoNotOptimize(verifier.verify(data.data(), data.size(), signature, length));
  std::free(signature);
}

void Verify_Direct(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  CVxRSA_Sign signer(benchKey());
  unsigned char* signature = nullptr;
  // The library's signature is used here too, so both verify rows get their input from the same
  // signer.
  const size_t length = signer.sign(data.data(), data.size(), &signature);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) benchmark::DoNotOptimize(directVerify(context, benchKey().getKey(), data, signature, length));
  EVP_MD_CTX_free(context);
  std::free(signature);
}

void Seal_Library(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  CVxRSA_Seal sealer(benchKey());
  for (auto _ : state) {
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(sealer.seal(data.data(), data.size(), &out));
    std::free(out);
  }
}

void Seal_Direct(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(directSeal(context, benchKey().getKey(), data, &out));
    std::free(out);
  }
  EVP_CIPHER_CTX_free(context);
}

void Open_Library(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  CVxRSA_Seal sealer(benchKey());
  unsigned char* envelope = nullptr;
  const size_t length = sealer.seal(data.data(), data.size(), &envelope);
  CVxRSA_Open opener(benchKey());
  for (auto _ : state) {
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(opener.open(envelope, length, &out));
    std::free(out);
  }
  std::free(envelope);
}

void Open_Direct(benchmark::State& state) {
  const auto data = payload(static_cast<size_t>(state.range(0)));
  CVxRSA_Seal sealer(benchKey());
  unsigned char* envelope = nullptr;
  // The envelope comes from the library, as in Open_Library, and directOpen relies on its having
  // the layout that directSeal writes.
  const size_t length = sealer.seal(data.data(), data.size(), &envelope);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    benchmark::DoNotOptimize(directOpen(context, benchKey().getKey(), envelope, length, &out));
    std::free(out);
  }
  EVP_CIPHER_CTX_free(context);
  std::free(envelope);
}

// Library and direct rows of one operation run back to back.
BENCHMARK(Sign_Library)->Arg(32)->Arg(1 << 20);
// With 32 bytes the RSA operation dominates; with 1 MiB the hashing or AES work over the data is
// added to it.
BENCHMARK(Sign_Direct)->Arg(32)->Arg(1 << 20);
BENCHMARK(Verify_Library)->Arg(32)->Arg(1 << 20);
BENCHMARK(Verify_Direct)->Arg(32)->Arg(1 << 20);
BENCHMARK(Seal_Library)->Arg(32)->Arg(1 << 20);
BENCHMARK(Seal_Direct)->Arg(32)->Arg(1 << 20);
BENCHMARK(Open_Library)->Arg(32)->Arg(1 << 20);
BENCHMARK(Open_Direct)->Arg(32)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
