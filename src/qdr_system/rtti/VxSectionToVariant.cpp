// VxSectionToVariant.cpp - module sections and buffers of NUL-separated
// variant XML documents to plain lists of variants.
#include "qdr_system/rtti/VxSectionToVariant.h"

#include "qdr_system/variant/CVxVariant.h"
#include "variantxml/internal/VariantXml.h"

#include "w32_system/VxModuleSections.h"
#include "variant/internal/VariantAccess.h"

// Reads one named section of a module file and hands its text to VX_StringToVariant, which appends
// one list member to `output` for each "<" document up to its NUL. The section buffer is freed
// only after parsing, and a read failure returns before `output` is touched.
int VX_SectionToVariant(CVxVariant& output, const CVxStringW& modulePath, const char* sectionName) {
  void* data = nullptr;
  unsigned int size = 0;
  const int status = VX_GetDataSeg(modulePath.GetString(), sectionName, &data, &size);
  if (status != VX_OK) return status;
  const int result = VX_StringToVariant(output, static_cast<const char16_t*>(data), size / 2);
  VX_FreeDataSeg(&data);
  return result;
}

int VX_StringToVariant(CVxVariant& output, const char16_t* text, unsigned count) {
  qdr_internal::TypeChangeScope typeChange(output);
  output.MakeNull();
  for (unsigned position = 0; text && position < count;) {
    if (text[position] != u'<') {
      ++position;
      continue;
    }
    unsigned end = position;
    while (end < count && text[end] != u'\0') ++end;
    // The document as its own string: the section's units need not be aligned
    // or NUL-terminated.
    CVxStringW document;
    document.AddChars(text + position, static_cast<int>(end - position));
    CVxVariant& member = output.Append(CVxVariant());
    const char* bytes = reinterpret_cast<const char*>(document.GetString());
    const std::size_t size = std::size_t(document.GetLength()) * sizeof(char16_t);
    // Text that the codec rejects still becomes a member, as a plain string named "USER", so one
    // bad document neither ends the scan nor changes the VX_OK result.
    if (qdr_internal::readVariantXml(member, bytes, size, qdr_internal::XmlEncoding::Utf16) != VX_OK) {
      qdr_internal::TypeChangeScope memberTypeChange(member);
      member = document;
      member.SetName(u"USER");
    }
    // `end` is at the NUL or at `count`; the skip branch above steps over the NUL.
    position = end;
  }
  return VX_OK;
}
