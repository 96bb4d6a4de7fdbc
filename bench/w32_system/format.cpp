// The library's formatter against glibc snprintf on the same numeric formats.
// Each case runs in one program as: snprintf into a stack buffer (the
// reference); VX_FormatAppend into a reused std::string and std::u16string
// (formatting alone, compared with the reference); snprintf copied into a new
// std::string against VX_FormatAppend into a new std::string (the whole cost of
// getting a string). The counter allocs/string counts operator new calls per
// formatted string (target: at most 1).
#include "w32_system/VxFormat.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Atomic because operator new may be called from any thread; relaxed order is enough for a plain
// count. It is constant-initialized, so allocations made during static initialization are counted
// correctly too.
std::atomic<long> gAllocations{0};
}

// Replaces the global operator new for the whole program, so allocations of the benchmark library
// count as well. A size of 0 asks for one byte, because malloc(0) may return null and would then
// be taken for a failure.
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must release with free, since operator new above takes its blocks from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Case {
  const char* name;
  const char* ours;       // the library's spelling
  const char16_t* oursW;  // the same, wide
  const char* glibc;      // glibc's spelling
};

// The row number is the benchmark argument and also selects the branch in callCase. A new row
// needs its own branch there and a larger upper bound in the DenseRange calls.
const Case kCases[] = {
    {"int", "%d", u"%d", "%d"},
    {"int64_hex", "%I64d %I64x", u"%I64d %I64x", "%lld %llx"},
    {"double_f", "%.3f", u"%.3f", "%.3f"},
    {"double_g_e", "%g %12.4e", u"%g %12.4e", "%g %12.4e"},
    {"mixed", "x=%-8d y=%+.2f id=%08X n=%I64u", u"x=%-8d y=%+.2f id=%08X n=%I64u", "x=%-8d y=%+.2f id=%08X n=%llu"},
};

// Calls f with the row and its arguments in their own types, which a table could not hold. f is a
// generic lambda, so the compiler makes one instance for each argument list.
template <class F>
void callCase(int index, F&& f) {
  switch (index) {
    case 0: f(kCases[0], 123456); break;
    case 1: f(kCases[1], -1234567890123LL, 0xABCDEF12345LL); break;
    case 2: f(kCases[2], 3.14159265358979); break;
    // Gives "0.000123456" and, padded to 12 places, "  6.0221e+23".
    case 3: f(kCases[3], 0.000123456, 6.02214076e23); break;
    // The longest result of the five, 43 characters, so the 128-character buffers hold each case
    // with room to spare.
    default: f(kCases[4], -42, 2.718281828, 0xBEEFu, 9876543210ULL); break;
  }
}

void BM_glibc_snprintf(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kCases[index].name);
  for (auto _ : state) {
    callCase(index, [](const Case& c, auto... args) {
      char buffer[128];
      benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, c.glibc, args...));
      benchmark::ClobberMemory();
    });
  }
}

// The formatter's text is snprintf's, narrow and wide.
void checkSame(int index) {
  callCase(index, [](const Case& c, auto... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, c.glibc, args...);
    std::string narrow;
    std::u16string wide;
    VX_FormatAppend(narrow, c.ours, args...);
    VX_FormatAppend(wide, c.oursW, args...);
    qdr_bench::check(narrow == std::string(buffer, std::size_t(n)), "narrow VX_FormatAppend against snprintf");
    // The output is plain ASCII, so widening each byte gives the expected wide text.
    qdr_bench::check(wide == std::u16string(buffer, buffer + n), "wide VX_FormatAppend against snprintf");
  });
}

template <class String>
void formatReused(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  checkSame(index);
  state.SetLabel(kCases[index].name);
  String out;
  // Enough for each case, so the string does not have to grow inside the timed loop.
  out.reserve(256);
  for (auto _ : state) {
    callCase(index, [&out](const Case& c, auto... args) {
      // The formatter appends, so without this the text would grow with every round.
      out.clear();
      // The character size picks the format spelling, and the other branch is not instantiated for
      // this string type.
      if constexpr (sizeof(out[0]) == 1)
        VX_FormatAppend(out, c.ours, args...);
      else
        VX_FormatAppend(out, c.oursW, args...);
      benchmark::DoNotOptimize(out.data());
    });
  }
}

void BM_VX_narrow_reused(benchmark::State& state) { formatReused<std::string>(state); }
void BM_VX_wide_reused(benchmark::State& state) { formatReused<std::u16string>(state); }

void BM_glibc_snprintf_new_string(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kCases[index].name);
  for (auto _ : state) {
    callCase(index, [](const Case& c, auto... args) {
      char buffer[128];
      int n = std::snprintf(buffer, sizeof buffer, c.glibc, args...);
      std::string out(buffer, static_cast<std::size_t>(n));
      benchmark::DoNotOptimize(out.data());
    });
  }
}

template <class String>
void formatNew(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  checkSame(index);
  state.SetLabel(kCases[index].name);
  // Read after checkSame, whose own strings would otherwise be counted. Short results may fit
  // inside the string object and need no allocation, so the figure can be 0.
  const long before = gAllocations.load();
  for (auto _ : state) {
    callCase(index, [](const Case& c, auto... args) {
      String out;
      if constexpr (sizeof(out[0]) == 1)
        VX_FormatAppend(out, c.ours, args...);
      else
        VX_FormatAppend(out, c.oursW, args...);
      benchmark::DoNotOptimize(out.data());
    });
  }
  state.counters["allocs/string"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_VX_narrow_new_string(benchmark::State& state) { formatNew<std::string>(state); }
void BM_VX_wide_new_string(benchmark::State& state) { formatNew<std::u16string>(state); }

BENCHMARK(BM_glibc_snprintf)->DenseRange(0, 4);
BENCHMARK(BM_VX_narrow_reused)->DenseRange(0, 4);
BENCHMARK(BM_VX_wide_reused)->DenseRange(0, 4);
BENCHMARK(BM_glibc_snprintf_new_string)->DenseRange(0, 4);
BENCHMARK(BM_VX_narrow_new_string)->DenseRange(0, 4);
BENCHMARK(BM_VX_wide_new_string)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
