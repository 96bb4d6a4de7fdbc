// XmlTextForm.h - the escaper shared by the node's text form and the parser's
// attribute text. Internal to the library.
#pragma once

#include <string>
#include <string_view>

namespace qdr_internal {

// Where an escaped text goes. Attribute values also escape TAB and LF, which
// an XML reader would otherwise turn into blanks; both escape CR, which a
// reader would otherwise turn into LF.
enum class XmlEscapeContext { Content, Attribute };

// Appends `text` to `out` with ", <, >, & written as entities and the line
// and tab characters of the context as character references.
void appendXmlEscaped(std::u16string& out, std::u16string_view text, XmlEscapeContext context);

// Appends one attribute as the attribute text holds it: a blank, the name,
// =, and the escaped value in double quotes.
void appendXmlAttribute(std::u16string& out, std::u16string_view name, std::u16string_view value);

}  // namespace qdr_internal
