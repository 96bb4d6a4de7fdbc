// Database filter description: building a conjunction of 100 value terms
// with AndWithFilter, and IsEqual of two such descriptions, each against a
// deep copy of the same variant tree (the stored form of the description),
// and IsEqual against the variant's own operator== on the two stored trees.
// Results are checked before timing.
#include "qdr_system/types/CVxDBFilterDescription.h"
#include "qdr_system/variant/CVxVariant.h"

#include <benchmark/benchmark.h>

#include "BenchCheck.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kTerms = 100;

using qdr_bench::check;

const std::vector<CVxDBFilterDescription>& terms() {
  static const std::vector<CVxDBFilterDescription> all = [] {
    std::vector<CVxDBFilterDescription> made(kTerms);
    for (int i = 0; i < kTerms; ++i) {
      CVxStringW field;
      field.Format(u"Field%d", i);
      made[i].ChangeToValueFilter(field, CVxVariant(i, u"v"), CVxDBFilterDescription::EVxDBMatchType(i % 3));
    }
    return made;
  }();
  return all;
}

CVxDBFilterDescription build() {
  CVxDBFilterDescription filter;
  for (const CVxDBFilterDescription& term : terms()) filter.AndWithFilter(term);
  return filter;
}

CVxVariant stored(const CVxDBFilterDescription& filter) {
  CVxVariant tree;
  filter.StoreToVariant(tree);
  return tree;
}

void checkOnce() {
  static const bool checked = [] {
    const CVxDBFilterDescription a = build(), b = build();
    check(a.IsAndedFilterSet() && a.GetSubFilterCount() == kTerms, "the built conjunction");
    check(a.IsEqual(b), "IsEqual of two equal builds");
    const CVxVariant tree = stored(a);
    const CVxVariant copy(tree);
    check(copy == tree && copy.GetCount() == 1 && copy[0].GetCount() == kTerms, "the deep copy");
    return true;
  }();
  (void)checked;
}

void BM_AndWithFilter_Build100(benchmark::State& state) {
  checkOnce();
  for (auto _ : state) {
    CVxDBFilterDescription filter = build();
    benchmark::DoNotOptimize(filter);
  }
}
BENCHMARK(BM_AndWithFilter_Build100);

void BM_DeepCopy_Tree100(benchmark::State& state) {
  checkOnce();
  const CVxVariant tree = stored(build());
  for (auto _ : state) {
    CVxVariant copy(tree);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DeepCopy_Tree100);

void BM_IsEqual_100(benchmark::State& state) {
  checkOnce();
  const CVxDBFilterDescription a = build(), b = build();
  for (auto _ : state) benchmark::DoNotOptimize(a.IsEqual(b));
}
BENCHMARK(BM_IsEqual_100);

void BM_VariantEquality_Tree100(benchmark::State& state) {
  checkOnce();
  const CVxVariant a = stored(build()), b = stored(build());
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_VariantEquality_Tree100);

}  // namespace

BENCHMARK_MAIN();
