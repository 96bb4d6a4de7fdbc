// VxSectionToVariant.cpp - module sections and buffers of NUL-separated
// variant XML documents to plain lists of variants.
#include "qdr_system/rtti/VxSectionToVariant.h"

#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/IVxSerializer.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"

#include "w32_system/VxModuleSections.h"

#include <mutex>

namespace {

// The one serializer of these functions, made under a lock; a failed making
// is tried again by the next call. Never released.
IVxSerializer* serializer() {
  static std::mutex lock;
  static IVxSerializer* made = nullptr;
  std::lock_guard guard(lock);
  if (made) return made;
  IVxInterface* object = VX_ConstructorForCVxSerializerXMLString("variantinfo\\variantInfo", 71);
  IVxInterface* view = CVxRTTI::QueryInterface(object, "IVxSerializer");
  made = dynamic_cast<IVxSerializer*>(view);
  if (view && !made) CVxRTTI::Release(view);
  CVxRTTI::Release(object);
  return made;
}

}  // namespace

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
  const bool permission = output.EnableTypeChange(true);
  output.MakeNull();
  IVxSerializer* reader = serializer();
  if (!reader) {
    output.EnableTypeChange(permission);
    return VX_E_NOTFOUND;
  }
  const CVxStringW sourceKey(CVxSerializerXMLString::kOptionString);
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
    void* documentPointer = &document;
    const CVxVariant source(documentPointer, sourceKey);
    if (reader->Load(member, source) != VX_OK) {
      const bool memberPermission = member.EnableTypeChange(true);
      member = document;
      member.SetName(u"USER");
      member.EnableTypeChange(memberPermission);
    }
    position = end;
  }
  output.EnableTypeChange(permission);
  return VX_OK;
}
