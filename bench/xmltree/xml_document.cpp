// bench_xml_document - one 12.7 MB document (root r; 30 000 a with id and
// kind, each holding five b with two attributes and a text, and an empty c):
// parsing, saving as UTF-8 and XPath queries against libxml2 (which drops the
// blank-only texts as the library's trim does, so both build the same
// 360 001 nodes), pugixml and a bare expat parse. Every pair is checked to give the same result before
// anything is timed; the figures to compare are the ratios within one run.
#include "qdr_system/xmltree/CVxXMLNodeSet.h"
#include "qdr_system/xmltree/CVxXMLTree.h"

#include <benchmark/benchmark.h>

#include "BenchCheck.h"
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using qdr_bench::check;

// Built once on first use and returned by reference, so all parsers get the same bytes and
// building them is not timed.
const std::string& document() {
  static const std::string text = [] {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n";
    for (int i = 0; i < 30000; ++i) {
      out += "  <a id=\"a" + std::to_string(i) + "\" kind=\"k" + std::to_string(i % 7) + "\">\n";
      // Each unit attribute holds a two-byte UTF-8 character and an entity, so parsers have to
      // decode both. The numbers in the texts run from 0 to 149999; kValuePath relies on the last
      // one.
      for (int k = 0; k < 5; ++k)
        out += "    <b name=\"n" + std::to_string(i) + "_" + std::to_string(k) +
               "\" unit=\"\xC2\xB5m &amp; s\">value " + std::to_string(i * 5 + k) + " of the sample row</b>\n";
      out += "    <c/>\n  </a>\n";
    }
    return out + "</r>\n";
  }();
  return text;
}

// Counts the elements below the node, not the node itself, so a call on the document includes the
// root element.
int countElements(const CVxXMLNode* node) {
  int count = 0;
  for (const CVxXMLNode* child = node->FirstChild(); child; child = child->Sibling())
    if (child->NodeType() == CVxXMLNodeElement) count += 1 + countElements(child);
  return count;
}

// Also takes a document cast to xmlNodePtr: xmlDoc and xmlNode begin with the same fields,
// children among them. Attributes hang on a list of their own and are not counted.
int countElements(xmlNodePtr node) {
  int count = 0;
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) count += 1 + countElements(child);
  return count;
}

// Every node below the document: elements and texts.
int countNodes(const CVxXMLNode* node) {
  int count = 0;
  for (const CVxXMLNode* child = node->FirstChild(); child; child = child->Sibling()) count += 1 + countNodes(child);
  return count;
}

int countNodes(xmlNodePtr node) {
  int count = 0;
  for (xmlNodePtr child = node->children; child; child = child->next) count += 1 + countNodes(child);
  return count;
}

// The root r, and for each a the element itself, its five b and its c: 210001.
constexpr int kElements = 1 + 30000 * 7;
// The elements and the 150 000 texts of the b; without XML_PARSE_NOBLANKS
// libxml2 also keeps the 240 001 blank-only texts between the tags.
constexpr int kNodes = kElements + 30000 * 5;
// Under r there is one blank text before each a and one after the last, 30001. Each a has seven,
// before its five b and its c and after the c, 210000 in all.
constexpr int kNodesWithBlanks = kNodes + 240001;

// Parses and checks on the first call, then hands out the same tree. The benchmarks share it and
// call this before their timed loops, so the first parse falls outside the measurement.
CVxXMLTree& parsedTree() {
  static CVxXMLTree tree = [] {
    CVxXMLTree t;
    std::string bytes = document();
    check(t.SetValue(bytes.data(), bytes.size(), true) == VX_OK, "library parse");
    check(countElements(&t) == kElements && countNodes(&t) == kNodes, "library node count");
    return t;
  }();
  return tree;
}

// One document for the save and XPath benchmarks, kept until the process ends; callers must not
// free it. The blank texts are dropped to match the library's tree, which the node count confirms.
xmlDocPtr libxmlDocument() {
  static xmlDocPtr doc = [] {
    xmlDocPtr d =
        xmlReadMemory(document().data(), static_cast<int>(document().size()), "bench.xml", nullptr, XML_PARSE_NOBLANKS);
    check(d && countElements(reinterpret_cast<xmlNodePtr>(d)) == kElements &&
              countNodes(reinterpret_cast<xmlNodePtr>(d)) == kNodes,
          "libxml2 node count");
    return d;
  }();
  return doc;
}

// --- parse ---------------------------------------------------------------------------------------

void BM_Parse_Library(benchmark::State& state) {
  std::string bytes = document();
  parsedTree();  // checks the node count
  for (auto _ : state) {
    // The tree lives for one round, so its destruction is timed too, as xmlFreeDoc is for libxml2.
    // The same buffer is passed each time, which needs SetValue to leave its bytes as they are.
    CVxXMLTree tree;
    benchmark::DoNotOptimize(tree.SetValue(bytes.data(), bytes.size(), true));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(std::to_string(bytes.size()) + " bytes, 360001 nodes");
}

// range(0): the parse options, XML_PARSE_NOBLANKS (the library's tree) or 0
// (every blank-only text kept as a node).
void BM_Parse_Libxml2(benchmark::State& state) {
  const std::string& bytes = document();
  const int options = static_cast<int>(state.range(0));
  {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "bench.xml", nullptr, options);
    // Any option value other than 0 is taken to drop the blanks, so a further argument to this
    // benchmark needs its own expected count here.
    check(doc && countNodes(reinterpret_cast<xmlNodePtr>(doc)) == (options ? kNodes : kNodesWithBlanks),
          "libxml2 node count");
    xmlFreeDoc(doc);
  }
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "bench.xml", nullptr, options);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(options ? "NOBLANKS, 360001 nodes" : "options 0, 600002 nodes");
}

// The handlers do nothing, yet expat still has to produce names, attributes and texts to call
// them. The run therefore measures reading the document without building a tree.
void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}
void XMLCALL emptyText(void*, const XML_Char*, int) {}
void XMLCALL emptyComment(void*, const XML_Char*) {}

void BM_Parse_BareExpat(benchmark::State& state) {
  const std::string& bytes = document();
  for (auto _ : state) {
    // A parser that has been given its final buffer cannot take another document as it stands, so
    // each round creates its own. The null encoding leaves the choice to the XML declaration.
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, emptyStart, emptyEnd);
    XML_SetCharacterDataHandler(parser, emptyText);
    XML_SetCommentHandler(parser, emptyComment);
    benchmark::DoNotOptimize(XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE));
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Parse_Pugixml(benchmark::State& state) {
  const std::string& bytes = document();
  {
    pugi::xml_document doc;
    // load_buffer parses a copy of its own and leaves the shared document text unchanged. By
    // default pugixml drops blank-only texts, so it too builds no nodes for the indentation.
    check(doc.load_buffer(bytes.data(), bytes.size()), "pugixml parse");
    check(doc.select_nodes("//*").size() == static_cast<std::size_t>(kElements), "pugixml element count");
  }
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// --- save ----------------------------------------------------------------------------------------

std::string benchFile(const char* name) { return "/tmp/bench_xml_document_" + std::to_string(::getpid()) + name; }

// Reads the file back with libxml2 whichever library wrote it, so one judge serves all three. Only
// elements are counted, because the indentation comes back as extra text nodes.
void checkSaved(const std::string& path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  check(doc && countElements(reinterpret_cast<xmlNodePtr>(doc)) == kElements, "saved file reads back");
  xmlFreeDoc(doc);
}

void BM_Save_Library(benchmark::State& state) {
  CVxXMLTree& tree = parsedTree();
  // The process id keeps runs at the same time apart, and the suffix keeps the three save
  // benchmarks apart.
  const std::string path = benchFile("_lib.xml");
  const CVxStringW wide = CVxStringW::FromStdStringUtf8(path);
  // The first save is not timed; it proves the output before the loop repeats the same call.
  check(tree.SaveToFile(wide, true, true) == VX_OK, "library save");
  checkSaved(path);
  for (auto _ : state) benchmark::DoNotOptimize(tree.SaveToFile(wide, true, true));
  ::unlink(path.c_str());
}

void BM_Save_Pugixml(benchmark::State& state) {
  pugi::xml_document doc;
  check(doc.load_buffer(document().data(), document().size()), "pugixml parse");
  const std::string path = benchFile("_pugi.xml");
  check(doc.save_file(path.c_str()), "pugixml save");  // indented by default
  checkSaved(path);
  for (auto _ : state) benchmark::DoNotOptimize(doc.save_file(path.c_str()));
  ::unlink(path.c_str());
}

void BM_Save_Libxml2(benchmark::State& state) {
  // Borrowed from libxmlDocument, so it is not freed at the end.
  xmlDocPtr doc = libxmlDocument();
  const std::string path = benchFile("_libxml2.xml");
  // Indented, as the library saves (the tree holds no blank texts to keep).
  check(xmlSaveFormatFileEnc(path.c_str(), doc, "UTF-8", 1) > 0, "libxml2 save");
  checkSaved(path);
  for (auto _ : state) benchmark::DoNotOptimize(xmlSaveFormatFileEnc(path.c_str(), doc, "UTF-8", 1));
  ::unlink(path.c_str());
}

// --- XPath ---------------------------------------------------------------------------------------

const char* const kPaths[] = {"r/a/b[2]", "r/a[@kind='k3']/b", "r/a/b"};

std::u16string wide(const char* ascii) { return std::u16string(ascii, ascii + std::strlen(ascii)); }

// Gives the node count that the other two libraries have to match: 30000 for r/a/b[2], 4286 * 5 =
// 21430 for kind k3, and 150000 for r/a/b. A failed evaluation gives -1, which no set size equals,
// so the caller's check fails.
int libxmlCount(const char* path) {
  xmlXPathContextPtr context = xmlXPathNewContext(libxmlDocument());
  // The paths are relative and begin with r, so evaluation has to start at the document node, one
  // level above the root element.
  context->node = reinterpret_cast<xmlNodePtr>(libxmlDocument());
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
  const int count = result && result->nodesetval ? result->nodesetval->nodeNr : -1;
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return count;
}

void BM_XPath_Library(benchmark::State& state) {
  const char* path = kPaths[state.range(0)];
  const std::u16string text = wide(path);
  CVxXMLTree& tree = parsedTree();
  CVxXMLNodeSet set;
  const int expected = libxmlCount(path);
  // Checked once against libxml2 before the loop; the path serves as the message if the check
  // fails.
  check(tree.XPathGetNodeSet(text.c_str(), set) == VX_OK && static_cast<int>(set.size()) == expected, path);
  for (auto _ : state) {
    // A new set on every round puts its allocation and release into the figure, as
    // xmlXPathFreeObject does for libxml2.
    CVxXMLNodeSet nodes;
    benchmark::DoNotOptimize(tree.XPathGetNodeSet(text.c_str(), nodes));
  }
  state.SetLabel(path);
}

const pugi::xml_document& pugiDocument() {
  static const pugi::xml_document* doc = [] {
    // The document is never deleted, so the returned reference holds until the process ends.
    auto* d = new pugi::xml_document;
    check(d->load_buffer(document().data(), document().size()), "pugixml parse");
    return d;
  }();
  return *doc;
}

// pugixml's select_nodes from the document node: the path is compiled on
// every call, as the library reads its path on every call.
void BM_XPath_Pugixml(benchmark::State& state) {
  const char* path = kPaths[state.range(0)];
  check(static_cast<int>(pugiDocument().select_nodes(path).size()) == libxmlCount(path), path);
  for (auto _ : state) benchmark::DoNotOptimize(pugiDocument().select_nodes(path));
  state.SetLabel(path);
}

void BM_XPath_Libxml2(benchmark::State& state) {
  const char* path = kPaths[state.range(0)];
  // The context is made once outside the loop. xmlXPathEvalExpression still reads the path text on
  // each call, as the other two libraries do.
  xmlXPathContextPtr context = xmlXPathNewContext(libxmlDocument());
  context->node = reinterpret_cast<xmlNodePtr>(libxmlDocument());
  for (auto _ : state) {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
    benchmark::DoNotOptimize(result);
    xmlXPathFreeObject(result);
  }
  xmlXPathFreeContext(context);
  state.SetLabel(path);
}

// Selects the last b of the last a, whose number is 29999 * 5 + 4 = 149999, so the id test has to
// get past all the earlier a elements.
constexpr char kValuePath[] = "r/a[@id='a29999']/b[5]";

void BM_XPathValue_Library(benchmark::State& state) {
  CVxXMLTree& tree = parsedTree();
  const std::u16string path = wide(kValuePath);
  CVxStringW value;
  check(tree.XPathGetNodeValue(path.c_str(), value, false) == VX_OK &&
            value.ToStdStringUtf8() == "value 149999 of the sample row",
        "node value");
  for (auto _ : state) {
    CVxStringW text;
    benchmark::DoNotOptimize(tree.XPathGetNodeValue(path.c_str(), text, false));
  }
}

void BM_XPathValue_Libxml2(benchmark::State& state) {
  xmlXPathContextPtr context = xmlXPathNewContext(libxmlDocument());
  context->node = reinterpret_cast<xmlNodePtr>(libxmlDocument());
  // Wrapped in string(), the path yields the text of the node instead of a node set, so the result
  // is found in stringval.
  const std::string expression = std::string("string(") + kValuePath + ")";
  {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    check(result && result->stringval &&
              std::string(reinterpret_cast<const char*>(result->stringval)) == "value 149999 of the sample row",
          "libxml2 node value");
    xmlXPathFreeObject(result);
  }
  for (auto _ : state) {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    benchmark::DoNotOptimize(result);
    xmlXPathFreeObject(result);
  }
  xmlXPathFreeContext(context);
}

// One step over n children of one element: linear in n.
void BM_XPath_WideStep(benchmark::State& state) {
  CVxXMLTree tree;
  CVxXMLNode* root = tree.AddChild(CVxXMLNodeElement, u"r");
  // Every child passes the attribute test and [1] then keeps one of them. The result stays one
  // node for any n, and only the work of the step grows.
  for (std::int64_t i = 0; i < state.range(0); ++i) root->AddChild(CVxXMLNodeElement, u"c")->SetAttr(u"k", u"v");
  for (auto _ : state) {
    CVxXMLNodeSet nodes;
    benchmark::DoNotOptimize(tree.XPathGetNodeSet(u"r/c[@k='v'][1]", nodes));
  }
  // Hands n to the library so that the Complexity setting at the registration can fit the times to
  // a straight line.
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Parse_Library)->Unit(benchmark::kMillisecond);
// The argument is passed straight on as the parse options and also selects the expected node count
// and the label.
BENCHMARK(BM_Parse_Libxml2)->Arg(XML_PARSE_NOBLANKS)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_BareExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Libxml2)->Unit(benchmark::kMillisecond);
// The argument is an index into kPaths; a path added there needs a higher bound in all three of
// these registrations.
BENCHMARK(BM_XPath_Library)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XPath_Libxml2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XPath_Pugixml)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XPathValue_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XPathValue_Libxml2)->Unit(benchmark::kMillisecond);
// Doubles from 32768 to 262144, four sizes, which gives the linear fit its points.
BENCHMARK(BM_XPath_WideStep)
    ->RangeMultiplier(2)
    ->Range(1 << 15, 1 << 18)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
