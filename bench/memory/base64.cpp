// Base64Coder against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock and Qt's
// QByteArray::toBase64 / fromBase64, 1 KiB and 1 MiB of random bytes. All
// three give the same text and the same bytes back (checked before timing).
#include "qdr_system/memory/Base64Coder.h"

#include "BenchCheck.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Times base64 encoding and decoding in three libraries on identical input. The fixed seed makes
// this function return the same bytes for the same size, so each benchmark can prepare its own
// data and still measure the same work. Decoding starts from text that OpenSSL wrote, whichever
// library is timed. The two coder benchmarks run checkSame() for their size before their loops,
// and it covers the other libraries too.
std::vector<unsigned char> randomBytes(std::size_t n) {
  std::mt19937 rng(7);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

std::vector<unsigned char> encodedOf(std::size_t n) {
  const auto data = randomBytes(n);
  // Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a terminating
  // zero. For 1024 bytes that is 342 * 4 + 1 = 1369.
  std::vector<unsigned char> text((n + 2) / 3 * 4 + 1);
  // The returned length leaves out the terminating zero, so the resize drops it: 1368 characters
  // remain. Otherwise the zero would be handed to the decoders as input.
  text.resize(EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(n)));
  return text;
}

// This QByteArray constructor copies the bytes, so passing a temporary vector is fine.
QByteArray qbytes(const std::vector<unsigned char>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The coder, OpenSSL and Qt agree on the text of n bytes and on its decoding.
void checkSame(std::size_t n) {
  const auto data = randomBytes(n);
  const auto text = encodedOf(n);
  Base64Coder coder;
  coder.Encode(data.data(), data.size());
  unsigned int length = 0;
  const unsigned char* encoded = coder.EncodedBuffer(&length);
  // The encoded text is compared before the same coder is used for decoding, so the check does not
  // rely on the pointer staying valid afterwards.
  qdr_bench::check(length == text.size() && std::memcmp(encoded, text.data(), length) == 0, "Encode against OpenSSL");
  qdr_bench::check(qbytes(data).toBase64() == qbytes(text), "toBase64 against OpenSSL");
  coder.DecodeA(text.data(), static_cast<unsigned int>(text.size()));
  std::size_t size = 0;
  const unsigned char* decoded = coder.DecodedBuffer(&size);
  // The decoded size has to be exactly n, with nothing left over for the padding.
  qdr_bench::check(size == n && std::memcmp(decoded, data.data(), n) == 0, "DecodeA");
  qdr_bench::check(QByteArray::fromBase64(qbytes(text)) == qbytes(data), "fromBase64");
  // EVP_DecodeBlock keeps the zero bytes the padding stands for.
  std::vector<unsigned char> out(text.size());
  // For n = 1024 this returns 342 * 3 = 1026, two more than the input, so the comparison covers
  // just the first n bytes.
  qdr_bench::check(EVP_DecodeBlock(out.data(), text.data(), int(text.size())) == int((n + 2) / 3 * 3) &&
                       std::memcmp(out.data(), data.data(), n) == 0,
                   "EVP_DecodeBlock");
}

void BM_CoderEncode(benchmark::State& state) {
  checkSame(state.range(0));
  const auto data = randomBytes(state.range(0));
  // One coder serves all iterations, so its construction is not timed.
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
    // DoNotOptimize covers the returned length; ClobberMemory makes the compiler treat the writes
    // to the buffer as observed.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QtEncode(benchmark::State& state) {
  const QByteArray data = qbytes(randomBytes(state.range(0)));
  // Qt returns a new array each time, so its allocation is timed, whereas the OpenSSL loop reuses
  // one buffer. The temporary lives until the end of the statement, which keeps the pointer valid.
  for (auto _ : state) benchmark::DoNotOptimize(data.toBase64().constData());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CoderDecode(benchmark::State& state) {
  checkSame(state.range(0));
  const auto text = encodedOf(state.range(0));
  Base64Coder coder;
  for (auto _ : state) {
    coder.DecodeA(text.data(), static_cast<unsigned int>(text.size()));
    benchmark::DoNotOptimize(coder.DecodedBuffer(nullptr));
  }
  // Counts decoded bytes, not characters of text, so decoding and encoding rates share one unit.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslDecode(benchmark::State& state) {
  const auto text = encodedOf(state.range(0));
  // Larger than needed, since 4 characters decode to at most 3 bytes.
  std::vector<unsigned char> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), static_cast<int>(text.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QtDecode(benchmark::State& state) {
  const QByteArray text = qbytes(encodedOf(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QByteArray::fromBase64(text).constData());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Both sizes leave a remainder of 1 when divided by 3, so each text ends in two padding characters
// and the padding path is exercised.
BENCHMARK(BM_CoderEncode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_OpenSslEncode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_QtEncode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_CoderDecode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_OpenSslDecode)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_QtDecode)->Arg(1024)->Arg(1 << 20);
BENCHMARK_MAIN();
