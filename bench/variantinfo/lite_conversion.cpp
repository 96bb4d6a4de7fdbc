// Lite conversion and lite XML files: a class catalog of 10^3 classes read
// from a lite buffer into a variant tree, against the same tree read from its
// variant XML text; and the lite XML file written line by line, against
// building the string form and writing it at once. Each figure has its
// reference in the same run; both trees are checked against the source tree
// before timing, and freeing the loaded tree is timed on both sides.
#include "qdr_system/memory/CVxByteArray.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "qdr_system/variantinfo/CVxLiteVariantW.h"
#include "w32_system/VxFile.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>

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

struct Fixture {
  CVxVariant tree = catalog(1000);
  CVxLiteVariantR lite;
  CVxStringW xml;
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

std::string benchFile() {
  return (std::filesystem::temp_directory_path() / "qdr_bench_lite_xml.xml").string();
}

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
