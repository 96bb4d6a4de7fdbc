// Database filter description: building a conjunction of 100 value terms
// with AndWithFilter, and IsEqual of two such descriptions, each against a
// deep copy of the same variant tree (the stored form of the description),
// IsEqual against the variant's own operator== on the two stored trees, and
// both against the same tree built and compared in nlohmann json (one object
// per condition: kind, field name, value, match type; AND with its children,
// joined by the same flattening rule). Results are checked before timing.
#include "qdr_system/types/CVxDBFilterDescription.h"
#include "qdr_system/variant/CVxVariant.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "BenchCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>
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

// The same conditions and the same join in nlohmann json.
using Json = nlohmann::json;

const std::vector<Json>& jsonTerms() {
  static const std::vector<Json> all = [] {
    std::vector<Json> made;
    for (int i = 0; i < kTerms; ++i)
      made.push_back(
          {{"kind", "VALUE"}, {"sFieldUniqueName", "Field" + std::to_string(i)}, {"vValue", i}, {"eMatchType", i % 3}});
    return made;
  }();
  return all;
}

// AndWithFilter's rule: an empty filter becomes the term, an AND takes the
// term (or an AND's children), anything else becomes the first child of a new AND.
void andWith(Json& filter, const Json& term) {
  if (filter.is_null()) {
    filter = term;
    return;
  }
  if (filter["kind"] != "AND") filter = Json{{"kind", "AND"}, {"children", Json::array({std::move(filter)})}};
  Json& children = filter["children"];
  if (term["kind"] == "AND") {
    for (const Json& child : term["children"]) children.push_back(child);
  } else {
    children.push_back(term);
  }
}

Json buildJson() {
  Json filter;
  for (const Json& term : jsonTerms()) andWith(filter, term);
  return filter;
}

void checkOnce() {
  static const bool checked = [] {
    const CVxDBFilterDescription a = build(), b = build();
    check(a.IsAndedFilterSet() && a.GetSubFilterCount() == kTerms, "the built conjunction");
    check(a.IsEqual(b), "IsEqual of two equal builds");
    const CVxVariant tree = stored(a);
    const CVxVariant copy(tree);
    check(copy == tree && copy.GetCount() == 1 && copy[0].GetCount() == kTerms, "the deep copy");
    // The json tree holds the same conditions in the same order.
    const Json json = buildJson();
    check(json["kind"] == "AND" && json["children"].size() == kTerms && json == buildJson(), "the json tree");
    for (int i = 0; i < kTerms; ++i) {
      CVxDBFilterDescription term;
      CVxStringW field;
      CVxVariant value;
      CVxDBFilterDescription::EVxDBMatchType match{};
      check(a.GetSubFilter(i, term) == VX_OK && term.GetValueFilter(field, value, match) == VX_OK, "a term");
      const Json& child = json["children"][static_cast<std::size_t>(i)];
      CVxStringW expected;
      expected.Format(u"Field%d", i);
      check(child["sFieldUniqueName"] == "Field" + std::to_string(i) && field == expected, "the field names");
      check(child["vValue"] == value.GetVx_int32() && child["eMatchType"] == static_cast<unsigned>(match),
            "the values");
    }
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

void BM_Json_Build100(benchmark::State& state) {
  checkOnce();
  for (auto _ : state) {
    Json filter = buildJson();
    benchmark::DoNotOptimize(filter);
  }
}
BENCHMARK(BM_Json_Build100);

void BM_Json_Equality100(benchmark::State& state) {
  checkOnce();
  const Json a = buildJson(), b = buildJson();
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_Json_Equality100);

}  // namespace

BENCHMARK_MAIN();
