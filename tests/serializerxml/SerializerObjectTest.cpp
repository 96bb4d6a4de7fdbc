// SerializerObjectTest.cpp - the serializer object: option rules of Load and
// Save, the creator, QueryInterface and the class declaration.
#include "XmlTestSupport.h"

#include "qdr_system/memory/CVxAlloc.h"
#include "qdr_system/rtti/CVxRTTI.h"

#include <cstring>

using namespace xml_test;

namespace {

// Drives the serializer through Save and Load with option trees, then through its creator,
// interface queries and static class declaration. An option is a node whose name is the key and
// whose value is a pointer, a byte array or a length. With the string keys, Save writes into the
// caller's string object and Load reads from it, so that object has to outlive the call. Results
// are checked against expected document text or by comparing the loaded tree with the saved one.
CVxVariant pointerOption(const char16_t* key, void* pointer) { return CVxVariant(pointer, key); }

// Mixes values that are easily damaged on the way: a negative number, text with markup and a
// non-ASCII letter, bytes 0 and 255, a number beyond 32 bits and a nested list. 0.25 is exact in
// binary.
CVxVariant sampleTree() {
  const unsigned char bytes[] = {0, 255, 7};
  return list(u"root", {CVxVariant(-3, u"i"), CVxVariant(CVxStringW(u"t\u00E4xt & <more>"), u"s"),
                        CVxVariant(CVxByteArray(bytes, 3), u"b"), CVxVariant(0.25, u"d"),
                        list(u"inner", {CVxVariant(std::uint64_t{1} << 40, u"big")})});
}

}  // namespace

TEST(SerializerObject, SaveWritesTheUtf16DocumentWhenBothKeysArePresent) {
  CVxSerializerXMLString serializer;
  CVxStringW text16(u"old");
  CVxStringA text8("old");
  // The UTF-8 key comes first in the list and the UTF-16 key still wins, so the choice depends on
  // the key and not on its position. The other string keeps its old text.
  const CVxVariant options = list(u"opts", {pointerOption(u"stringUTF8", &text8), pointerOption(u"string", &text16)});
  ASSERT_EQ(VX_OK, serializer.Save(options, CVxVariant(1, u"a")));
  EXPECT_EQ(utf8(document16(u"<a runtype=\"vx_int32\" value=\"1\"/>")), utf8(text16));
  EXPECT_EQ(u'\uFEFF', text16[0]);
  EXPECT_EQ("old", text8.GetStdString());

  const CVxVariant options8 = list(u"opts", {pointerOption(u"stringUTF8", &text8)});
  ASSERT_EQ(VX_OK, serializer.Save(options8, CVxVariant(1, u"a")));
  EXPECT_EQ(document8("<a runtype=\"vx_int32\" value=\"1\"/>"), text8.GetStdString());
}

TEST(SerializerObject, SaveAndLoadRoundTripThroughEveryKey) {
  CVxSerializerXMLString serializer;
  const CVxVariant tree = sampleTree();
  CVxStringW text16;
  CVxStringA text8;
  ASSERT_EQ(VX_OK, serializer.Save(pointerOption(u"string", &text16), tree));
  ASSERT_EQ(VX_OK, serializer.Save(pointerOption(u"stringUTF8", &text8), tree));

  CVxVariant viaString, viaRaw, viaUtf8, viaRawUtf8, viaByteArray;
  EXPECT_EQ(VX_OK, serializer.Load(viaString, pointerOption(u"string", &text16)));
  EXPECT_EQ(VX_OK, serializer.Load(viaUtf8, pointerOption(u"stringUTF8", &text8)));
  // The raw keys point at the characters and not at a string object, so the length has to come
  // along. It counts UTF-16 units for rawString and bytes for rawStringUTF8. The const_cast only
  // fits the pointer into a void* option.
  EXPECT_EQ(VX_OK, serializer.Load(
                       viaRaw, list(u"o", {pointerOption(u"rawString", const_cast<char16_t*>(text16.GetString())),
                                           CVxVariant(static_cast<unsigned>(text16.GetLength()), u"rawStringLen")})));
  EXPECT_EQ(
      VX_OK,
      serializer.Load(viaRawUtf8, list(u"o", {pointerOption(u"rawStringUTF8", const_cast<char*>(text8.GetString())),
                                              CVxVariant(static_cast<unsigned>(text8.GetLength()), u"rawStringLen")})));
  // Here the byte array carries the text itself, and its size equals the given length.
  EXPECT_EQ(VX_OK, serializer.Load(
                       viaByteArray,
                       list(u"o", {CVxVariant(CVxByteArray(text8.GetString(), text8.GetLength()), u"rawStringUTF8"),
                                   CVxVariant(static_cast<unsigned>(text8.GetLength()), u"rawStringLen")})));
  for (const CVxVariant* back : {&viaString, &viaRaw, &viaUtf8, &viaRawUtf8, &viaByteArray}) {
    EXPECT_TRUE(*back == tree);
    EXPECT_EQ("root", utf8(back->GetName()));
    EXPECT_EQ(utf8(toXml16(tree)), utf8(toXml16(*back)));
  }
}

TEST(SerializerObject, OptionRules) {
  CVxSerializerXMLString serializer;
  CVxStringA text8(document8("<a value=\"x\"/>"));
  // Each refused call below has to leave this value alone, which is checked once after all of
  // them.
  CVxVariant data(7, u"seven");
  qdr_test::DiagCapture capture;

  // A raw key without its length fails, even when a later key would do.
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Load(data, list(u"o", {pointerOption(u"rawString", const_cast<char*>("x")),
                                                             pointerOption(u"stringUTF8", &text8)})));
  // Only a length: no text.
  EXPECT_EQ(VX_E_BADARG, serializer.Load(data, CVxVariant(5u, u"rawStringLen")));
  EXPECT_EQ(VX_E_BADARG, serializer.Save(CVxVariant(5u, u"rawStringLen"), data));
  // The string keys take a string object only from a pointer node: a byte
  // array's bytes are no string object.
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Load(data, CVxVariant(CVxByteArray(&text8, sizeof text8), u"stringUTF8")));
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Save(CVxVariant(CVxByteArray(&text8, sizeof text8), u"string"), data));
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Save(pointerOption(u"string", nullptr), data));
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Load(data, CVxVariant(5, u"string")));
  // A byte array shorter than the given length is refused.
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Load(data, list(u"o", {CVxVariant(CVxByteArray("<v", 2), u"rawStringUTF8"),
                                                             CVxVariant(100u, u"rawStringLen")})));
  // The length counts units: two UTF-16 units need four bytes and the array holds only two, so
  // this is refused although both numbers are 2.
  EXPECT_EQ(VX_E_NOTFOUND, serializer.Load(data, list(u"o", {CVxVariant(CVxByteArray("<v", 2), u"rawString"),
                                                             CVxVariant(2u, u"rawStringLen")})));
  EXPECT_EQ(7, data.GetVx_int32());
  EXPECT_GE(capture.assertionCount(), 4u);

  // Keys are found anywhere in the option tree.
  EXPECT_EQ(VX_OK, serializer.Load(data, list(u"o", {list(u"deeper", {pointerOption(u"stringUTF8", &text8)})})));
  // The document gives no runtype, and its value is read back as a string in place of the earlier
  // 7.
  EXPECT_EQ("x", utf8(data.GetCVxStringW()));
}

TEST(SerializerObject, CreatorQueryAndRelease) {
  IVxInterface* object = VX_ConstructorForCVxSerializerXMLString(__FILE__, __LINE__);
  ASSERT_NE(nullptr, object);
  // Only the declared interface name is answered. The base interface, a name in other case and a
  // null name all give null, and none of these queries adds a reference.
  EXPECT_EQ(nullptr, CVxRTTI::QueryInterface(object, "IVxInterface"));
  EXPECT_EQ(nullptr, CVxRTTI::QueryInterface(object, "ivxserializer"));
  EXPECT_EQ(nullptr, CVxRTTI::QueryInterface(object, nullptr));
  // A successful query adds a reference, so object and view each need a release of their own.
  IVxInterface* view = CVxRTTI::QueryInterface(object, "IVxSerializer");
  ASSERT_NE(nullptr, view);
  auto* serializer = dynamic_cast<IVxSerializer*>(view);
  ASSERT_NE(nullptr, serializer);
  CVxStringA text;
  EXPECT_EQ(VX_OK, serializer->Save(CVxVariant(&text, u"stringUTF8"), CVxVariant(2, u"two")));
  EXPECT_EQ(document8("<two runtype=\"vx_int32\" value=\"2\"/>"), text.GetStdString());

  CVxClassInfo* info = CVxRTTI::GetCVxClassInfo(view);
  // The class information is reached through the interface pointer and is still the static object
  // of the concrete class.
  ASSERT_EQ(&CVxSerializerXMLString::sm_classCVxSerializerXMLString, info);
  EXPECT_STREQ("CVxSerializerXMLString", info->m_pszClassName);
  // This is the size of the whole object, so a new data member or a changed base can alter the
  // number.
  EXPECT_EQ(64, info->m_iObjectSize);
  EXPECT_EQ(&VX_ConstructorForCVxSerializerXMLString, info->m_pfnCreator);
  EXPECT_STREQ("IVxSerializer", info->m_pszParent[0]);
  for (int i = 1; i < CVxClassInfo::kParentCount; ++i) EXPECT_EQ(nullptr, info->m_pszParent[i]);

  // One reference is left after this call, which shows that the failed queries took none. Neither
  // pointer may be used after the second release.
  EXPECT_EQ(1, CVxRTTI::Release(view));
  EXPECT_EQ(0, CVxRTTI::Release(object));  // the last release frees it (ASan checks)
}

TEST(SerializerObject, DeclarationTextReadsAsTheClassDeclaration) {
  // The declaration names the run type RVxRttiClass, so that type is made available before the
  // text is read.
  ensureRttiClassRunType();
  const char16_t* text = CVxSerializerXMLString::sm_classWcsCVxSerializerXMLString;
  // length() stops at the first NUL, so the text has 496 units; the loop below then checks the
  // eight NUL units at 496 to 503 that follow it.
  ASSERT_EQ(496u, std::char_traits<char16_t>::length(text));
  for (int i = 496; i < 504; ++i) EXPECT_EQ(0, text[i]);
  CVxSerializerXMLString serializer;
  CVxVariant declaration;
  // The count leaves out the NUL units, so the parser gets the document alone.
  ASSERT_EQ(VX_OK, serializer.VariantFromXML(declaration, text, 496));
  EXPECT_EQ("CVxSerializerXMLString", utf8(declaration.GetName()));
  EXPECT_EQ("RVxRttiClass", runType(declaration));
  EXPECT_EQ("IVxSerializer", utf8(declaration[u"m_parent1"].GetCVxStringW()));
  for (const char16_t* name : {u"m_parent2", u"m_parent9"}) EXPECT_TRUE(declaration[name].GetCVxStringW().IsEmpty());
  EXPECT_EQ(0, declaration[u"m_additional"].GetCount());
}
