// CVxSerializerXMLString.cpp - the variant XML writer and reader, the
// serializer's option handling, its class record and its creator.
#include "qdr_system/serializerxml/CVxSerializerXMLString.h"

#include "qdr_system/serializerxml/CVxXMLAPI.h"
#include "qdr_system/variant/CVxVariant.h"
#include "serializerxml/ExpatPieces.h"
#include "serializerxml/XMLParseContext.h"
#include "strings/VxTextCodec.h"
#include "variant/VariantData.h"

#include "w32_system/VxFormat.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

using qdr_internal::VariantAccess;

// --- class record and declaration ----------------------------------------------------------------

// The declaration document that the class registry reads from section "kes9IDX".
#define QDR_SERIALIZER_DECLARATION                                                              \
  u"<variant version=\"1.0\"><CVxSerializerXMLString runtype=\"RVxRttiClass\">"                 \
  u"<m_parent1 runtype=\"CVxStringW\" value=\"IVxSerializer\"/>"                                \
  u"<m_parent2 runtype=\"CVxStringW\" value=\"\"/><m_parent3 runtype=\"CVxStringW\" value=\"\"/>" \
  u"<m_parent4 runtype=\"CVxStringW\" value=\"\"/><m_parent5 runtype=\"CVxStringW\" value=\"\"/>" \
  u"<m_parent6 runtype=\"CVxStringW\" value=\"\"/><m_parent7 runtype=\"CVxStringW\" value=\"\"/>" \
  u"<m_parent8 runtype=\"CVxStringW\" value=\"\"/><m_parent9 runtype=\"CVxStringW\" value=\"\"/>" \
  u"</CVxSerializerXMLString></variant>"
static_assert(sizeof(QDR_SERIALIZER_DECLARATION) / sizeof(char16_t) - 1 == 496,
              "the declaration text is 496 units");

// Both statics are writable data (the record holds relocated pointers), so
// that they can share one section; the text comes first, NUL units after it.
__attribute__((section("kes9IDX"), used)) char16_t
    CVxSerializerXMLString::sm_classWcsCVxSerializerXMLString[504] = QDR_SERIALIZER_DECLARATION;
__attribute__((section("kes9IDX"), used)) CVxClassInfo CVxSerializerXMLString::sm_classCVxSerializerXMLString(
    "CVxSerializerXMLString", "IVxSerializer", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, 64, &VX_ConstructorForCVxSerializerXMLString);

static_assert(sizeof(CVxSerializerXMLString) <= 64, "the class record states an object size of 64 bytes");

extern "C" IVxInterface* VX_ConstructorForCVxSerializerXMLString(const char* sourceFile, unsigned line) {
  auto* object = new (sourceFile, line) CVxSerializerXMLString();
  return object ? static_cast<IVxInterface*>(object) : nullptr;
}

CVxSerializerXMLString::CVxSerializerXMLString() : CVxClass(true) {}

CVxSerializerXMLString::~CVxSerializerXMLString() = default;

CVxClass* CVxSerializerXMLString::GetClass() { return this; }

CVxClassInfo* CVxSerializerXMLString::GetCVxClassInfo() const { return &sm_classCVxSerializerXMLString; }

IVxInterface* CVxSerializerXMLString::QueryInterface(const char* interfaceName) {
  if (!interfaceName || std::strcmp(interfaceName, "IVxSerializer") != 0) return nullptr;
  AddRef();
  return static_cast<IVxInterface*>(this);
}

// --- writer ----------------------------------------------------------------------------------------

namespace {

const char* const kSourceFile = "serializerxml\\CVxSerializerXMLString";

bool sameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The double's text: the form's own format when the value's reader gives the
// value back, else the shortest form that always does.
std::string doubleText(double value, const char* format) {
  std::string text;
  VX_FormatAppend(text, format, value);
  const std::u16string wide(text.begin(), text.end());
  if (sameDouble(qdr_internal::readDouble(wide.c_str()), value)) return text;
  text.clear();
  VX_FormatAppend(text, "%.17g", value);
  return text;
}

// One writer for both forms: UTF-16 (std::u16string) or UTF-8 (std::string).
template <class String>
class TreeWriter {
 public:
  explicit TreeWriter(String& out) : m_out(out) {}

  bool write(const CVxVariant& node, int level) {
    if (level > kMaxTreeDepth) {
      DiagAssertW(u"level > kMaxTreeDepth", u"Error: variant tree too deep for its XML text.", kSourceFile,
                  __LINE__);
      return false;
    }
    const auto* list = VariantAccess::listData(node);
    ascii("<");
    name(node.GetName());
    ascii(" runtype=\"");
    ascii(node.GetRunType().GetName().GetString());
    if (!list) {
      ascii("\" value=\"");
      if (!value(node)) return false;
      ascii("\"/>");
      return true;
    }
    ascii("\">");
    for (const CVxVariant* member : VariantAccess::items(list->GetValue()))
      if (!write(*member, level + 1)) return false;
    ascii("</");
    name(node.GetName());
    ascii(">");
    return true;
  }

 private:
  static constexpr bool kUtf8 = std::is_same_v<String, std::string>;

  void ascii(const char* text) {
    for (; *text; ++text) m_out.push_back(static_cast<typename String::value_type>(*text));
  }

  // Names are XML-safe ASCII by construction (CVxVariant::ValidateName).
  void name(const CVxStringW& text) {
    if constexpr (kUtf8)
      qdr_internal::appendUtf8(m_out, text.GetView(), qdr_internal::LoneSurrogate::Replace);
    else
      m_out.append(text.GetView());
  }

  bool value(const CVxVariant& node) {
    const qdr_internal::ValueKind kind =
        VariantAccess::data(node) ? VariantAccess::data(node)->Kind() : qdr_internal::ValueKind::List;
    if (node.IsNull()) return true;
    if (kind == qdr_internal::ValueKind::Double) {
      ascii(doubleText(node.GetDouble(), kUtf8 ? "%.15g" : "%.15f").c_str());
      return true;
    }
    m_text.Empty();
    node.Write(m_text);
    if (kind == qdr_internal::ValueKind::ByteArray) {  // Base64 needs no escaping
      if constexpr (kUtf8)
        qdr_internal::appendUtf8(m_out, m_text.GetView(), qdr_internal::LoneSurrogate::Replace);
      else
        m_out.append(m_text.GetView());
      return true;
    }
    bool ok;
    if constexpr (kUtf8) {
      m_escaped.clear();
      ok = qdr_internal::appendEscapedAttValue(m_escaped, m_text.GetView());
      qdr_internal::appendUtf8(m_out, m_escaped, qdr_internal::LoneSurrogate::EncodeAsIs);
    } else {
      ok = qdr_internal::appendEscapedAttValue(m_out, m_text.GetView());
    }
    if (!ok) {
      CVxStringW message;
      message.Format(u"Error: the value of '%s' holds a unit that XML cannot carry (a lone surrogate, U+FFFE or "
                     u"U+FFFF).",
                     node.GetName().GetString());
      DiagAssertW(u"isXmlChar(unit)", message.GetString(), kSourceFile, __LINE__);
    }
    return ok;
  }

  String& m_out;
  CVxStringW m_text;         // reused value text
  std::u16string m_escaped;  // reused escaped text (UTF-8 form)
};

template <class String>
bool writeTree(String& out, const CVxVariant& node) {
  // One list lock for the whole walk (nested list work re-enters it).
  qdr_internal::ListLockScope lock;
  return TreeWriter<String>(out).write(node, 1);
}

constexpr const char16_t* kDocumentStart16 =
    u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\">";
constexpr const char* kDocumentStart8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">";
constexpr const char* kDocumentEnd = "</variant>";

}  // namespace

int CVxSerializerXMLString::VariantToXML(CVxStringW& text, const CVxVariant& node) {
  std::u16string out;
  if (!writeTree(out, node)) return VX_E_NOTFOUND;
  if (text.IsEmpty())
    text = std::move(out);
  else
    text += CVxStringW(std::move(out));
  return VX_OK;
}

int CVxSerializerXMLString::VariantToXML_UTF8(CVxStringA& text, const CVxVariant& node) {
  std::string out;
  if (!writeTree(out, node)) return VX_E_NOTFOUND;
  if (text.IsEmpty())
    text = std::move(out);
  else
    text += CVxStringA(std::move(out));
  return VX_OK;
}

// --- reader ----------------------------------------------------------------------------------------

namespace {

// The reader keeps the list lock from one element to the next, giving it up
// every so many elements and once the tree is read: the list work inside the
// handlers then only counts it, and other threads still get their turn.
void holdListLock(qdr_internal::SVxXMLParseContext& context) {
  if (context.state != qdr_internal::kParseReading) return;
  if (context.elementsUnderLock++ == qdr_internal::kElementsPerListLock) {
    context.listLock.reset();
    context.elementsUnderLock = 0;
  }
  try {
    if (!context.listLock) context.listLock.emplace();
  } catch (...) {
    // Not held: the list work takes it operation by operation instead.
  }
}

void releaseListLockWhenRead(qdr_internal::SVxXMLParseContext& context) {
  if (context.state != qdr_internal::kParseReading) context.listLock.reset();
}

void XMLCALL onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
  auto& context = *static_cast<qdr_internal::SVxXMLParseContext*>(userData);
  holdListLock(context);
  CVxXMLAPI::StartElement(userData, reinterpret_cast<const char16_t*>(name),
                          reinterpret_cast<const char16_t**>(attributes));
  releaseListLockWhenRead(context);
}

void XMLCALL onEndElement(void* userData, const XML_Char* name) {
  CVxXMLAPI::EndElement(userData, reinterpret_cast<const char16_t*>(name));
  releaseListLockWhenRead(*static_cast<qdr_internal::SVxXMLParseContext*>(userData));
}

// The one reader behind both encodings. The target is moved aside first and
// put back unless the top node's element was read completely, so a failure
// leaves it as it was; its type-change permission is always restored.
int readDocument(CVxVariant& target, const char* bytes, std::size_t size, const char16_t* encoding) {
  if (&target == &CVxVariant::GetNullVariant()) {
    DiagAssertW(u"&target != &CVxVariant::GetNullVariant()", u"Error: can't read XML into the shared null variant.",
                kSourceFile, __LINE__);
    return VX_E_NOTFOUND;
  }
  if (!bytes && size > 0) return VX_E_NOTFOUND;
  // The built-in run types must be known to the lookups of the handlers (one-time, cheap after).
  CVxVariant::RegisterKnownTypes();
  const bool permission = target.IsEnabledTypeChange();
  CVxVariant previous(std::move(target));
  CVxStringW previousName = previous.GetName();

  qdr_internal::SVxXMLParseContext context;
  context.target = &target;
  XML_Parser parser = XML_ParserCreate(reinterpret_cast<const XML_Char*>(encoding));
  bool parsed = false;
  if (parser) {
    context.parser = parser;
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, onStartElement, onEndElement);
    parsed = qdr_internal::parseXmlInPieces(parser, bytes ? bytes : "", size);
    XML_ParserFree(parser);
  }
  context.listLock.reset();  // held from element to element
  for (const qdr_internal::XMLParseEntry& entry : context.stack)
    if (entry.count == qdr_internal::kDetachedNode) delete entry.node;

  const bool badStructure = parsed && context.state < 0;
  const bool complete = parsed && context.state == qdr_internal::kParseDone;
  if (!complete) {
    target.EnableTypeChange(true);
    target = previous;
    target.SetName(previousName);
  }
  target.EnableTypeChange(permission);
  if (context.error) std::rethrow_exception(context.error);
  if (badStructure)
    DiagAssertW(u"true", u"Error: structure of the data inside XML not valid", kSourceFile, __LINE__);
  if (!parser || !parsed || badStructure) return VX_E_NOTFOUND;
  return VX_OK;
}

}  // namespace

// expat takes int lengths: longer texts go in pieces, the last one final.
bool qdr_internal::parseXmlInPieces(XML_Parser parser, const char* bytes, std::size_t size) {
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  do {
    const std::size_t piece = size < kPiece ? size : kPiece;
    const bool last = piece == size;
    if (XML_Parse(parser, bytes, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
      return false;
    bytes += piece;
    size -= piece;
  } while (size > 0);
  return true;
}

int CVxSerializerXMLString::VariantFromXML(CVxVariant& node, const CVxStringW& text) {
  return readDocument(node, reinterpret_cast<const char*>(text.GetString()), text.GetLength() * sizeof(char16_t),
                      u"UTF-16");
}

int CVxSerializerXMLString::VariantFromXML(CVxVariant& node, const char16_t* text, unsigned length) {
  return readDocument(node, reinterpret_cast<const char*>(text), std::size_t{length} * sizeof(char16_t), u"UTF-16");
}

int CVxSerializerXMLString::VariantFromXML_UTF8(CVxVariant& node, const CVxStringA& text) {
  return readDocument(node, text.GetString(), text.GetLength(), u"UTF-8");
}

int CVxSerializerXMLString::VariantFromXML_UTF8(CVxVariant& node, const char* text, unsigned length) {
  return readDocument(node, text, length, u"UTF-8");
}

// --- Load and Save -------------------------------------------------------------------------------

namespace {

const CVxVariant* findOption(const CVxVariant& options, const char16_t* key) {
  return options.Search(key, static_cast<const char16_t*>(nullptr));
}

// The string object a "string"/"stringUTF8" option points to. Only a
// "voidPtr" node can name one: a byte array's bytes are no string object.
template <class StringObject>
StringObject* stringOption(const CVxVariant& option, const char16_t* key) {
  void* pointer = option.GetRunType() == CVxVariantRunType::GetVoidPtr() ? option.GetVoidPtr() : nullptr;
  if (!pointer) {
    CVxStringW message;
    message.Format(u"Error: CVxSerializerXMLString, option '%s' must be a voidPtr to the string object.", key);
    DiagAssertW(u"runtype == voidPtr && pointer != NULL", message.GetString(), kSourceFile, __LINE__);
  }
  return static_cast<StringObject*>(pointer);
}

// The bytes of a raw option: a "voidPtr" (the caller vouches for the length)
// or a byte array at least as long as "rawStringLen" says. Null when unusable.
const char* rawOption(const CVxVariant& options, const CVxVariant& option, std::size_t unitSize,
                      std::size_t* byteCount) {
  const CVxVariant* lengthNode = findOption(options, CVxSerializerXMLString::kOptionRawStringLen);
  if (!lengthNode) return nullptr;
  bool ok = false;
  const unsigned count = lengthNode->GetVx_uint32(&ok);
  if (!ok) return nullptr;
  *byteCount = std::size_t{count} * unitSize;
  if (option.GetRunType() == CVxVariantRunType::GetVoidPtr()) return static_cast<const char*>(option.GetVoidPtr());
  if (option.GetRunType() == CVxVariantRunType::GetCVxByteArray()) {
    const auto* bytes = static_cast<const CVxByteArray*>(option.GetValueVoidPtr());
    if (bytes->GetSize() < *byteCount) return nullptr;
    return *byteCount ? static_cast<const char*>(bytes->GetData()) : "";
  }
  return nullptr;
}

}  // namespace

int CVxSerializerXMLString::Load(CVxVariant& data, const CVxVariant& sourceOptions) {
  std::size_t byteCount = 0;
  if (const CVxVariant* option = findOption(sourceOptions, kOptionString)) {
    const CVxStringW* text = stringOption<const CVxStringW>(*option, kOptionString);
    return text ? VariantFromXML(data, *text) : VX_E_NOTFOUND;
  }
  if (const CVxVariant* option = findOption(sourceOptions, kOptionRawString)) {
    const char* bytes = rawOption(sourceOptions, *option, sizeof(char16_t), &byteCount);
    return bytes ? readDocument(data, bytes, byteCount, u"UTF-16") : VX_E_NOTFOUND;
  }
  if (const CVxVariant* option = findOption(sourceOptions, kOptionStringUTF8)) {
    const CVxStringA* text = stringOption<const CVxStringA>(*option, kOptionStringUTF8);
    return text ? VariantFromXML_UTF8(data, *text) : VX_E_NOTFOUND;
  }
  if (const CVxVariant* option = findOption(sourceOptions, kOptionRawStringUTF8)) {
    const char* bytes = rawOption(sourceOptions, *option, 1, &byteCount);
    return bytes ? readDocument(data, bytes, byteCount, u"UTF-8") : VX_E_NOTFOUND;
  }
  return VX_E_BADARG;
}

int CVxSerializerXMLString::Save(const CVxVariant& targetOptions, const CVxVariant& data) {
  if (const CVxVariant* option = findOption(targetOptions, kOptionString)) {
    CVxStringW* target = stringOption<CVxStringW>(*option, kOptionString);
    if (!target) return VX_E_NOTFOUND;
    std::u16string document(kDocumentStart16);
    if (!writeTree(document, data)) return VX_E_NOTFOUND;
    document.append(kDocumentEnd, kDocumentEnd + std::strlen(kDocumentEnd));
    *target = std::move(document);
    return VX_OK;
  }
  if (const CVxVariant* option = findOption(targetOptions, kOptionStringUTF8)) {
    CVxStringA* target = stringOption<CVxStringA>(*option, kOptionStringUTF8);
    if (!target) return VX_E_NOTFOUND;
    std::string document(kDocumentStart8);
    if (!writeTree(document, data)) return VX_E_NOTFOUND;
    document += kDocumentEnd;
    *target = std::move(document);
    return VX_OK;
  }
  return VX_E_BADARG;
}
