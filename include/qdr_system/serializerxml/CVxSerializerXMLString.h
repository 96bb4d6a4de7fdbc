// CVxSerializerXMLString.h - the XML serializer object: value trees to their
// variant XML text (UTF-16 or UTF-8) and back.
//
// A document is, with nothing between its pieces: (UTF-16 only) the
// byte-order mark U+FEFF, the XML declaration naming "UTF-16" or "UTF-8",
// "<variant version=\"1.0\">", the top node's element and "</variant>". A node
// without a value or with a scalar value is one empty-element tag
// <name runtype="..." value="..."/>; a list (plain or struct) is a start tag
// with the run type, its members' elements and an end tag.
//
// What a caller must know:
// - The object is stateless: one instance may serve several threads at once,
//   each call on its own data. It is a registry object (see CVxClass.h): make
//   it with VX_ConstructorForCVxSerializerXMLString or the class registry and
//   release it with CVxRTTI::Release; plain construction (on the stack, as a
//   member) works too.
// - Writing fails with VX_E_NOTFOUND (reported) for a value that XML
//   cannot carry (a lone surrogate, U+FFFE, U+FFFF) and for a tree deeper
//   than kMaxTreeDepth; the output string is then left as it was.
// - Reading gives VX_OK or VX_E_NOTFOUND for text that expat rejects,
//   that is not a variant document (reported) or that nests deeper than
//   kMaxTreeDepth. A document whose root element is not "variant" (any
//   letter case) or has no version "1.0" leaves the target a node without a
//   value that keeps its name; on every other failure the target node is left
//   as it was. Its type-change permission is always as it was before the call.
// - Doubles are written with "%.15f" (UTF-16) or "%.15g" (UTF-8) when that
//   text reads back to the same value, otherwise with "%.17g"; numbers use
//   the "C" locale.
// - String values are escaped as attribute values (CVxXMLAPI.h); a text that
//   holds a well-formed character reference ("&#65;", "&#x41;") is written
//   unchanged and reads back as the character it names.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/rtti/CVxClass.h"
#include "qdr_system/rtti/CVxClassInfo.h"
#include "qdr_system/rtti/IVxSerializer.h"
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringW.h"

class CVxVariant;

class QDR_API CVxSerializerXMLString : public IVxSerializer, public virtual CVxClass {
 public:
  // Option keys of Load and Save, looked up anywhere in the option tree
  // (breadth-first, the option node itself included); the first key found in
  // the order below wins.
  // Load/Save: a "voidPtr" node pointing to a CVxStringW (text to read, or the
  // string replaced by the UTF-16 document).
  static constexpr const char16_t* kOptionString = u"string";
  // Load: a "voidPtr" node pointing to UTF-16 units, or a "CVxByteArray"
  // holding them; needs kOptionRawStringLen.
  static constexpr const char16_t* kOptionRawString = u"rawString";
  // Load/Save: a "voidPtr" node pointing to a CVxStringA (UTF-8).
  static constexpr const char16_t* kOptionStringUTF8 = u"stringUTF8";
  // Load: a "voidPtr" node pointing to UTF-8 bytes, or a "CVxByteArray"
  // holding them; needs kOptionRawStringLen.
  static constexpr const char16_t* kOptionRawStringUTF8 = u"rawStringUTF8";
  // Load: the count of the raw text (UTF-16 units, or bytes for UTF-8).
  static constexpr const char16_t* kOptionRawStringLen = u"rawStringLen";

  CVxSerializerXMLString();
  ~CVxSerializerXMLString() override;

  CVxClass* GetClass() override;
  CVxClassInfo* GetCVxClassInfo() const override;
  // "IVxSerializer" (exact bytes) adds one reference and returns the
  // IVxInterface view (dynamic_cast it to IVxSerializer); anything else null.
  IVxInterface* QueryInterface(const char* interfaceName) override;

  // VX_OK; VX_E_BADARG (data untouched) when no key is found;
  // VX_E_NOTFOUND when the key's node holds no usable pointer (a
  // "string"/"stringUTF8" key must be a non-null "voidPtr" node), a raw key
  // has no usable "rawStringLen" or a byte array shorter than it, or the text
  // is not a variant document.
  int Load(CVxVariant& data, const CVxVariant& sourceOptions) override;
  // "string" wins over "stringUTF8". VX_OK; VX_E_BADARG when neither is
  // found; VX_E_NOTFOUND for an unusable key node or a tree that cannot
  // be written (the string is then unchanged).
  int Save(const CVxVariant& targetOptions, const CVxVariant& data) override;

  // Append the node's element (no document framing) to the text; VX_OK, or
  // VX_E_NOTFOUND (reported, text unchanged) when the tree cannot be written.
  int VariantToXML(CVxStringW& text, const CVxVariant& node);
  int VariantToXML_UTF8(CVxStringA& text, const CVxVariant& node);
  // Read a UTF-16 document (the whole string, or `length` units) into the node.
  int VariantFromXML(CVxVariant& node, const CVxStringW& text);
  int VariantFromXML(CVxVariant& node, const char16_t* text, unsigned length);
  // Read a UTF-8 document (the whole string, or `length` bytes) into the node.
  int VariantFromXML_UTF8(CVxVariant& node, const CVxStringA& text);
  int VariantFromXML_UTF8(CVxVariant& node, const char* text, unsigned length);

  // The class record: "CVxSerializerXMLString", 64 bytes, the creator below,
  // parent interface "IVxSerializer". Lies in the module section "kes9IDX".
  static CVxClassInfo sm_classCVxSerializerXMLString;
  // The declaration document that tells the class registry about this class
  // (496 units of text, then NUL units), in section "kes9IDX" beside the
  // record; the compiler decides which of the two comes first.
  static char16_t sm_classWcsCVxSerializerXMLString[504];
};

// The creator that the class registry resolves as "VX_ConstructorFor" + class
// name: a new object with one reference, its IVxInterface view; null when the
// allocation fails. Release it with CVxRTTI::Release.
extern "C" QDR_API IVxInterface* VX_ConstructorForCVxSerializerXMLString(const char* sourceFile, unsigned line);
