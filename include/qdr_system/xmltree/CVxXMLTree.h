// CVxXMLTree.h - an XML document: the document node of a CVxXMLNode tree,
// parsed from text or bytes (expat), loaded from a file in any declared
// encoding, written as UTF-16 text, saved as UTF-8 or UTF-16LE.
//
// What a caller must know:
// - Parsing appends the parsed nodes behind the top-level nodes the document
//   already has. A refused text gives VX_E_NOTFOUND (-9) and leaves the
//   document as it was; so does a document nesting deeper than kMaxTreeDepth.
//   No external entity or DTD is ever loaded; expat's protection against
//   entity amplification stays on and starts early
//   (kEntityAmplificationThreshold).
// - Loading: a byte-order mark (UTF-8, UTF-16) goes to the parser as it is;
//   otherwise a declared "Windows-1250", "CP852", "US-ASCII" or "UTF-8"
//   (ASCII case ignored) is converted here, each byte invalid in it becoming
//   U+FFFD; another declared name gives VX_E_NOTSUPPORTED (-2). Platform file
//   errors come back unchanged; files of 2^32 - 1 bytes or more give
//   VX_E_OUTOFMEMORY (-3).
// - Saving builds and converts the whole text first, then replaces the file:
//   a temporary file beside it, given the old file's mode, is flushed to disk
//   and renamed into place (a symbolic link is followed and stays a link),
//   so a failure or a crash leaves the old file whole. The saved file is a
//   new file: other hard links to the old one keep the old content, and its
//   owner becomes the caller where the old owner cannot be kept. Where no
//   file can be made beside it (a folder the caller may not write), and for a
//   device or a pipe, the file is written in place, as a plain open for
//   writing would, its old content whole up to that write. A missing file is
//   created; the save never removes a file it did not make. A text that
//   XML 1.0 cannot carry (a character outside it, or markup the text form
//   refuses, CVxXMLNode.h) gives -9 and writes nothing.
// - Nothing is locked; every parse makes and frees its own parser.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/xmltree/CVxXMLNode.h"

#include <cstddef>
#include <deque>

class QDR_API CVxXMLTree : public CVxXMLNode {
 public:
  // Bytes of parsed text (direct and from entities) after which expat refuses
  // a document whose entities amplify its input more than expat's factor
  // (100). expat's default, 8 MiB, lets a document of a few hundred bytes
  // first become hundreds of thousands of nodes; documents without entity
  // references are never amplified and so never refused by it.
  static constexpr unsigned long long kEntityAmplificationThreshold = 64 * 1024;

  // An empty document: trim, PrettyXML and UseXMLHeader on, KeepAttribsOrder off.
  CVxXMLTree();
  // Deep copies of the nodes (CVxXMLNode.h) and the flags.
  CVxXMLTree(const CVxXMLTree& other);
  CVxXMLTree& operator=(const CVxXMLTree& other);
  ~CVxXMLTree() override;

  bool GetPrettyXML() const { return m_prettyXML; }
  void SetPrettyXML(bool on) { m_prettyXML = on; }
  bool GetUseXMLHeader() const { return m_useXMLHeader; }
  void SetUseXMLHeader(bool on) { m_useXMLHeader = on; }
  bool GetKeepAttribsOrder() const { return m_keepAttribsOrder; }
  void SetKeepAttribsOrder(bool on) { m_keepAttribsOrder = on; }

  // Parses the bytes (encoding by byte-order mark or declaration, else
  // UTF-8); `trim` drops white space around character data. 0 or -9.
  virtual int SetValue(char* bytes, std::size_t size, bool trim);
  // Parses the UTF-16 text. 0 or -9.
  virtual int SetValue(const CVxStringW& text, bool trim);
  // Replaces `out` by the document's text form: the UTF-16 declaration when
  // UseXMLHeader is set, then the top-level nodes, PrettyXML giving the line
  // breaks. The third argument is ignored. 0, or -9 (output as it was) for a
  // tree deeper than kMaxTreeDepth or markup the text form refuses
  // (CVxXMLNode.h).
  int GetValue(CVxStringW& out, bool indent, bool ignored) override;

  // Loads and parses a file (see above); `trim` as for SetValue.
  int LoadFromFile(CVxStringW path, bool trim);
  // Writes the document with a byte-order mark, as UTF-8 (with the UTF-8
  // declaration when UseXMLHeader is set) or as UTF-16LE.
  int SaveToFile(CVxStringW path, bool indent, bool utf8);

 protected:
  int GetValueInternal(CVxStringW& out, unsigned int level, bool indent, bool lineBreaks) override;
  // The innermost open element during a parse; the document itself otherwise.
  CVxXMLNode* ActiveElement();
  // Whether the data starts with a byte-order mark the parser is given as it is.
  bool IsUTFCheckByBOM(char* data, unsigned int size);
  // Appends the encoding name of the 8-bit data's XML declaration (the
  // declaration must end on the first line; no blanks around "="). 0, or
  // VX_E_XMLMISSING (-13) when there is none. Reads at most `size` bytes
  // and stops at a NUL.
  int GetEncondingOutOfHeader(CVxStringA& name, char* data, unsigned int size);
  // Replaces the CVxAlloc block `buffer` of `size` bytes by a new block with
  // U+FEFF, the data converted from `encoding` and a NUL unit; `size` becomes
  // the byte count without the NUL. -2 for an encoding it does not know, -9
  // when the conversion fails or the result would reach 2^32 bytes. The
  // old block is freed only on success.
  int ConvertBuffer2UTF16(const char* encoding, char*& buffer, unsigned int& size);
  // Blanks the encoding pseudo-attribute of the NUL-terminated text's XML
  // declaration. -4 for null, -13 when there is none.
  int RemoveEncodingFromBuf(char16_t* text);

  // The expat callbacks (expat's UTF-16 XML_Char is an unsigned short); the
  // user data is the document.
  static void Parser_StartElementHandler(void* userData, const unsigned short* name, const unsigned short** attributes);
  static void Parser_EndElementHandler(void* userData, const unsigned short* name);
  static void Parser_XMLTextHandler(void* userData, const unsigned short* text, int length);
  static void Parser_XMLCommentHandler(void* userData, const unsigned short* text);

 private:
  struct ParseState;
  int parse(const char* bytes, std::size_t size, const char16_t* encoding, bool trim);
  // The text form into `out` (replaced), with or without the UTF-16 declaration.
  int writeTextForm(std::u16string& out, bool header, bool indent, bool lineBreaks) const;

  std::deque<CVxXMLNode*> m_openElements;
  bool m_trim = true;
  bool m_prettyXML = true;
  bool m_useXMLHeader = true;
  bool m_keepAttribsOrder = false;
  ParseState* m_parse = nullptr;  // only during a parse
};
