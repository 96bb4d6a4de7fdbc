// XmlTextForm.h - the escaper shared by the node's text form and the parser's
// attribute text. Internal to the library.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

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

// Runs `write` on the units of `out` in place and cuts them back to their
// old length when it fails (a non-zero result or an exception), so that an
// append costs what it adds, not what the output already held. CVxStringW is
// one std::u16string and is not const here, so writing through the
// reference it hands out is sound.
template <class Write>
int appendInPlace(CVxStringW& out, Write&& write) {
  auto& units = const_cast<std::u16string&>(out.GetStdString());
  const std::size_t before = units.size();
  int result;
  try {
    result = write(units);
  } catch (...) {
    units.resize(before);
    throw;
  }
  if (result != VX_OK) units.resize(before);
  return result;
}

}  // namespace qdr_internal
