// Range masks against plain word loops and boost::dynamic_bitset:
// - &=, |=, ^= of two word-form masks against a std::vector<uint64_t> loop
//   and dynamic_bitset's operators;
// - GetCount against a loop built with the processor's popcount instruction
//   (a target attribute on that one function) and dynamic_bitset::count;
// - right shifts by 64 and by 1 bit against a whole-word memmove, a real
//   one-bit shift loop over the words and dynamic_bitset's >>=;
// - the progression form (made with the (size, a, b, step) constructor)
//   against the word form of the same set and dynamic_bitset of it, for ~,
//   >>, & (with random words, and with a mask of one of its members) and GetCount.
// Every pair is checked for the same result through the shared check before
// it is timed.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/types/CVxRangeMask.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include "BenchCheck.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using qdr_bench::check;
using Words = std::vector<std::uint64_t>;
using Bitset = boost::dynamic_bitset<std::uint64_t>;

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

Bitset bitsetOf(const Words& words, std::size_t bits) {
  Bitset b(words.begin(), words.end());
  b.resize(bits);
  return b;
}

Words wordsOf(const Bitset& b) {
  Words words;
  boost::to_block_range(b, std::back_inserter(words));
  return words;
}

// The words of a mask, whatever its form (a copy is converted, not the mask).
Words wordsOf(const CVxRangeMask& m) {
  const CVxRangeMask copy(m);
  const unsigned __int64* got = copy.GetMask();
  return got ? Words(got, got + (m.GetSize() + 63) / 64) : Words();
}

// The progression's members as words.
Words progressionWords(std::size_t bits, std::size_t first, std::size_t last, std::size_t step) {
  Words words((bits + 63) / 64);
  for (std::size_t i = first; i <= last; i += step) words[i / 64] |= std::uint64_t{1} << (i % 64);
  return words;
}

// Whether the set is held as a progression: its lite form has no "Ma".
bool isProgression(const CVxRangeMask& m) {
  CVxLiteVariantW writer;
  check(m.SaveToLiteVariant(writer) == 0, "the lite form");
  CVxLiteVariantR reader;
  writer.Finalize(reader, 0);
  reader.Get(u"Si", 0u), reader.Get(u"St", 0u), reader.Get(u"Co", 0u), reader.Get(u"Sp", 0u);
  CVxByteArray bytes;
  return reader.Get(u"Ma", bytes) != 0;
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

template <Op op, class T>
void applyOp(T& a, const T& b) {
  if constexpr (op == kAnd) a &= b;
  if constexpr (op == kOr) a |= b;
  if constexpr (op == kXor) a ^= b;
}

template <Op op>
void checkOp(std::size_t bits) {
  const Words wa = randomWords(bits, 1), wb = randomWords(bits, 2);
  CVxRangeMask m = maskOf(wa, bits);
  applyOp<op>(m, maskOf(wb, bits));
  Words v = wa;
  apply<op>(v, wb);
  Bitset b = bitsetOf(wa, bits);
  applyOp<op>(b, bitsetOf(wb, bits));
  check(wordsOf(m) == v, "set operation against the word loop");
  check(wordsOf(b) == v, "dynamic_bitset against the word loop");
}

// The operation on two operands of random words, made by `make`; the plain
// loop is the same loop with the vector as operand.
template <Op op, class T>
void runOp(benchmark::State& state, T (*make)(const Words&, std::size_t)) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  checkOp<op>(bits);
  T a = make(randomWords(bits, 1), bits);
  const T b = make(randomWords(bits, 2), bits);
  for (auto _ : state) {
    if constexpr (std::is_same_v<T, Words>)
      apply<op>(a, b);
    else
      applyOp<op>(a, b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (bits / 8)));
}

Words plainWords(const Words& words, std::size_t) { return words; }

template <Op op>
void BM_MaskOp(benchmark::State& state) {
  runOp<op, CVxRangeMask>(state, maskOf);
}
template <Op op>
void BM_VectorOp(benchmark::State& state) {
  runOp<op, Words>(state, plainWords);
}
template <Op op>
void BM_BitsetOp(benchmark::State& state) {
  runOp<op, Bitset>(state, bitsetOf);
}

// --- counting -----------------------------------------------------------------------

bool cpuHasPopcnt() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

// The reference: the popcount instruction, built for this one function.
__attribute__((target("popcnt"), noinline)) long popcntLoop(const std::uint64_t* words, std::size_t n) {
  long total = 0;
  for (std::size_t k = 0; k < n; ++k) total += __builtin_popcountll(words[k]);
  return total;
}

void checkCount(const Words& words, std::size_t bits) {
  const long expected = popcntLoop(words.data(), words.size());
  check(maskOf(words, bits).GetCount() == expected, "GetCount against the popcount loop");
  check(static_cast<long>(bitsetOf(words, bits).count()) == expected, "dynamic_bitset::count");
}

void BM_MaskGetCount(benchmark::State& state) {
  if (!cpuHasPopcnt()) return state.SkipWithError("no popcount instruction");
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const Words words = randomWords(bits, 3);
  checkCount(words, bits);
  const CVxRangeMask m = maskOf(words, bits);
  for (auto _ : state) benchmark::DoNotOptimize(m.GetCount());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

void BM_PopcntLoop(benchmark::State& state) {
  if (!cpuHasPopcnt()) return state.SkipWithError("no popcount instruction");
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const Words words = randomWords(bits, 3);
  checkCount(words, bits);
  for (auto _ : state) benchmark::DoNotOptimize(popcntLoop(words.data(), words.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

void BM_BitsetCount(benchmark::State& state) {
  if (!cpuHasPopcnt()) return state.SkipWithError("no popcount instruction");
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const Words words = randomWords(bits, 3);
  checkCount(words, bits);
  const Bitset b = bitsetOf(words, bits);
  for (auto _ : state) benchmark::DoNotOptimize(b.count());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

// --- shifts (each from a fresh copy: every side copies) -------------------------------

// The reference of a shift: whole words moved for a multiple of 64, else
// the one-bit (or n-bit) loop over the words.
void shiftDown(Words& w, const Words& source, std::size_t shift) {
  const std::size_t n = w.size(), ks = std::min(shift / 64, n), o = shift % 64;
  std::memcpy(w.data(), source.data(), n * 8);
  if (o == 0) {
    std::memmove(w.data(), w.data() + ks, (n - ks) * 8);
  } else {
    for (std::size_t k = 0; k + ks + 1 < n; ++k) w[k] = (w[k + ks] >> o) | (w[k + ks + 1] << (64 - o));
    w[n - ks - 1] = w[n - 1] >> o;
  }
  std::memset(w.data() + n - ks, 0, ks * 8);
}

void checkShift(const Words& words, std::size_t bits, unsigned shift) {
  CVxRangeMask m = maskOf(words, bits);
  m >>= shift;
  Words v(words.size());
  shiftDown(v, words, shift);
  Bitset b = bitsetOf(words, bits);
  b >>= shift;
  check(wordsOf(m) == v, "right shift against the word loop");
  check(wordsOf(b) == v, "dynamic_bitset's right shift");
}

// A copy of the source, then the shift, for the mask and for the bitset.
template <class T>
void runShiftRight(benchmark::State& state, T (*make)(const Words&, std::size_t)) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const unsigned shift = static_cast<unsigned>(state.range(1));
  const Words words = randomWords(bits, 4);
  checkShift(words, bits, shift);
  const T source = make(words, bits);
  T m = source;
  for (auto _ : state) {
    m = source;
    m >>= shift;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * words.size() * 8));
}

void BM_MaskShiftRight(benchmark::State& state) { runShiftRight<CVxRangeMask>(state, maskOf); }
void BM_BitsetShiftRight(benchmark::State& state) { runShiftRight<Bitset>(state, bitsetOf); }

void BM_VectorShiftRight(benchmark::State& state) {
  const std::size_t bits = static_cast<std::size_t>(state.range(0));
  const unsigned shift = static_cast<unsigned>(state.range(1));
  const Words source = randomWords(bits, 4);
  checkShift(source, bits, shift);
  Words w = source;
  for (auto _ : state) {
    shiftDown(w, source, shift);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size() * 8));
}

// --- the progression form against the word form of the same set -------------------------

Words oneWord(std::size_t bits, std::size_t index) {
  Words words((bits + 63) / 64);
  words[index / 64] |= std::uint64_t{1} << (index % 64);
  return words;
}

// The set 3, 6, 9, ... below n (step 3), or 0 .. n - 1 (step 1); a second
// operand of random words.
struct ProgressionCase {
  std::size_t bits, step;
  CVxRangeMask progression, words;
  Bitset bitset;
  CVxRangeMask otherMask, oneMask;  // random words; one member of the set, in the middle
  Bitset otherBitset, oneBitset;

  ProgressionCase(std::size_t n, std::size_t s)
      : bits(n),
        step(s),
        progression(static_cast<unsigned>(n), static_cast<unsigned>(s == 1 ? 0 : s), static_cast<unsigned>(n - 1),
                    static_cast<unsigned>(s)),
        words(maskOf(progressionWords(n, s == 1 ? 0 : s, n - 1, s), n)),
        bitset(bitsetOf(progressionWords(n, s == 1 ? 0 : s, n - 1, s), n)),
        otherMask(maskOf(randomWords(n, 5), n)),
        oneMask(maskOf(oneWord(n, n / 2 / s * s), n)),
        otherBitset(bitsetOf(randomWords(n, 5), n)),
        oneBitset(bitsetOf(oneWord(n, n / 2 / s * s), n)) {
    check(isProgression(progression) && progression == words, "the two forms of the set");
  }
};

enum ProgressionOp { kComplement, kShiftByStep, kShiftByOne, kAndWords, kAndOne, kCount };

// Both forms and the bitset give the same result.
void checkProgressionOp(ProgressionCase& c, ProgressionOp op) {
  const unsigned by = op == kShiftByStep ? static_cast<unsigned>(c.step) : 1;
  CVxRangeMask p, w;
  Bitset b;
  switch (op) {
    case kComplement: p = ~c.progression, w = ~c.words, b = ~c.bitset; break;
    case kShiftByStep:
    case kShiftByOne: p = c.progression >> by, w = c.words >> by, b = c.bitset >> by; break;
    case kAndWords: p = c.progression & c.otherMask, w = c.words & c.otherMask, b = c.bitset & c.otherBitset; break;
    case kAndOne: p = c.progression & c.oneMask, w = c.words & c.oneMask, b = c.bitset & c.oneBitset; break;
    case kCount:
      check(c.progression.GetCount() == c.words.GetCount(), "GetCount of the two forms");
      check(c.words.GetCount() == static_cast<int>(c.bitset.count()), "GetCount against the bitset");
      return;
  }
  check(p == w, "the operation on the two forms");
  check(wordsOf(w) == wordsOf(b), "the operation against the bitset");
}

template <ProgressionOp op>
void runProgressionOp(benchmark::State& state, int form) {
  ProgressionCase c(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  checkProgressionOp(c, op);
  const CVxRangeMask& m = form == 0 ? c.progression : c.words;
  const unsigned by = op == kShiftByStep ? static_cast<unsigned>(c.step) : 1;
  for (auto _ : state) {
    if (form == 2) {
      if constexpr (op == kComplement) benchmark::DoNotOptimize((~c.bitset).size());
      if constexpr (op == kShiftByStep || op == kShiftByOne) benchmark::DoNotOptimize((c.bitset >> by).size());
      if constexpr (op == kAndWords) benchmark::DoNotOptimize((c.bitset & c.otherBitset).size());
      if constexpr (op == kAndOne) benchmark::DoNotOptimize((c.bitset & c.oneBitset).size());
      if constexpr (op == kCount) benchmark::DoNotOptimize(c.bitset.count());
    } else {
      if constexpr (op == kComplement) benchmark::DoNotOptimize((~m).GetSize());
      if constexpr (op == kShiftByStep || op == kShiftByOne) benchmark::DoNotOptimize((m >> by).GetSize());
      if constexpr (op == kAndWords) benchmark::DoNotOptimize((m & c.otherMask).GetSize());
      if constexpr (op == kAndOne) benchmark::DoNotOptimize((m & c.oneMask).GetSize());
      if constexpr (op == kCount) benchmark::DoNotOptimize(m.GetCount());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.bits));
}

template <ProgressionOp op>
void BM_Progression(benchmark::State& state) {
  runProgressionOp<op>(state, 0);
}
template <ProgressionOp op>
void BM_WordForm(benchmark::State& state) {
  runProgressionOp<op>(state, 1);
}
template <ProgressionOp op>
void BM_BitsetForm(benchmark::State& state) {
  runProgressionOp<op>(state, 2);
}

constexpr std::int64_t kMillion = 1000000, kHundredMillion = 100000000;

#define QDR_SET_OP(op)                                             \
  BENCHMARK(BM_MaskOp<op>)->Arg(kMillion)->Arg(kHundredMillion);   \
  BENCHMARK(BM_VectorOp<op>)->Arg(kMillion)->Arg(kHundredMillion); \
  BENCHMARK(BM_BitsetOp<op>)->Arg(kMillion)->Arg(kHundredMillion)
QDR_SET_OP(kAnd);
QDR_SET_OP(kOr);
QDR_SET_OP(kXor);
#undef QDR_SET_OP

BENCHMARK(BM_MaskGetCount)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_PopcntLoop)->Arg(kMillion)->Arg(kHundredMillion);
BENCHMARK(BM_BitsetCount)->Arg(kMillion)->Arg(kHundredMillion);

BENCHMARK(BM_MaskShiftRight)->Args({kMillion, 64})->Args({kMillion, 1});
BENCHMARK(BM_VectorShiftRight)->Args({kMillion, 64})->Args({kMillion, 1});
BENCHMARK(BM_BitsetShiftRight)->Args({kMillion, 64})->Args({kMillion, 1});

#define QDR_PROGRESSION_OP(op)                                             \
  BENCHMARK(BM_Progression<op>)->Args({kMillion, 1})->Args({kMillion, 3}); \
  BENCHMARK(BM_WordForm<op>)->Args({kMillion, 1})->Args({kMillion, 3});    \
  BENCHMARK(BM_BitsetForm<op>)->Args({kMillion, 1})->Args({kMillion, 3})
QDR_PROGRESSION_OP(kComplement);
QDR_PROGRESSION_OP(kShiftByStep);
QDR_PROGRESSION_OP(kShiftByOne);
QDR_PROGRESSION_OP(kAndWords);
QDR_PROGRESSION_OP(kAndOne);
QDR_PROGRESSION_OP(kCount);
#undef QDR_PROGRESSION_OP

}  // namespace

BENCHMARK_MAIN();
