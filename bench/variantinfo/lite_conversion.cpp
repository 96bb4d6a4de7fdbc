// Lite conversion and lite XML files: a class catalog of 10^3 classes read
// from a lite buffer into a variant tree, against the same tree read from its
// variant XML text; and the lite XML file written line by line, against
// building the string form and writing it at once. Each figure has its
// reference in the same run; both trees are checked against the source tree
// before timing, and freeing the loaded tree is timed on both sides. And the
// same catalog against the binary forms a caller would pick instead, Qt's
// QCborValue and nlohmann's CBOR: serialize an in-memory tree, read it back
// into a tree, look one value up by name.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "w32_system/VxFile.h"

#include "BenchCheck.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A catalog as the class registry keeps one: per class its name, module,
// version, ids, flags, a 16-byte id and a list of interface names.
CVxVariant catalog(int classes) {
  CVxVariant root(CVxListVariant(), u"catalog");
  for (int i = 0; i < classes; ++i) {
    CVxVariant entry(CVxListVariant(), u"class");
    entry.Append(CVxVariant(CVxStringW(wide("CVxClass" + std::to_string(i))), u"name"));
    entry.Append(CVxVariant(CVxStringW(wide("modules\\qdr_module" + std::to_string(i % 17) + ".dll")), u"module"));
    entry.Append(CVxVariant(i * 7, u"id"));
    entry.Append(CVxVariant(unsigned(i) * 3u, u"flags"));
    entry.Append(CVxVariant(int64_t(1700000000000) + i, u"fileTime"));
    entry.Append(CVxVariant(1.0 + i / 1000.0, u"version"));
    unsigned char guid[16];
    for (int b = 0; b < 16; ++b) guid[b] = static_cast<unsigned char>(i * 31 + b);
    entry.Append(CVxVariant(CVxByteArray(guid, sizeof guid), u"guid"));
    CVxVariant interfaces(CVxListVariant(), u"interfaces");
    for (int k = 0; k < 3; ++k)
      interfaces.Append(CVxVariant(CVxStringW(wide("IVxInterface" + std::to_string(k))), u"interface"));
    entry.Append(interfaces);
    root.Append(entry);
  }
  return root;
}

// Trees compared through their XML text: every name, type and value in order
// (list equality matches members by name, and the catalog repeats its names).
bool sameTree(const CVxVariant& a, const CVxVariant& b) {
  CVxSerializerXMLString serializer;
  CVxStringW textA, textB;
  serializer.VariantToXML(textA, a);
  serializer.VariantToXML(textB, b);
  return textA.GetLength() > 0 && textA == textB;
}

// The same catalog as JSON values ({"catalog": [class objects]}, the guid a
// CBOR byte string) and as Qt CBOR values.
nlohmann::json catalogJson(int classes) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < classes; ++i) {
    std::vector<std::uint8_t> guid(16);
    for (int b = 0; b < 16; ++b) guid[b] = static_cast<std::uint8_t>(i * 31 + b);
    list.push_back({{"name", "CVxClass" + std::to_string(i)},
                    {"module", "modules\\qdr_module" + std::to_string(i % 17) + ".dll"},
                    {"id", i * 7},
                    {"flags", unsigned(i) * 3u},
                    {"fileTime", int64_t(1700000000000) + i},
                    {"version", 1.0 + i / 1000.0},
                    {"guid", nlohmann::json::binary(guid)},
                    {"interfaces", {"IVxInterface0", "IVxInterface1", "IVxInterface2"}}});
  }
  return {{"catalog", list}};
}

QCborValue catalogCbor(int classes) {
  QCborArray list;
  for (int i = 0; i < classes; ++i) {
    QByteArray guid(16, 0);
    for (int b = 0; b < 16; ++b) guid[b] = char(i * 31 + b);
    QCborMap entry;
    entry.insert(QStringLiteral("name"), QString::fromStdString("CVxClass" + std::to_string(i)));
    entry.insert(QStringLiteral("module"),
                 QString::fromStdString("modules\\qdr_module" + std::to_string(i % 17) + ".dll"));
    entry.insert(QStringLiteral("id"), i * 7);
    entry.insert(QStringLiteral("flags"), qint64(unsigned(i) * 3u));
    entry.insert(QStringLiteral("fileTime"), qint64(1700000000000) + i);
    entry.insert(QStringLiteral("version"), 1.0 + i / 1000.0);
    entry.insert(QStringLiteral("guid"), guid);
    entry.insert(
        QStringLiteral("interfaces"),
        QCborArray{QStringLiteral("IVxInterface0"), QStringLiteral("IVxInterface1"), QStringLiteral("IVxInterface2")});
    list.append(entry);
  }
  QCborMap root;
  root.insert(QStringLiteral("catalog"), list);
  return root;
}

constexpr int kClasses = 1000;
constexpr int64_t kLastFileTime = int64_t(1700000000000) + kClasses - 1;

struct Fixture {
  CVxVariant tree = catalog(kClasses);
  CVxLiteVariantR lite;
  CVxStringW xml;
  nlohmann::json json = catalogJson(kClasses);
  QCborValue cbor = catalogCbor(kClasses);
  Fixture() {
    CVxLiteVariantW w;
    w.Set(tree, nullptr);
    w.Finalize(lite, 0);
    // A whole document as Save writes it: what VariantFromXML reads.
    CVxSerializerXMLString serializer;
    qdr_bench::check(serializer.Save(CVxVariant(&xml, u"string"), tree) == VX_OK, "Save of the catalog");
    CVxVariant fromLite;
    lite.Reset();
    lite.GetCurrentValue(fromLite);
    qdr_bench::check(sameTree(fromLite, tree), "lite read of the catalog");
    CVxVariant fromXml;
    qdr_bench::check(serializer.VariantFromXML(fromXml, xml) == VX_OK, "VariantFromXML of the catalog");
    qdr_bench::check(sameTree(fromXml, tree), "XML read of the catalog");
    // The peers' trees read back from their bytes as they were written.
    qdr_bench::check(nlohmann::json::from_cbor(nlohmann::json::to_cbor(json)) == json, "nlohmann CBOR round trip");
    qdr_bench::check(QCborValue::fromCbor(cbor.toCbor()) == cbor, "QCborValue round trip");
    qdr_bench::check(json["catalog"].size() == std::size_t(tree.GetCount()) &&
                         cbor[QStringLiteral("catalog")].toArray().size() == tree.GetCount(),
                     "peer catalogs hold every class");
  }
  // The lite reader inside the last class; the lookups below start there.
  void enterLastClass() {
    lite.Reset();
    lite.CurrentLevelBegin();
    for (int i = 0; i < kClasses - 1; ++i) lite.NextValue();
    lite.CurrentLevelBegin();
  }
  static Fixture& get() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_CatalogFromLite(benchmark::State& state) {
  Fixture& f = Fixture::get();
  for (auto _ : state) {
    auto* node = new CVxVariant;
    f.lite.Reset();
    f.lite.GetCurrentValue(*node);
    benchmark::DoNotOptimize(node);
    delete node;
  }
}
BENCHMARK(BM_CatalogFromLite)->Unit(benchmark::kMillisecond);

void BM_CatalogFromVariantXmlReference(benchmark::State& state) {
  Fixture& f = Fixture::get();
  CVxSerializerXMLString serializer;
  for (auto _ : state) {
    auto* node = new CVxVariant;
    serializer.VariantFromXML(*node, f.xml);
    benchmark::DoNotOptimize(node);
    delete node;
  }
}
BENCHMARK(BM_CatalogFromVariantXmlReference)->Unit(benchmark::kMillisecond);

// Serialize: the in-memory tree into its binary form.
void BM_SerializeLite(benchmark::State& state) {
  Fixture& f = Fixture::get();
  for (auto _ : state) {
    CVxLiteVariantW w;
    CVxLiteVariantR out;
    w.Set(f.tree, nullptr);
    w.Finalize(out, 0);
    benchmark::DoNotOptimize(out.GetData());
  }
}
BENCHMARK(BM_SerializeLite)->Unit(benchmark::kMillisecond);

void BM_SerializeNlohmannCbor(benchmark::State& state) {
  Fixture& f = Fixture::get();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::to_cbor(f.json).data());
}
BENCHMARK(BM_SerializeNlohmannCbor)->Unit(benchmark::kMillisecond);

void BM_SerializeQCbor(benchmark::State& state) {
  Fixture& f = Fixture::get();
  for (auto _ : state) benchmark::DoNotOptimize(f.cbor.toCbor().constData());
}
BENCHMARK(BM_SerializeQCbor)->Unit(benchmark::kMillisecond);

// Read back: the bytes into a tree (the lite row is BM_CatalogFromLite).
void BM_ReadNlohmannCbor(benchmark::State& state) {
  Fixture& f = Fixture::get();
  const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(f.json);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::from_cbor(bytes));
}
BENCHMARK(BM_ReadNlohmannCbor)->Unit(benchmark::kMillisecond);

void BM_ReadQCbor(benchmark::State& state) {
  Fixture& f = Fixture::get();
  const QByteArray bytes = f.cbor.toCbor();
  for (auto _ : state) benchmark::DoNotOptimize(QCborValue::fromCbor(bytes));
}
BENCHMARK(BM_ReadQCbor)->Unit(benchmark::kMillisecond);

// Look up: "fileTime" of the last class, each side already inside that class.
void BM_LookupLite(benchmark::State& state) {
  Fixture& f = Fixture::get();
  f.enterLastClass();
  qdr_bench::check(f.lite.Get(u"fileTime", int64_t(0)) == kLastFileTime, "lite lookup by name");
  for (auto _ : state) benchmark::DoNotOptimize(f.lite.Get(u"fileTime", int64_t(0)));
}
BENCHMARK(BM_LookupLite);

void BM_LookupNlohmann(benchmark::State& state) {
  Fixture& f = Fixture::get();
  const nlohmann::json& last = f.json["catalog"].back();
  qdr_bench::check(last.find("fileTime")->get<int64_t>() == kLastFileTime, "nlohmann lookup by name");
  for (auto _ : state) benchmark::DoNotOptimize(last.find("fileTime"));
}
BENCHMARK(BM_LookupNlohmann);

void BM_LookupQCbor(benchmark::State& state) {
  Fixture& f = Fixture::get();
  const QCborMap last = f.cbor[QStringLiteral("catalog")].toArray().last().toMap();
  qdr_bench::check(last.value(QLatin1StringView("fileTime")).toInteger() == kLastFileTime, "QCborMap lookup by name");
  for (auto _ : state) benchmark::DoNotOptimize(last.value(QLatin1StringView("fileTime")));
}
BENCHMARK(BM_LookupQCbor);

std::string benchFile() { return (std::filesystem::temp_directory_path() / "qdr_bench_lite_xml.xml").string(); }

// Reference: the string form built, then written with one call.
void writeStringForm(Fixture& f, const std::u16string& path) {
  f.lite.Reset();
  CVxStringW text;
  f.lite.LiteVariantToXML(text);
  VX_HFILE file = nullptr;
  if (VX_OpenFile(path.c_str(), VX_FILE_CREATE_TRUNCATE, 3, 0xFFFFFFFF, &file) == VX_OK) {
    VX_WriteFile(file, text.GetString(), unsigned(2 * text.GetLength()), nullptr, nullptr);
    VX_CloseFile(file);
  }
}

// The file and the reference's string form read back to the same records.
void checkSameRecords(Fixture& f) {
  const std::u16string path = wide(benchFile());
  f.lite.Reset();
  qdr_bench::check(f.lite.SaveToXMLFile(path.c_str(), false, false, 1, 0) == VX_OK, "SaveToXMLFile");
  CVxLiteVariantR fromFile;
  VX_HFILE file = nullptr;
  qdr_bench::check(VX_OpenFile(path.c_str(), VX_FILE_READ, 3, 0xFFFFFFFF, &file) == VX_OK, "open the lite XML file");
  const int read = fromFile.LiteVariantFromXML(file);
  VX_CloseFile(file);
  f.lite.Reset();
  CVxStringW text;
  f.lite.LiteVariantToXML(text);
  CVxLiteVariantR fromText;
  qdr_bench::check(read == VX_OK && fromText.LiteVariantFromXML(text) == VX_OK, "LiteVariantFromXML");
  qdr_bench::check(fromFile.GetSize() > 0 && fromFile.GetSize() == fromText.GetSize() &&
                       std::memcmp(fromFile.GetData(), fromText.GetData(), fromFile.GetSize()) == 0,
                   "lite XML file against its string form");
}

void BM_LiteXmlFile(benchmark::State& state) {
  Fixture& f = Fixture::get();
  const std::u16string path = wide(benchFile());
  checkSameRecords(f);
  for (auto _ : state) {
    f.lite.Reset();
    benchmark::DoNotOptimize(f.lite.SaveToXMLFile(path.c_str(), false, false, 1, 0));
  }
  std::filesystem::remove(benchFile());
}
BENCHMARK(BM_LiteXmlFile)->Unit(benchmark::kMillisecond);

void BM_LiteXmlStringThenWriteReference(benchmark::State& state) {
  Fixture& f = Fixture::get();
  const std::u16string path = wide(benchFile());
  checkSameRecords(f);
  for (auto _ : state) writeStringForm(f, path);
  std::filesystem::remove(benchFile());
}

BENCHMARK(BM_LiteXmlStringThenWriteReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
