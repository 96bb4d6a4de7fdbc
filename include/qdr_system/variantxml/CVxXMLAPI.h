// CVxXMLAPI.h - attribute escaping of the variant XML text and the expat
// element handlers of its reader.
//
// Escaping (ValidateXML_AttValue, in place, one pass): "<" -> "&#x003C;", the
// quotation mark -> "&#x0022;", CR -> "&#x000d;", LF -> "&#x000a;", TAB ->
// "&#x0009;"; an "&" stays only when a well-formed character reference of a
// character XML allows follows ("&#" decimal digits ";" or "&#x" hex digits
// ";"), every other "&" -> "&#x0026;"; any other unit below 32 becomes the
// surrogate pair of the private-use code point U+F0000 + unit. Replacements
// are not scanned again.
//
// Unescaping (RevalidateXML_AttValue, in place) runs on text whose character
// references the XML parser has already resolved: a U+DB80 followed by a unit
// in U+DC00..U+DFFF other than U+DC09, U+DC0A, U+DC0D becomes the low 8 bits
// of that unit; then, only when the text holds an "&", the five escapes above
// ("&#x003C;", "&#x0022;", "&#x000d;", "&#x000a;", "&#x0026;", in this order)
// are replaced by their characters.
//
// The handlers take the parse context that CVxSerializerXMLString's readers
// hand to expat as user data; with any other user data they must not be
// called (a null one is ignored). No state, no locks.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

class QDR_API CVxXMLAPI {
 public:
  static void ValidateXML_AttValue(CVxStringW& value);
  static void RevalidateXML_AttValue(CVxStringW& value);

  // The element handlers: user data (the parse context), the element name, the
  // attribute name/value pairs ending with a null.
  static void StartElement(void* userData, const char16_t* name, const char16_t** attributes);
  static void EndElement(void* userData, const char16_t* name);
};
