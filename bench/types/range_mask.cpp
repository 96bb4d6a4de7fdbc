// Range mask word operations against plain std::vector<uint64_t> loops: &=,
// |=, ^= of two word-form masks, GetCount against std::popcount over the
// words, shifts against memmove of the same words, and the per-index cost of
// the paths that run the single-index transitions (a progression's complement,
// a progression shifted by another step). Every pair is checked for the same
// result before it is timed.
#include "qdr_system/types/CVxRangeMask.h"

#include <benchmark/benchmark.h>

#include "BenchCheck.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Words = std::vector<std::uint64_t>;

Words randomWords(std::size_t bits, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Words words((bits + 63) / 64);
  for (auto& w : words) w = random();
  if (bits % 64) words.back() &= (std::uint64_t{1} << (bits % 64)) - 1;
  return words;
}

CVxRangeMask maskOf(const Words& words, std::size_t bits) {
  CVxRangeMask m;
  m.SetMask(static_cast<unsigned>(bits), reinterpret_cast<const unsigned __int64*>(words.data()));
  return m;
}

void requireSame(const CVxRangeMask& m, const Words& words, const char* what) {
  const unsigned __int64* got = m.GetMask();
  qdr_bench::check(got && std::memcmp(got, words.data(), words.size() * 8) == 0, what);
}

enum Op { kAnd, kOr, kXor };

template <Op op>
void apply(Words& a, const Words& b) {
  std::uint64_t* x = a.data();
  const std::uint64_t* y = b.data();
  for (std::size_t k = 0, n = a.size(); k < n; ++k) {
    if constexpr (op == kAnd) x[k] &= y[k];
    if constexpr (op == kOr) x[k] |= y[k];
    if constexpr (op == kXor) x[k] ^= y[k];
  }
}

template <Op op>
void applyMask(CVxRangeMask& a, const CVxRangeMask& b) {
  if constexpr (op == kAnd) a &= b;
  if constexpr (op == kOr) a |= b;
  if constexpr (op == kXor) a ^= b;
}

template <Op op>
void BM_MaskOp(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const Words wa = randomWords(bits, 1), wb = randomWords(bits, 2);
  CVxRangeMask a = maskOf(wa, bits);
  const CVxRangeMask b = maskOf(wb, bits);
  {
    CVxRangeMask check = a;
    Words expected = wa;
    applyMask<op>(check, b);
    apply<op>(expected, wb);
    requireSame(check, expected, "set operation");
  }
  for (auto _ : state) {
    applyMask<op>(a, b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wa.size() * 8));
}

template <Op op>
void BM_VectorOp(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  Words a = randomWords(bits, 1);
  const Words b = randomWords(bits, 2);
  for (auto _ : state) {
    apply<op>(a, b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size() * 8));
}

void BM_MaskGetCount(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const Words words = randomWords(bits, 3);
  const CVxRangeMask m = maskOf(words, bits);
  long expected = 0;
  for (auto w : words) expected += std::popcount(w);
  if (m.GetCount() != expected) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(m.GetCount());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

void BM_VectorPopcount(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const Words words = randomWords(bits, 3);
  for (auto _ : state) {
    long total = 0;
    for (auto w : words) total += std::popcount(w);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

// Right shifts by `shift` bits, from a fresh copy each time (both sides copy).
void BM_MaskShiftRight(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const unsigned shift = static_cast<unsigned>(state.range(1));
  const Words words = randomWords(bits, 4);
  const CVxRangeMask source = maskOf(words, bits);
  CVxRangeMask m = source;
  {
    m >>= shift;
    Words expected(words.size(), 0);
    for (std::size_t i = 0; i + shift < bits; ++i)
      if ((words[(i + shift) / 64] >> ((i + shift) % 64)) & 1) expected[i / 64] |= std::uint64_t{1} << (i % 64);
    requireSame(m, expected, "right shift");
  }
  for (auto _ : state) {
    m = source;
    m >>= shift;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

void BM_VectorMemmove(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const std::size_t wordShift = static_cast<std::size_t>(state.range(1)) / 64;
  const Words source = randomWords(bits, 4);
  Words w = source;
  for (auto _ : state) {
    std::memcpy(w.data(), source.data(), w.size() * 8);
    std::memmove(w.data(), w.data() + wordShift, (w.size() - wordShift) * 8);
    std::memset(w.data() + w.size() - wordShift, 0, wordShift * 8);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size() * 8));
}

// The complement of a whole range: each index in turn leaves the progression
// from its front (one transition per index, no words).
void BM_ProgressionComplement(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  const CVxRangeMask full(n, 0, n - 1, 1);
  if (!(~full).IsReset()) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize((~full).GetSize());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// A progression of step 3 shifted by its own step: it stays a progression,
// one transition per member.
void BM_ProgressionShift(benchmark::State& state) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  const CVxRangeMask source(n, 3, n - 1, 3);
  const CVxRangeMask shifted = source >> 3;
  unsigned first = 1, step = 0;
  if (shifted.GetCount() != source.GetCount() || shifted.GetRange(&first, nullptr, &step) != 0 || first != 0 ||
      step != 3)
    std::abort();
  for (auto _ : state) benchmark::DoNotOptimize((source >> 3).GetCount());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

constexpr std::int64_t kMillion = 1000000, kHundredMillion = 100000000;

BENCHMARK(BM_MaskOp<kAnd>)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_VectorOp<kAnd>)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_MaskOp<kOr>)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_VectorOp<kOr>)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_MaskOp<kXor>)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_VectorOp<kXor>)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_MaskGetCount)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_VectorPopcount)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_MaskShiftRight)->Args({kMillion, 64})->Args({kMillion, 1});
BENCHMARK(BM_VectorMemmove)->Args({kMillion, 64});
BENCHMARK(BM_ProgressionComplement)->Arg(kMillion);
BENCHMARK(BM_ProgressionShift)->Arg(kMillion);

}  // namespace

BENCHMARK_MAIN();
