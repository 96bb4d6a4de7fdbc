// VariantXml.h - the variant XML codec as the library's other areas call it:
// a value tree to its element text (UTF-16 or UTF-8), whole documents, and
// the one reader behind both encodings. The rules of the text are those of
// CVxSerializerXMLString.h. Internal to the library.
#pragma once

#include <cstddef>
#include <string>

class CVxVariant;

namespace qdr_internal {

// Appends the node's element (no document framing). False, reported, when
// the tree cannot be written; `out` then holds a partial text.
bool appendVariantXml(std::u16string& out, const CVxVariant& node);
bool appendVariantXml(std::string& out, const CVxVariant& node);

// The whole document of the node: the UTF-16 form with its byte-order mark.
// False, reported, when the tree cannot be written.
bool variantXmlDocument(std::u16string& out, const CVxVariant& node);
bool variantXmlDocument(std::string& out, const CVxVariant& node);

enum class XmlEncoding { Utf16, Utf8 };

// Reads one document (`size` bytes; UTF-16 in the host's byte order) into
// the target. VX_OK, or VX_E_NOTFOUND for text that expat rejects, that is no
// variant document (reported) or that nests deeper than kMaxTreeDepth; the
// target is then left as it was. Its type-change permission is always kept.
int readVariantXml(CVxVariant& target, const char* bytes, std::size_t size, XmlEncoding encoding);

}  // namespace qdr_internal
