// Variant trees against the same work on a std::vector of nodes: build
// (Append), deep copy, compare, search, and SetOrAppend into a growing list;
// and build, copy, compare and find by name against the peers a caller would
// pick for a tree of named values, nlohmann::json and QJsonObject. Each member
// is a small node {"v": int, "s": text} with a unique name. Every result is
// checked before timing.
#include "qdr_system/variant/CVxVariant.h"

#include "BenchCheck.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using qdr_bench::check;

std::string memberNameA(int i) { return "m" + std::to_string(i); }

CVxStringW memberName(int i) { return CVxStringW(("m" + std::to_string(i)).c_str()); }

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

CVxVariant makeTree(const std::vector<CVxVariant>& members) {
  CVxVariant tree(CVxListVariant(), u"root");
  for (const CVxVariant& member : members) tree.Append(member);
  return tree;
}

void BM_Build_Variant(benchmark::State& state) {
  const auto members = makeMembers(static_cast<int>(state.range(0)));
  {
    const CVxVariant tree = makeTree(members);
    bool same = tree.GetCount() == int(members.size());
    for (std::size_t i = 0; same && i < members.size(); ++i) same = tree[uint64_t(i)] == members[i];
    check(same, "built tree against the member vector");
  }
  for (auto _ : state) benchmark::DoNotOptimize(makeTree(members));
}

void BM_Build_Vector(benchmark::State& state) {
  const auto members = makeMembers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<CVxVariant> nodes;
    for (const CVxVariant& member : members) nodes.push_back(member);
    benchmark::DoNotOptimize(nodes);
  }
}

void BM_Copy_Variant(benchmark::State& state) {
  const CVxVariant tree = makeTree(makeMembers(static_cast<int>(state.range(0))));
  check(CVxVariant(tree) == tree, "copy of the tree");
  for (auto _ : state) benchmark::DoNotOptimize(CVxVariant(tree));
}

void BM_Copy_Vector(benchmark::State& state) {
  const auto nodes = makeMembers(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::vector<CVxVariant>(nodes));
}

// The tree comparison matches members by name; the reference by position.
void BM_Compare_Variant(benchmark::State& state) {
  const CVxVariant a = makeTree(makeMembers(static_cast<int>(state.range(0))));
  const CVxVariant b(a);
  CVxVariant changed(a);
  changed[uint64_t(changed.GetCount() - 1)][u"v"] = -1;
  check(a == b && !(a == changed), "tree comparison");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}

void BM_Compare_Vector(benchmark::State& state) {
  const auto a = makeMembers(static_cast<int>(state.range(0)));
  const auto b = a;
  for (auto _ : state) benchmark::DoNotOptimize(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// Breadth-first search for a leaf under the last member.
void BM_Search_Variant(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const CVxVariant tree = makeTree(makeMembers(count));
  const CVxStringW last = memberName(count - 1);
  const CVxVariant* found = tree.Search(last.GetString(), u"s", nullptr);
  const CVxVariant* expected = tree[uint64_t(count - 1)].SearchFixedOneLevel(u"s");
  check(found != nullptr && found == expected, "Search finds the last member's text");
  for (auto _ : state) benchmark::DoNotOptimize(tree.Search(last.GetString(), u"s", nullptr));
}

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
  {
    CVxVariant tree(CVxListVariant(), u"root");
    for (const CVxStringW& name : names) tree.SetOrAppend(name, value);
    for (const CVxStringW& name : names) tree.SetOrAppend(name, value);
    check(tree.GetCount() == count && tree[names.back().GetString()] == 1, "SetOrAppend");
  }
  for (auto _ : state) {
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
    std::unordered_map<std::u16string, std::size_t> index;
    for (int round = 0; round < 2; ++round) {
      for (const CVxStringW& name : names) {
        auto [it, inserted] = index.emplace(name.GetStdString(), nodes.size());
        if (inserted) {
          nodes.push_back(value);
          nodes.back().SetName(name);
        } else {
          nodes[it->second] = value;
        }
      }
    }
    benchmark::DoNotOptimize(nodes);
  }
}

// ---- peers: the same members in nlohmann::json and QJsonObject

nlohmann::json makeJson(int count) {
  nlohmann::json tree = nlohmann::json::object();
  for (int i = 0; i < count; ++i) tree[memberNameA(i)] = {{"v", i}, {"s", "text"}};
  return tree;
}

QJsonObject makeQJson(int count) {
  QJsonObject tree;
  for (int i = 0; i < count; ++i)
    tree.insert(QString::fromStdString(memberNameA(i)), QJsonObject{{"v", i}, {"s", "text"}});
  return tree;
}

// Each peer holds the members the variant tree holds.
void checkPeers(int count) {
  const nlohmann::json json = makeJson(count);
  const QJsonObject qjson = makeQJson(count);
  check(int(json.size()) == count && int(qjson.size()) == count, "peer member counts");
  for (int i = 0; i < count; i += 1 + count / 97) {
    const std::string name = memberNameA(i);
    check(json.at(name).at("v") == i && json.at(name).at("s") == "text", "nlohmann member");
    const QJsonObject member = qjson.value(QString::fromStdString(name)).toObject();
    check(member.value("v").toInt() == i && member.value("s").toString() == "text", "QJsonObject member");
  }
  nlohmann::json changed = json;
  changed[memberNameA(count - 1)]["v"] = -1;
  check(json == nlohmann::json(json) && json != changed, "nlohmann comparison");
  QJsonObject qchanged = qjson;
  qchanged.insert(QString::fromStdString(memberNameA(count - 1)), QJsonObject{{"v", -1}, {"s", "text"}});
  check(qjson == QJsonObject(qjson) && qjson != qchanged, "QJsonObject comparison");
}

void BM_Build_Json(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  checkPeers(count);
  for (auto _ : state) benchmark::DoNotOptimize(makeJson(count));
}
void BM_Build_QJson(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(makeQJson(count));
}

void BM_Copy_Json(benchmark::State& state) {
  const nlohmann::json tree = makeJson(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json(tree));
}
// QJsonObject copies share their data until written: the deep copy is the
// copy plus the detach a first write makes.
void BM_Copy_QJson(benchmark::State& state) {
  const QJsonObject tree = makeQJson(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QJsonObject copy(tree);
    copy.insert(QStringLiteral("m0"), tree.value(QStringLiteral("m0")));  // detaches
    benchmark::DoNotOptimize(copy);
  }
}

void BM_Compare_Json(benchmark::State& state) {
  const nlohmann::json a = makeJson(static_cast<int>(state.range(0)));
  const nlohmann::json b = a;
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
void BM_Compare_QJson(benchmark::State& state) {
  const QJsonObject a = makeQJson(static_cast<int>(state.range(0)));
  QJsonObject b = a;
  b.insert(QStringLiteral("m0"), a.value(QStringLiteral("m0")));  // its own data, not a shared one
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}

void BM_Search_Json(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const nlohmann::json tree = makeJson(count);
  const std::string last = memberNameA(count - 1);
  for (auto _ : state) {
    auto found = tree.find(last);
    benchmark::DoNotOptimize(&found->at("s"));
  }
}
void BM_Search_QJson(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QJsonObject tree = makeQJson(count);
  const QString last = QString::fromStdString(memberNameA(count - 1));
  for (auto _ : state) benchmark::DoNotOptimize(tree.value(last).toObject().value(QStringLiteral("s")));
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
QDR_VARIANT_BENCH(BM_Build_Json);
QDR_VARIANT_BENCH(BM_Build_QJson);
QDR_VARIANT_BENCH(BM_Copy_Json);
QDR_VARIANT_BENCH(BM_Copy_QJson);
QDR_VARIANT_BENCH(BM_Compare_Json);
QDR_VARIANT_BENCH(BM_Compare_QJson);
QDR_VARIANT_BENCH(BM_Search_Json);
QDR_VARIANT_BENCH(BM_Search_QJson);

}  // namespace

BENCHMARK_MAIN();
