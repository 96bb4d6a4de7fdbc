// bench_variant_xml - loading a 10 MB variant document (UTF-16 and UTF-8)
// against a bare expat parse of the same bytes with empty handlers, against
// pugixml (parse alone, and parse plus reading every value as its type) and
// libxml2's xmlReadMemory on the UTF-8 bytes, and saving the same tree. Every
// side frees what it loaded inside the timing, and each result is checked
// before timing. The figures to compare are the ratios within one run.
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using qdr_bench::check;

constexpr int kRecords = 36000;
constexpr std::size_t kElements = 2 + kRecords * 6;  // "variant", the root list, each record and its five values

// About 10 MB of UTF-8 text: records of integers, doubles, texts and flags.
const CVxVariant& sampleTree() {
  static const CVxVariant tree = [] {
    CVxVariant root(CVxListVariant(), u"measurements");
    for (int i = 0; i < kRecords; ++i) {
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

// The loaded tree written again gives the same document.
bool sameAsSample(const CVxVariant& tree) {
  CVxStringA again;
  CVxSerializerXMLString().Save(CVxVariant(&again, u"stringUTF8"), tree);
  return again.GetLength() > 0 && again == document8();
}

struct ElementCount {
  std::size_t elements = 0;
};
void XMLCALL countStart(void* data, const XML_Char*, const XML_Char**) { ++static_cast<ElementCount*>(data)->elements; }
void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}

void bareExpat(benchmark::State& state, const char* bytes, std::size_t size, const char16_t* encoding) {
  {
    XML_Parser parser = XML_ParserCreate(reinterpret_cast<const XML_Char*>(encoding));
    ElementCount count;
    XML_SetUserData(parser, &count);
    XML_SetElementHandler(parser, countStart, emptyEnd);
    check(XML_Parse(parser, bytes, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK && count.elements == kElements,
          "bare expat parse");
    XML_ParserFree(parser);
  }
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

// Freeing the tree is part of each iteration, as it is of the peers'.
void BM_Load_UTF16(benchmark::State& state) {
  const CVxStringW& text = document16();
  CVxSerializerXMLString serializer;
  {
    CVxVariant tree;
    check(serializer.VariantFromXML(tree, text) == VX_OK && sameAsSample(tree), "VariantFromXML");
  }
  for (auto _ : state) {
    CVxVariant tree;
    benchmark::DoNotOptimize(serializer.VariantFromXML(tree, text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.GetLength() * 2));
}
void BM_Load_UTF8(benchmark::State& state) {
  const CVxStringA& text = document8();
  CVxSerializerXMLString serializer;
  {
    CVxVariant tree;
    check(serializer.VariantFromXML_UTF8(tree, text) == VX_OK && sameAsSample(tree), "VariantFromXML_UTF8");
  }
  for (auto _ : state) {
    CVxVariant tree;
    benchmark::DoNotOptimize(serializer.VariantFromXML_UTF8(tree, text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.GetLength()));
}

std::size_t pugiElements(const pugi::xml_node& node) {
  std::size_t count = 1;
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_element) count += pugiElements(child);
  return count;
}

// What the variant reader does with each value: reads it as its run type (a
// text as UTF-16). Returns a sum over the values so nothing is dropped.
double pugiReadValues(const pugi::xml_node& node, std::u16string& scratch) {
  double sum = 0;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const char* type = child.attribute("runtype").value();
    const pugi::xml_attribute value = child.attribute("value");
    if (std::strcmp(type, "CVxListVariant") == 0)
      sum += pugiReadValues(child, scratch);
    else if (std::strcmp(type, "vx_int32") == 0)
      sum += value.as_int();
    else if (std::strcmp(type, "double") == 0)
      sum += value.as_double();
    else if (std::strcmp(type, "vx_uint64") == 0)
      sum += double(value.as_ullong());
    else if (std::strcmp(type, "bool") == 0)
      sum += value.as_bool();
    else {
      const char* text = value.value();
      scratch.assign(text, text + std::strlen(text));  // ASCII here: the widening is the UTF-16 copy
      sum += double(scratch.size());
    }
  }
  return sum;
}

void pugiLoad(benchmark::State& state, bool readValues) {
  const CVxStringA& text = document8();
  {
    pugi::xml_document doc;
    check(doc.load_buffer(text.GetString(), text.GetLength()) && pugiElements(doc.document_element()) == kElements,
          "pugixml parse");
    std::u16string scratch;
    // Index, position and stamp summed over the records, plus the label lengths.
    double expected = 0;
    for (int i = 0; i < kRecords; ++i)
      expected += i + (i * 0.001 + 0.5) + double(std::uint64_t{1} << 40) + 24 + (i & 1);
    const double sum = pugiReadValues(doc.document_element(), scratch);
    check(sum > expected * (1 - 1e-12) && sum < expected * (1 + 1e-12), "pugixml values");
  }
  std::u16string scratch;
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(text.GetString(), text.GetLength()));
    if (readValues) benchmark::DoNotOptimize(pugiReadValues(doc.document_element(), scratch));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.GetLength()));
}
void BM_Pugixml_UTF8(benchmark::State& state) { pugiLoad(state, false); }
void BM_PugixmlValues_UTF8(benchmark::State& state) { pugiLoad(state, true); }

std::size_t libxmlElements(const xmlNode* node) {
  std::size_t count = 0;
  for (; node; node = node->next)
    if (node->type == XML_ELEMENT_NODE) count += 1 + libxmlElements(node->children);
  return count;
}

void BM_Libxml2_UTF8(benchmark::State& state) {
  const CVxStringA& text = document8();
  const int size = static_cast<int>(text.GetLength());
  {
    xmlDocPtr doc = xmlReadMemory(text.GetString(), size, nullptr, "UTF-8", XML_PARSE_HUGE);
    check(doc != nullptr && libxmlElements(xmlDocGetRootElement(doc)) == kElements, "xmlReadMemory");
    xmlFreeDoc(doc);
  }
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(text.GetString(), size, nullptr, "UTF-8", XML_PARSE_HUGE);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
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
BENCHMARK(BM_Pugixml_UTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlValues_UTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2_UTF8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
