// Fuzz target: the lite XML scanner over text from outside (the bytes as
// UTF-16 units, an odd last byte ignored), then the buffer it built written
// as text and scanned again, and the file reader over the same bytes.
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "w32_system/VxFile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, 2 * units.size());

  CVxLiteVariantR reader;
  check(reader.LiteVariantFromXML(CVxStringW(units)) == VX_OK, "string scan never fails");
  CVxStringW text;
  check(reader.LiteVariantToXML(text) == VX_OK, "string form never fails");
  CVxLiteVariantR again;
  check(again.LiteVariantFromXML(text) == VX_OK, "second scan");
  CVxStringW textAgain;
  again.LiteVariantToXML(textAgain);

  // The file form over the same bytes behind a valid header.
  static const std::string path = "/tmp/fuzz_lite_xml_" + std::to_string(::getpid()) + ".xml";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    static const char16_t head[] = u"\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\">";
    std::fwrite(head, 2, sizeof head / 2 - 1, f);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    CVxLiteVariantR fromFile;
    const std::u16string widePath(path.begin(), path.end());
    check(fromFile.LoadFromXMLFile(widePath.c_str(), false, false) == VX_OK, "file scan");
    std::remove(path.c_str());
  }
  return 0;
}
