// bench_variant_xml - loading a 10 MB variant document (UTF-16 and UTF-8)
// against a bare expat parse of the same bytes with empty handlers, and saving
// the same tree. The figures to compare are the ratios within one run.
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

// About 10 MB of UTF-8 text: records of integers, doubles, texts and flags.
const CVxVariant& sampleTree() {
  static const CVxVariant tree = [] {
    CVxVariant root(CVxListVariant(), u"measurements");
    for (int i = 0; i < 36000; ++i) {
      CVxVariant record(CVxListVariant(), u"record");
      record.Append(CVxVariant(i, u"index"));
      record.Append(CVxVariant(i * 0.001 + 0.5, u"position"));
      record.Append(CVxVariant(CVxStringW(u"channel <A> & \"B\" sample"), u"label"));
      record.Append(CVxVariant(std::uint64_t{1} << 40, u"stamp"));
      record.Append(CVxVariant((i & 1) != 0, u"valid"));
      root.Append(record);
    }
    return root;
  }();
  return tree;
}

const CVxStringW& document16() {
  static const CVxStringW text = [] {
    CVxStringW out;
    CVxSerializerXMLString().Save(CVxVariant(&out, u"string"), sampleTree());
    return out;
  }();
  return text;
}

const CVxStringA& document8() {
  static const CVxStringA text = [] {
    CVxStringA out;
    CVxSerializerXMLString().Save(CVxVariant(&out, u"stringUTF8"), sampleTree());
    return out;
  }();
  return text;
}

void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}

void bareExpat(benchmark::State& state, const char* bytes, std::size_t size, const char16_t* encoding) {
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(reinterpret_cast<const XML_Char*>(encoding));
    XML_SetElementHandler(parser, emptyStart, emptyEnd);
    benchmark::DoNotOptimize(XML_Parse(parser, bytes, static_cast<int>(size), XML_TRUE));
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ExpatBare_UTF16(benchmark::State& state) {
  const CVxStringW& text = document16();
  bareExpat(state, reinterpret_cast<const char*>(text.GetString()), text.GetLength() * 2, u"UTF-16");
}
void BM_ExpatBare_UTF8(benchmark::State& state) {
  const CVxStringA& text = document8();
  bareExpat(state, text.GetString(), text.GetLength(), u"UTF-8");
}

void BM_Load_UTF16(benchmark::State& state) {
  const CVxStringW& text = document16();
  CVxSerializerXMLString serializer;
  for (auto _ : state) {
    CVxVariant tree;
    benchmark::DoNotOptimize(serializer.VariantFromXML(tree, text));
    state.PauseTiming();  // freeing the result is not loading
    tree.EnableTypeChange(true);
    tree.MakeNull();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.GetLength() * 2));
}
void BM_Load_UTF8(benchmark::State& state) {
  const CVxStringA& text = document8();
  CVxSerializerXMLString serializer;
  for (auto _ : state) {
    CVxVariant tree;
    benchmark::DoNotOptimize(serializer.VariantFromXML_UTF8(tree, text));
    state.PauseTiming();
    tree.EnableTypeChange(true);
    tree.MakeNull();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.GetLength()));
}

void BM_Save_UTF16(benchmark::State& state) {
  CVxSerializerXMLString serializer;
  const CVxVariant& tree = sampleTree();
  for (auto _ : state) {
    CVxStringW out;
    benchmark::DoNotOptimize(serializer.Save(CVxVariant(&out, u"string"), tree));
  }
}
void BM_Save_UTF8(benchmark::State& state) {
  CVxSerializerXMLString serializer;
  const CVxVariant& tree = sampleTree();
  for (auto _ : state) {
    CVxStringA out;
    benchmark::DoNotOptimize(serializer.Save(CVxVariant(&out, u"stringUTF8"), tree));
  }
}

}  // namespace

BENCHMARK(BM_ExpatBare_UTF16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_UTF16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_UTF16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatBare_UTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_UTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_UTF8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
