// XmlTestSupport.h - helpers shared by the variant XML tests.
#pragma once

#include "DiagCapture.h"
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"
#include "qdr_system/variant/CVxVariant.h"

#include <gtest/gtest.h>

#include <string>

namespace xml_test {

inline std::string utf8(const CVxStringW& s) { return qdr_test::toUtf8(s.GetView()); }
inline std::string utf8(const std::u16string& s) { return qdr_test::toUtf8(s); }
inline std::string utf8(const char16_t* s) { return qdr_test::toUtf8(s); }
inline std::string runType(const CVxVariant& v) { return v.GetRunType().GetName().GetString(); }

// A plain list named `name` holding copies of the members.
inline CVxVariant list(const char16_t* name, std::initializer_list<CVxVariant> members) {
  CVxVariant node(CVxListVariant(), name);
  for (const CVxVariant& member : members) node.Append(member);
  return node;
}

// The element text of a node in both forms.
inline std::u16string toXml16(const CVxVariant& node) {
  CVxSerializerXMLString serializer;
  CVxStringW text;
  EXPECT_EQ(VX_OK, serializer.VariantToXML(text, node));
  return text.GetStdString();
}
inline std::string toXml8(const CVxVariant& node) {
  CVxSerializerXMLString serializer;
  CVxStringA text;
  EXPECT_EQ(VX_OK, serializer.VariantToXML_UTF8(text, node));
  return text.GetStdString();
}

inline std::u16string document16(std::u16string_view element) {
  return u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\">" + std::u16string(element) +
         u"</variant>";
}
inline std::string document8(std::string_view element) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">" + std::string(element) + "</variant>";
}

// Reads a document of either form into a fresh node.
inline CVxVariant fromXml16(std::u16string_view element, int* result = nullptr) {
  CVxSerializerXMLString serializer;
  CVxVariant node;
  const int r = serializer.VariantFromXML(node, CVxStringW(document16(element)));
  if (result) *result = r;
  return node;
}
inline CVxVariant fromXml8(std::string_view element, int* result = nullptr) {
  CVxSerializerXMLString serializer;
  CVxVariant node;
  const int r = serializer.VariantFromXML_UTF8(node, CVxStringA(document8(element)));
  if (result) *result = r;
  return node;
}

// Registers the declaration run type of the class registry when nobody has yet
// (same structure as the library's own registration).
inline void ensureRttiClassRunType() {
  if (CVxVariant::GetRunTypeIndex(CVxVariantRunType("RVxRttiClass")) != 0xFFFFFFFFu) return;
  CVxVariant sample(CVxListVariant(), u"RVxRttiClass");
  for (int i = 1; i <= 9; ++i) {
    CVxStringW name(u"m_parent");
    name.AddInt(i);
    sample.Append(CVxVariant(CVxStringW(), name));
  }
  sample.Append(CVxVariant(CVxListVariant(), u"m_additional"));
  ASSERT_EQ(VX_OK, CVxVariant::RegisterRunType(sample));
}

}  // namespace xml_test
