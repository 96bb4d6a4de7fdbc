// CVxSerializerXMLString.cpp - the serializer object over the variant XML
// codec: its option handling, its class record and its creator.
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"

#include "qdr_system/variant/CVxVariant.h"
#include "variantxml/internal/VariantXml.h"

#include "w32_system/VxDiag.h"

#include <cstring>
#include <string>

using qdr_internal::XmlEncoding;

// --- class record and declaration ----------------------------------------------------------------

// The declaration document that the class registry reads from section "kes9IDX".
#define QDR_SERIALIZER_DECLARATION                                                                \
  u"<variant version=\"1.0\"><CVxSerializerXMLString runtype=\"RVxRttiClass\">"                   \
  u"<m_parent1 runtype=\"CVxStringW\" value=\"IVxSerializer\"/>"                                  \
  u"<m_parent2 runtype=\"CVxStringW\" value=\"\"/><m_parent3 runtype=\"CVxStringW\" value=\"\"/>" \
  u"<m_parent4 runtype=\"CVxStringW\" value=\"\"/><m_parent5 runtype=\"CVxStringW\" value=\"\"/>" \
  u"<m_parent6 runtype=\"CVxStringW\" value=\"\"/><m_parent7 runtype=\"CVxStringW\" value=\"\"/>" \
  u"<m_parent8 runtype=\"CVxStringW\" value=\"\"/><m_parent9 runtype=\"CVxStringW\" value=\"\"/>" \
  u"</CVxSerializerXMLString></variant>"
// sizeof counts the terminating NUL, hence the -1. The text and its NUL fill 497 of the array's
// 504 units, and the language zeroes the other 7, so the document is followed by NULs within its
// own array.
static_assert(sizeof(QDR_SERIALIZER_DECLARATION) / sizeof(char16_t) - 1 == 496, "the declaration text is 496 units");

// Both statics are writable data (the record holds relocated pointers), so
// that they can share one section. Their order in it is the compiler's (an
// optimised build places the record first): the section reader takes each
// document from its "<" to the NUL units after it, wherever it lies.
__attribute__((section("kes9IDX"), used)) char16_t CVxSerializerXMLString::sm_classWcsCVxSerializerXMLString[504] =
    QDR_SERIALIZER_DECLARATION;
// "IVxSerializer" and the eight null parents repeat m_parent1 to m_parent9 of the declaration text
// above. A change of parents has to be made in both places, since nothing compares the two at
// build time.
__attribute__((section("kes9IDX"), used))
CVxClassInfo CVxSerializerXMLString::sm_classCVxSerializerXMLString("CVxSerializerXMLString", "IVxSerializer", nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr, nullptr, 64,
                                                                    &VX_ConstructorForCVxSerializerXMLString);

// Stops the build when a new member takes the object past the stated size; the 64 in the record
// and the 64 here then have to grow together.
static_assert(sizeof(CVxSerializerXMLString) <= 64, "the class record states an object size of 64 bytes");

// extern "C" keeps the symbol unmangled, so it is exactly "VX_ConstructorFor" plus the class name,
// the form in which the registry composes creator names. The cast to IVxInterface matters because
// that base can lie at another address than the object itself, and callers know only the
// interface.
extern "C" IVxInterface* VX_ConstructorForCVxSerializerXMLString(const char* sourceFile, unsigned line) {
  auto* object = new (sourceFile, line) CVxSerializerXMLString();
  return object ? static_cast<IVxInterface*>(object) : nullptr;
}

CVxSerializerXMLString::CVxSerializerXMLString() : CVxClass(true) {}

CVxSerializerXMLString::~CVxSerializerXMLString() = default;

CVxClass* CVxSerializerXMLString::GetClass() { return this; }

CVxClassInfo* CVxSerializerXMLString::GetCVxClassInfo() const { return &sm_classCVxSerializerXMLString; }

// The match is exact and case-sensitive, and "IVxSerializer" is the one name answered. A
// successful query takes a reference for the caller, who has to give it back; a null or other name
// changes no count.
IVxInterface* CVxSerializerXMLString::QueryInterface(const char* interfaceName) {
  if (!interfaceName || std::strcmp(interfaceName, "IVxSerializer") != 0) return nullptr;
  AddRef();
  return static_cast<IVxInterface*>(this);
}

// Appends to `text` instead of replacing it, so several nodes can be written one after another.
// The XML is built in `out` first, which leaves `text` as it was when the writer fails.
int CVxSerializerXMLString::VariantToXML(CVxStringW& text, const CVxVariant& node) {
  std::u16string out;
  if (!qdr_internal::appendVariantXml(out, node)) return VX_E_NOTFOUND;
  if (text.IsEmpty())
    text = std::move(out);
  else
    text += CVxStringW(std::move(out));
  return VX_OK;
}

// Follows VariantToXML step for step, with 8-bit output: it appends, and a failure leaves `text`
// alone.
int CVxSerializerXMLString::VariantToXML_UTF8(CVxStringA& text, const CVxVariant& node) {
  std::string out;
  if (!qdr_internal::appendVariantXml(out, node)) return VX_E_NOTFOUND;
  if (text.IsEmpty())
    text = std::move(out);
  else
    text += CVxStringA(std::move(out));
  return VX_OK;
}

int CVxSerializerXMLString::VariantFromXML(CVxVariant& node, const CVxStringW& text) {
  return qdr_internal::readVariantXml(node, reinterpret_cast<const char*>(text.GetString()),
                                      text.GetLength() * sizeof(char16_t), XmlEncoding::Utf16);
}

// `length` counts UTF-16 units while the codec takes bytes: a length of 10 passes 20 bytes.
int CVxSerializerXMLString::VariantFromXML(CVxVariant& node, const char16_t* text, unsigned length) {
  return qdr_internal::readVariantXml(node, reinterpret_cast<const char*>(text), std::size_t{length} * sizeof(char16_t),
                                      XmlEncoding::Utf16);
}

int CVxSerializerXMLString::VariantFromXML_UTF8(CVxVariant& node, const CVxStringA& text) {
  return qdr_internal::readVariantXml(node, text.GetString(), text.GetLength(), XmlEncoding::Utf8);
}

// Here `length` is already in bytes, so a UTF-8 character of three bytes counts as 3.
int CVxSerializerXMLString::VariantFromXML_UTF8(CVxVariant& node, const char* text, unsigned length) {
  return qdr_internal::readVariantXml(node, text, length, XmlEncoding::Utf8);
}

// --- Load and Save -------------------------------------------------------------------------------

namespace {

const char* const kSourceFile = "serializerxml\\CVxSerializerXMLString";

// Null means that the key is absent. Load and Save rely on this to tell a missing option, after
// which they try the next key, from one that is present but unusable, which ends the call.
const CVxVariant* findOption(const CVxVariant& options, const char16_t* key) {
  return options.Search(key, static_cast<const char16_t*>(nullptr));
}

// The string object a "string"/"stringUTF8" option points to. Only a
// "voidPtr" node can name one: a byte array's bytes are no string object.
template <class StringObject>
StringObject* stringOption(const CVxVariant& option, const char16_t* key) {
  // A node of another run type and a "voidPtr" holding null end the same way: a report, then a
  // null result that the callers turn into VX_E_NOTFOUND.
  void* pointer = option.GetRunType() == CVxVariantRunType::GetVoidPtr() ? option.GetVoidPtr() : nullptr;
  if (!pointer) {
    CVxStringW message;
    message.Format(u"Error: CVxSerializerXMLString, option '%s' must be a voidPtr to the string object.", key);
    VX_REPORT_AT(kSourceFile, __LINE__, u"runtype == voidPtr && pointer != NULL", message.GetString());
  }
  // A void pointer carries no type, so the caller must have stored the very class that the key
  // stands for: a CVxStringW under kOptionString, a CVxStringA under kOptionStringUTF8.
  return static_cast<StringObject*>(pointer);
}

// The bytes of a raw option: a "voidPtr" (the caller vouches for the length)
// or a byte array at least as long as "rawStringLen" says. Null when unusable.
const char* rawOption(const CVxVariant& options, const CVxVariant& option, std::size_t unitSize,
                      std::size_t* byteCount) {
  // The length is required for both kinds of source; a byte array's own size does not stand in for
  // it.
  const CVxVariant* lengthNode = findOption(options, CVxSerializerXMLString::kOptionRawStringLen);
  if (!lengthNode) return nullptr;
  bool ok = false;
  // The length is in units of the text, not bytes: with a count of 5 and a unitSize of 2,
  // *byteCount becomes 10, and a byte array must then hold at least 10 bytes.
  const unsigned count = lengthNode->GetVx_uint32(&ok);
  if (!ok) return nullptr;
  *byteCount = std::size_t{count} * unitSize;
  if (option.GetRunType() == CVxVariantRunType::GetVoidPtr()) return static_cast<const char*>(option.GetVoidPtr());
  if (option.GetRunType() == CVxVariantRunType::GetCVxByteArray()) {
    const auto* bytes = static_cast<const CVxByteArray*>(option.GetValueVoidPtr());
    if (bytes->GetSize() < *byteCount) return nullptr;
    // An empty text must not come back as null, which the callers read as unusable. The literal
    // gives them a valid address with a byte count of 0.
    return *byteCount ? static_cast<const char*>(bytes->GetData()) : "";
  }
  return nullptr;
}

}  // namespace

// The keys are tried in a fixed order, and the first one present decides: if it is unusable the
// result is VX_E_NOTFOUND, even when a later key would have worked. VX_E_BADARG means that none of
// the four keys was given.
int CVxSerializerXMLString::Load(CVxVariant& data, const CVxVariant& sourceOptions) {
  std::size_t byteCount = 0;
  if (const CVxVariant* option = findOption(sourceOptions, kOptionString)) {
    const CVxStringW* text = stringOption<const CVxStringW>(*option, kOptionString);
    return text ? VariantFromXML(data, *text) : VX_E_NOTFOUND;
  }
  if (const CVxVariant* option = findOption(sourceOptions, kOptionRawString)) {
    const char* bytes = rawOption(sourceOptions, *option, sizeof(char16_t), &byteCount);
    return bytes ? qdr_internal::readVariantXml(data, bytes, byteCount, XmlEncoding::Utf16) : VX_E_NOTFOUND;
  }
  if (const CVxVariant* option = findOption(sourceOptions, kOptionStringUTF8)) {
    const CVxStringA* text = stringOption<const CVxStringA>(*option, kOptionStringUTF8);
    return text ? VariantFromXML_UTF8(data, *text) : VX_E_NOTFOUND;
  }
  if (const CVxVariant* option = findOption(sourceOptions, kOptionRawStringUTF8)) {
    const char* bytes = rawOption(sourceOptions, *option, 1, &byteCount);
    return bytes ? qdr_internal::readVariantXml(data, bytes, byteCount, XmlEncoding::Utf8) : VX_E_NOTFOUND;
  }
  return VX_E_BADARG;
}

// Only the two string-object keys can be targets; options with just a raw key give VX_E_BADARG.
// Unlike VariantToXML, this replaces the target's content.
int CVxSerializerXMLString::Save(const CVxVariant& targetOptions, const CVxVariant& data) {
  if (const CVxVariant* option = findOption(targetOptions, kOptionString)) {
    CVxStringW* target = stringOption<CVxStringW>(*option, kOptionString);
    if (!target) return VX_E_NOTFOUND;
    // The document is finished in a local string before the target is assigned, so a failed write
    // leaves the caller's string unchanged.
    std::u16string document;
    if (!qdr_internal::variantXmlDocument(document, data)) return VX_E_NOTFOUND;
    *target = std::move(document);
    return VX_OK;
  }
  if (const CVxVariant* option = findOption(targetOptions, kOptionStringUTF8)) {
    CVxStringA* target = stringOption<CVxStringA>(*option, kOptionStringUTF8);
    if (!target) return VX_E_NOTFOUND;
    std::string document;
    if (!qdr_internal::variantXmlDocument(document, data)) return VX_E_NOTFOUND;
    *target = std::move(document);
    return VX_OK;
  }
  return VX_E_BADARG;
}
