// Variant trees against the same work on a std::vector of nodes: build
// (Append), deep copy, compare, search, and SetOrAppend into a growing list.
// Each member is a small list node {"v": int, "s": text} with a unique name.
#include "qdr_system/variant/CVxVariant.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The text depends on the index alone (3 gives "m3"), so the search benchmarks can rebuild a
// member's name instead of keeping it, and distinct indexes never collide.
CVxStringW memberName(int i) {
  CVxStringW name;
  name.Format(u"m%d", i);
  return name;
}

// Called before the timing loops, so the cost of formatting names and filling the small lists
// stays out of the measured work.
std::vector<CVxVariant> makeMembers(int count) {
  std::vector<CVxVariant> members;
  members.reserve(count);
  for (int i = 0; i < count; ++i) {
    CVxVariant member(CVxListVariant(), memberName(i));
    member.Append(CVxVariant(i, u"v"));
    member.Append(CVxVariant(u"text", u"s"));
    members.push_back(member);
  }
  return members;
}

// Members go in by index, so the one named by count - 1 is appended last. The input is const,
// which lets every iteration build from the same members.
CVxVariant makeTree(const std::vector<CVxVariant>& members) {
  CVxVariant tree(CVxListVariant(), u"root");
  for (const CVxVariant& member : members) tree.Append(member);
  return tree;
}

void BM_Build_Variant(benchmark::State& state) {
  const auto members = makeMembers(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(makeTree(members));
}

void BM_Build_Vector(benchmark::State& state) {
  const auto members = makeMembers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Starts empty with no reserve, so the vector's repeated regrowth counts as part of the build
    // time.
    std::vector<CVxVariant> nodes;
    for (const CVxVariant& member : members) nodes.push_back(member);
    benchmark::DoNotOptimize(nodes);
  }
}

void BM_Copy_Variant(benchmark::State& state) {
  const CVxVariant tree = makeTree(makeMembers(static_cast<int>(state.range(0))));
  // The temporary dies within the iteration, so the time covers destroying the copy as well as
  // making it.
  for (auto _ : state) benchmark::DoNotOptimize(CVxVariant(tree));
}

void BM_Copy_Vector(benchmark::State& state) {
  const auto nodes = makeMembers(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::vector<CVxVariant>(nodes));
}

// The tree comparison matches members by name; the reference by position.
void BM_Compare_Variant(benchmark::State& state) {
  const CVxVariant a = makeTree(makeMembers(static_cast<int>(state.range(0))));
  // A copy as the second operand leaves no early difference to stop at, so the comparison has to
  // go through the members.
  const CVxVariant b(a);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}

void BM_Compare_Vector(benchmark::State& state) {
  const auto a = makeMembers(static_cast<int>(state.range(0)));
  const auto b = a;
  // The four-iterator form compares the lengths first, then the pairs in order until one differs.
  for (auto _ : state) benchmark::DoNotOptimize(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// Breadth-first search for a leaf under the last member.
void BM_Search_Variant(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const CVxVariant tree = makeTree(makeMembers(count));
  const CVxStringW last = memberName(count - 1);
  for (auto _ : state) benchmark::DoNotOptimize(tree.Search(last.GetString(), u"s", nullptr));
}

// Needs a count of at least 1: the name looked up belongs to the last node, so the scan tests all
// count nodes (1000 names for 1000 nodes) and found can be dereferenced without a test against
// end().
void BM_Search_Vector(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto nodes = makeMembers(count);
  const CVxStringW last = memberName(count - 1);
  for (auto _ : state) {
    auto found = std::find_if(nodes.begin(), nodes.end(), [&](const CVxVariant& n) { return n.GetName() == last; });
    benchmark::DoNotOptimize(found->SearchFixedOneLevel(u"s"));
  }
}

// SetOrAppend of n new names, then n assignments to existing ones.
void BM_SetOrAppend_Variant(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<CVxStringW> names;
  for (int i = 0; i < count; ++i) names.push_back(memberName(i));
  const CVxVariant value(1, u"v");
  for (auto _ : state) {
    // A fresh tree per iteration keeps the first pass below an insertion of new names; a reused
    // one would turn it into assignments.
    CVxVariant tree(CVxListVariant(), u"root");
    for (const CVxStringW& name : names) tree.SetOrAppend(name, value);
    for (const CVxStringW& name : names) tree.SetOrAppend(name, value);
    benchmark::DoNotOptimize(tree);
  }
}

void BM_SetOrAppend_Vector(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<CVxStringW> names;
  for (int i = 0; i < count; ++i) names.push_back(memberName(i));
  const CVxVariant value(1, u"v");
  for (auto _ : state) {
    std::vector<CVxVariant> nodes;
    // Maps a name to a position rather than a pointer, since positions stay valid when nodes
    // reallocates.
    std::unordered_map<std::u16string, std::size_t> index;
    for (int round = 0; round < 2; ++round) {
      for (const CVxStringW& name : names) {
        // nodes.size() is read before the push_back, so it is the slot the new node will take:
        // "m0" gets 0, "m1" gets 1. In the second round emplace leaves the entry alone and returns
        // it, so "m1" leads back to slot 1.
        auto [it, inserted] = index.emplace(name.GetStdString(), nodes.size());
        if (inserted) {
          nodes.push_back(value);
          // The shared value is named "v", so each new node needs its own name set after the copy.
          nodes.back().SetName(name);
        } else {
          nodes[it->second] = value;
        }
      }
    }
    benchmark::DoNotOptimize(nodes);
  }
}

#define QDR_VARIANT_BENCH(fn) BENCHMARK(fn)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
QDR_VARIANT_BENCH(BM_Build_Variant);
QDR_VARIANT_BENCH(BM_Build_Vector);
QDR_VARIANT_BENCH(BM_Copy_Variant);
QDR_VARIANT_BENCH(BM_Copy_Vector);
QDR_VARIANT_BENCH(BM_Compare_Variant);
QDR_VARIANT_BENCH(BM_Compare_Vector);
QDR_VARIANT_BENCH(BM_Search_Variant);
QDR_VARIANT_BENCH(BM_Search_Vector);
QDR_VARIANT_BENCH(BM_SetOrAppend_Variant);
QDR_VARIANT_BENCH(BM_SetOrAppend_Vector);

}  // namespace

// Defines main, which must be at global scope, hence its place after the unnamed namespace closes.
BENCHMARK_MAIN();
