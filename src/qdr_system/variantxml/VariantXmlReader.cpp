// VariantXmlReader.cpp - variant XML documents, UTF-16 or UTF-8, read with
// expat into value trees.
#include "variantxml/internal/VariantXml.h"

#include "qdr_system/variant/CVxVariant.h"
#include "qdr_system/variantxml/CVxXMLAPI.h"
#include "variantxml/XMLParseContext.h"
#include "variantxml/internal/ExpatPieces.h"

#include "w32_system/VxDiag.h"

#include <exception>
#include <string>

namespace {

const char* const kSourceFile = "serializerxml\\CVxSerializerXMLString";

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

}  // namespace

// The one reader behind both encodings. The target is moved aside first and
// put back unless the top node's element was read completely, so a failure
// inside a document leaves it as it was. A document that is no variant
// document (wrong root or version) is refused at its first element and leaves
// the target without a value under its own name. The type-change permission
// is always restored.
int qdr_internal::readVariantXml(CVxVariant& target, const char* bytes, std::size_t size, XmlEncoding encoding) {
  if (qdr_internal::isSharedNull(target)) {
    VX_REPORT_AT(kSourceFile, __LINE__, u"&target != &CVxVariant::GetNullVariant()",
                 u"Error: can't read XML into the shared null variant.");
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
  XML_Parser parser =
      XML_ParserCreate(reinterpret_cast<const XML_Char*>(encoding == XmlEncoding::Utf8 ? u"UTF-8" : u"UTF-16"));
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
  const bool notAVariantDocument =
      context.state == qdr_internal::kParseBadRoot || context.state == qdr_internal::kParseBadVersion;
  if (!complete) {
    target.EnableTypeChange(true);
    if (notAVariantDocument)
      target.MakeNull();
    else
      target = previous;
    target.SetName(previousName);
  }
  target.EnableTypeChange(permission);
  if (context.error) std::rethrow_exception(context.error);
  if (badStructure) VX_REPORT_AT(kSourceFile, __LINE__, u"true", u"Error: structure of the data inside XML not valid");
  if (!parser || !parsed || badStructure) return VX_E_NOTFOUND;
  return VX_OK;
}

bool qdr_internal::parseXmlInPieces(XML_Parser parser, const char* bytes, std::size_t size) {
  // expat takes int lengths: longer texts go in pieces, the last one final.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  do {
    const std::size_t piece = size < kPiece ? size : kPiece;
    const bool last = piece == size;
    if (XML_Parse(parser, bytes, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) return false;
    bytes += piece;
    size -= piece;
  } while (size > 0);
  return true;
}
