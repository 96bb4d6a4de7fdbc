// fuzz_variant_xml - the variant XML reader on arbitrary text, in both
// encodings. Every tree it reads must write without failure, read back, and
// write again to the same text (trees whose strings hold "&#", which the
// writer keeps as a character reference, are exempt from the comparison).
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void silentSink(void*, const SVxDiagRecord&) {}

bool holdsCharacterReference(const CVxVariant& tree) {
  auto hasReference = [](const CVxVariant* node) {
    return node->GetRunType() == CVxVariantRunType::GetCVxStringW() &&
           node->GetCVxStringW().GetView().find(u"&#") != std::u16string_view::npos;
  };
  return hasReference(&tree) || tree.SearchRecursive(hasReference) != nullptr;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VX_SetDiagSink(silentSink, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool utf16 = data[0] & 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  CVxSerializerXMLString serializer;
  CVxVariant tree;
  const int result = utf16 ? serializer.VariantFromXML(tree, reinterpret_cast<const char16_t*>(text),
                                                       static_cast<unsigned>(length / 2))
                           : serializer.VariantFromXML_UTF8(tree, text, static_cast<unsigned>(length));
  check(result == VX_OK || result == VX_E_NOTFOUND);
  check(!tree.IsEnabledTypeChange());
  if (result != VX_OK) return 0;

  const bool compare = !holdsCharacterReference(tree);
  CVxStringW first16, second16;
  CVxStringA first8, second8;
  check(serializer.Save(CVxVariant(&first16, u"string"), tree) == VX_OK);
  check(serializer.Save(CVxVariant(&first8, u"stringUTF8"), tree) == VX_OK);
  CVxVariant back16, back8;
  check(serializer.Load(back16, CVxVariant(&first16, u"string")) == VX_OK);
  check(serializer.Load(back8, CVxVariant(&first8, u"stringUTF8")) == VX_OK);
  check(serializer.Save(CVxVariant(&second16, u"string"), back16) == VX_OK);
  check(serializer.Save(CVxVariant(&second8, u"stringUTF8"), back8) == VX_OK);
  if (compare) {
    check(first16.GetStdString() == second16.GetStdString());
    check(first8.GetStdString() == second8.GetStdString());
  }
  return 0;
}
