// fuzz_xml_xpath - arbitrary paths (the input's bytes as UTF-16 units) over a
// fixed document. Every result code is one of the documented ones, and every
// selected node belongs to the document.
#include "qdr_system/xmltree/CVxXMLNodeSet.h"
#include "qdr_system/xmltree/CVxXMLTree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

void silentSink(void*, const SVxDiagRecord&) {}

void check(bool condition) {
  if (!condition) std::abort();
}

// Built on the first call and kept for the whole process, so node addresses gathered once stay
// comparable in later runs.
CVxXMLTree& document() {
  static CVxXMLTree tree = [] {
    CVxXMLTree t;
    const CVxStringW text(
        u"<r id='r'><!--c--><a id='a1' k='x' t='a]b'><b id='b1'>one</b><b id='b2'/>t</a>"
        u"<a id='a2' k='y'><b id='b3'/><p:b xmlns:p='u' id='pb'/></a><c/></r>");
    t.SetValue(text, true);
    return t;
  }();
  return tree;
}

// Preorder walk that inserts the starting node too, so a path selecting the document itself also
// passes the membership check.
void collect(CVxXMLNode* node, std::unordered_set<CVxXMLNode*>& nodes) {
  nodes.insert(node);
  for (CVxXMLNode* child = node->FirstChild(); child; child = child->Sibling()) collect(child, nodes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VX_SetDiagSink(silentSink, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unordered_set<CVxXMLNode*> nodes;
  if (nodes.empty()) collect(&document(), nodes);
  // Integer division drops an odd last byte: 5 input bytes give 2 units.
  std::u16string path(size / 2, u'\0');
  std::memcpy(path.data(), data, path.size() * sizeof(char16_t));
  CVxXMLNode* start = document().FirstChild();
  for (CVxXMLNode* from : {static_cast<CVxXMLNode*>(&document()), start}) {
    CVxXMLNodeSet set;
    // The path is passed as a bare pointer without a length, so a zero unit inside the input ends
    // it early.
    const int result = from->XPathGetNodeSet(path.c_str(), set);
    check(result == VX_OK || result == VX_E_BADARG || result == VX_E_NOTSUPPORTED);
    // Looks up the address only, so a foreign pointer is caught without being dereferenced.
    for (unsigned i = 0; i < set.size(); ++i) check(nodes.count(set[static_cast<int>(i)]) == 1);
    CVxStringW value;
    // The odd byte left out of the path picks the flag: 4 and 5 bytes with the same start run one
    // path both ways.
    const int valueResult = from->XPathGetNodeValue(path.c_str(), value, size & 1);
    check(valueResult == VX_OK || valueResult == VX_E_BADARG || valueResult == VX_E_NOTSUPPORTED ||
          valueResult == VX_E_XPATHNOTUNIQUE);
  }
  return 0;
}
