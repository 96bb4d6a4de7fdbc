// fuzz_xml_document - the document reader on arbitrary bytes, through the
// load path's sniffing and conversion. An accepted document must write its
// text form, answer a few paths, and read back (without trim) to the same
// text form.
#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/xmltree/CVxXMLNodeSet.h"
#include "qdr_system/xmltree/CVxXMLTree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void silentSink(void*, const SVxDiagRecord&) {}

void check(bool condition) {
  if (!condition) std::abort();
}

// The load steps, reached as a file load reaches them.
struct Loader : CVxXMLTree {
  int load(const std::uint8_t* data, std::size_t size, bool trim) {
    char* buffer = static_cast<char*>(CVxAlloc::Alloc(0, size + 1, 16));
    if (!buffer) return VX_E_OUTOFMEMORY;
    std::memcpy(buffer, data, size);
    buffer[size] = 0;
    unsigned int length = static_cast<unsigned int>(size);
    int result = VX_OK;
    if (!IsUTFCheckByBOM(buffer, length)) {
      CVxStringA name;
      if (GetEncondingOutOfHeader(name, buffer, length) == VX_OK)
        result = ConvertBuffer2UTF16(name.GetString(), buffer, length);
    }
    if (result == VX_OK) result = SetValue(buffer, length, trim);
    CVxAlloc::Free(buffer);
    return result;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VX_SetDiagSink(silentSink, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool trim = data[0] & 1;
  Loader tree;
  tree.SetKeepAttribsOrder(data[0] & 2);
  tree.SetPrettyXML(false);
  tree.SetUseXMLHeader(data[0] & 4);
  if (tree.load(data + 1, size - 1, trim) != VX_OK) {
    check(tree.FirstChild() == nullptr);  // a refused text leaves the document as it was
    return 0;
  }
  CVxStringW text;
  check(tree.GetValue(text, true, false) == VX_OK);
  (void)tree.Text();
  for (const char16_t* path : {u"*", u"*/*[1]", u"*/*[@id]/..", u"*/text()", u"*/*/@id", u"/"}) {
    CVxXMLNodeSet set;
    const int result = tree.XPathGetNodeSet(path, set);
    check(result == VX_OK || result == VX_E_BADARG);
    CVxStringW value;
    (void)tree.XPathGetNodeValue(path, value, true);
  }
  CVxXMLTree again;
  again.SetKeepAttribsOrder(tree.GetKeepAttribsOrder());
  again.SetPrettyXML(false);
  again.SetUseXMLHeader(tree.GetUseXMLHeader());
  // Without trim, every text run of the form comes back as it was written
  // (trim works on the pieces expat reports, which differ between the two).
  check(again.SetValue(text, false) == VX_OK);
  CVxStringW second;
  check(again.GetValue(second, true, false) == VX_OK);
  check(second == text);
  return 0;
}
