// Unit conversion and the automatic unit against the same arithmetic written
// inline, as a caller who knows the two units at compile time would write it:
// Convert_Unit_To_Unit for a length, an area, a temperature and a velocity,
// and Calc_Auto_Units for lengths and times, each over 4096 values spread
// over fourteen powers of ten. Every pair is checked for identical results
// before it is timed (a mismatch aborts).
#include "qdr_system/units/VxUnitConversion.h"
#include "qdr_system/units/VxUnits.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using qdr_bench::check;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> exponent(-4, 10);
    std::vector<double> out(4096);
    for (double& x : out) x = std::pow(10.0, exponent(rng));
    return out;
  }();
  return v;
}

// --- Convert_Unit_To_Unit

// One conversion: its type and ids.
struct Conversion {
  const char* name;
  int type, from, to;
};

const Conversion kConversions[] = {
    {"mm_to_um", vxUnitTypeLength, vxUnitMm, vxUnitUm},
    {"m2_to_mm2", vxUnitTypeArea, vxUnitM, vxUnitMm},
    {"fahrenheit_to_kelvin", vxUnitTypeTemperature, vxUnitFahrenheit, vxUnitKelvin},
    {"mm_per_s_to_um_per_min", vxUnitTypeVelocity, 416, 315},
};

// The library's formula for conversion K written out with its factors as
// constants, so that the compiler sees the whole loop.
template <int K>
double inlineConversion(double v) {
  if constexpr (K == 0) return 1000.0 * v / 1.0;                 // f * value / g: mm 1000, µm 1
  if constexpr (K == 1) return 1e12 * v / 1e6;                   // the squares of 1e6 (m) and 1000 (mm)
  if constexpr (K == 2) return (v - 32) * 5 / 9 + 273.15;        // through Celsius
  if constexpr (K == 3) return (1000.0 / 1.0) * v / (1.0 / 60);  // (mm per s) * value / (µm per min)
}

// Out of line, so that both sides are compiled alike around their call.
template <class Convert>
[[gnu::noinline]] double sumConverted(const std::vector<double>& in, Convert convert) {
  double sum = 0;
  for (double v : in) sum += convert(v);
  return sum;
}

template <int K>
void checkConversion() {
  const Conversion& c = kConversions[K];
  for (double v : values()) check(Convert_Unit_To_Unit(v, c.type, c.from, c.to) == inlineConversion<K>(v), c.name);
}

template <int K>
void BM_Convert_Unit_To_Unit(benchmark::State& state) {
  const Conversion& c = kConversions[K];
  checkConversion<K>();
  state.SetLabel(c.name);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        sumConverted(values(), [&](double v) { return Convert_Unit_To_Unit(v, c.type, c.from, c.to); }));
  }
  state.SetItemsProcessed(state.iterations() * values().size());
}

template <int K>
void BM_InlineConversion(benchmark::State& state) {
  checkConversion<K>();
  state.SetLabel(kConversions[K].name);
  for (auto _ : state)
    benchmark::DoNotOptimize(sumConverted(values(), [](double v) { return inlineConversion<K>(v); }));
  state.SetItemsProcessed(state.iterations() * values().size());
}

BENCHMARK_TEMPLATE(BM_Convert_Unit_To_Unit, 0);
BENCHMARK_TEMPLATE(BM_InlineConversion, 0);
BENCHMARK_TEMPLATE(BM_Convert_Unit_To_Unit, 1);
BENCHMARK_TEMPLATE(BM_InlineConversion, 1);
BENCHMARK_TEMPLATE(BM_Convert_Unit_To_Unit, 2);
BENCHMARK_TEMPLATE(BM_InlineConversion, 2);
BENCHMARK_TEMPLATE(BM_Convert_Unit_To_Unit, 3);
BENCHMARK_TEMPLATE(BM_InlineConversion, 3);

// --- Calc_Auto_Units

// The metric choice inline: the candidate whose exponent is nearest to
// floor(log10(value)), the first one on a tie; pixels when none is.
int inlineMetricUnit(double value) {
  const double e = std::floor(std::log10(value));
  if (!std::isfinite(e)) return vxUnitPixels;
  static constexpr int kUnits[] = {vxUnitNm, vxUnitUm, vxUnitMm, vxUnitCm, vxUnitDm, vxUnitM, vxUnitKm};
  static constexpr int kExponents[] = {-3, 0, 3, 4, 5, 6, 9};
  int unit = vxUnitPixels;
  double best = 1e7;
  for (int k = 0; k < 7; ++k) {
    const double distance = std::fabs(kExponents[k] - e);
    if (distance < best) best = distance, unit = kUnits[k];
  }
  return unit;
}

// The time choice inline: the first divisor that leaves more than 1 (the
// value in milliseconds), else ms.
int inlineTimeUnit(double value) {
  if (!std::isfinite(value)) return vxUnitMSec;
  static constexpr double kDivisors[] = {3.6e6, 60000, 1000, 1, 0.001, 1e-6};
  for (int k = 0; k < 6; ++k) {
    if (value / kDivisors[k] > 1) return vxUnitHour + k;
  }
  return vxUnitMSec;
}

// A length (the caller's unit µm) or a time (the caller's unit ms).
int libraryAutoUnit(double value, bool time) {
  int unit = -1;
  Calc_Auto_Units(value, &unit, time ? vxUnitMSec : vxUnitUm);
  return unit;
}

template <class Choose>
[[gnu::noinline]] long long sumUnits(const std::vector<double>& in, Choose choose) {
  long long sum = 0;
  for (double v : in) sum += choose(v);
  return sum;
}

void checkAutoUnits(bool time) {
  for (double v : values()) {
    check(libraryAutoUnit(v, time) == (time ? inlineTimeUnit(v) : inlineMetricUnit(v)), "Calc_Auto_Units");
  }
}

void BM_Calc_Auto_Units(benchmark::State& state) {
  const bool time = state.range(0) == 1;
  checkAutoUnits(time);
  state.SetLabel(time ? "time" : "length");
  for (auto _ : state) {
    benchmark::DoNotOptimize(sumUnits(values(), [&](double v) { return libraryAutoUnit(v, time); }));
  }
  state.SetItemsProcessed(state.iterations() * values().size());
}

void BM_InlineAutoUnit(benchmark::State& state) {
  const bool time = state.range(0) == 1;
  checkAutoUnits(time);
  state.SetLabel(time ? "time" : "length");
  for (auto _ : state) {
    benchmark::DoNotOptimize(time ? sumUnits(values(), [](double v) { return inlineTimeUnit(v); })
                                  : sumUnits(values(), [](double v) { return inlineMetricUnit(v); }));
  }
  state.SetItemsProcessed(state.iterations() * values().size());
}

// range(0): 0 a length, 1 a time.
BENCHMARK(BM_Calc_Auto_Units)->DenseRange(0, 1);
BENCHMARK(BM_InlineAutoUnit)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
