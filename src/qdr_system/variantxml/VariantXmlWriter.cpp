// VariantXmlWriter.cpp - value trees to their variant XML text, UTF-16 or
// UTF-8, with the document framing of both forms.
#include "variantxml/internal/VariantXml.h"

#include "qdr_system/variant/CVxVariant.h"
#include "strings/internal/Utf8.h"
#include "variant/internal/VariantAccess.h"
#include "variantxml/XMLParseContext.h"

#include "w32_system/VxDiag.h"
#include "w32_system/internal/VxText.h"

#include <cstring>
#include <string>

using qdr_internal::VariantAccess;

namespace {

// The source named in reports, as the serializer has always given it.
const char* const kSourceFile = "serializerxml\\CVxSerializerXMLString";

// One writer for both forms: UTF-16 (std::u16string) or UTF-8 (std::string).
template <class String>
class TreeWriter {
 public:
  explicit TreeWriter(String& out) : m_out(out) {}

  // Recurses once per nesting level, with writeTree starting at level 1, so a node at level
  // kMaxTreeDepth is still written and its members are refused. A false from any depth ends the
  // whole walk at once and leaves the elements opened so far without their end tags in the output.
  bool write(const CVxVariant& node, int level) {
    if (level > kMaxTreeDepth) {
      VX_REPORT_AT(kSourceFile, __LINE__, u"level > kMaxTreeDepth", u"Error: variant tree too deep for its XML text.");
      return false;
    }
    // A null list pointer selects the single-value form. A list without members still gets a start
    // and an end tag, not the self-closing form.
    const CVxListVariant* list = VariantAccess::list(node);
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
    for (const CVxVariant* member : VariantAccess::items(*list))
      if (!write(*member, level + 1)) return false;
    ascii("</");
    name(node.GetName());
    ascii(">");
    return true;
  }

 private:
  // Chosen at compile time, because the branches below call functions that accept only one of the
  // two string types.
  static constexpr bool kUtf8 = std::is_same_v<String, std::string>;

  // Widens char by char, which is right only for ASCII: a byte above 0x7F would not become its
  // UTF-16 unit.
  void ascii(const char* text) {
    for (; *text; ++text) m_out.push_back(static_cast<typename String::value_type>(*text));
  }

  // Text that needs no escaping, in the output's form.
  void unescaped(std::u16string_view text) {
    if constexpr (kUtf8)
      qdr_internal::appendUtf8(m_out, text, qdr_internal::LoneSurrogate::Replace);
    else
      m_out.append(text);
  }

  // Names are XML-safe ASCII by construction (CVxVariant::ValidateName).
  void name(const CVxStringW& text) { unescaped(text.GetView()); }

  bool value(const CVxVariant& node) {
    qdr_internal::ValueKind kind = qdr_internal::ValueKind::List;
    VariantAccess::kind(node, kind);
    // A null value is written as an empty value attribute; the run type before it is already out.
    if (node.IsNull()) return true;
    // Doubles bypass Write and the escaping, and the number format differs between the two forms.
    if (kind == qdr_internal::ValueKind::Double) {
      m_number.clear();
      qdr_internal::w32::AppendRoundTripDouble(m_number, node.GetDouble(), kUtf8 ? "%.15g" : "%.15f");
      ascii(m_number.c_str());
      return true;
    }
    m_text.Empty();
    node.Write(m_text);
    if (kind == qdr_internal::ValueKind::ByteArray) {  // Base64 needs no escaping
      unescaped(m_text.GetView());
      return true;
    }
    bool ok;
    if constexpr (kUtf8) {
      // Escaping works on UTF-16 units, so the UTF-8 form escapes into a buffer first and converts
      // afterwards. A unit that XML cannot carry passes through the escaping unchanged and is
      // encoded as it is; the false result then rejects the text.
      m_escaped.clear();
      ok = qdr_internal::appendEscapedAttValue(m_escaped, m_text.GetView());
      qdr_internal::appendUtf8(m_out, m_escaped, qdr_internal::LoneSurrogate::EncodeAsIs);
    } else {
      ok = qdr_internal::appendEscapedAttValue(m_out, m_text.GetView());
    }
    if (!ok) {
      CVxStringW message;
      message.Format(
          u"Error: the value of '%s' holds a unit that XML cannot carry (a lone surrogate, U+FFFE or "
          u"U+FFFF).",
          node.GetName().GetString());
      VX_REPORT_AT(kSourceFile, __LINE__, u"isXmlChar(unit)", message.GetString());
    }
    return ok;
  }

  // Held by reference and only appended to, so text already in the caller's string stays in front.
  String& m_out;
  CVxStringW m_text;         // reused value text
  std::u16string m_escaped;  // reused escaped text (UTF-8 form)
  std::string m_number;      // reused number text
};

template <class String>
bool writeTree(String& out, const CVxVariant& node) {
  // One list lock for the whole walk (nested list work re-enters it).
  qdr_internal::ListLockScope lock;
  return TreeWriter<String>(out).write(node, 1);
}

// The reader accepts only a root named variant with version 1.0, so these texts must change
// together with its checks.
constexpr const char16_t* kDocumentStart16 =
    u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\">";
constexpr const char* kDocumentStart8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">";
constexpr const char* kDocumentEnd = "</variant>";

}  // namespace

bool qdr_internal::appendVariantXml(std::u16string& out, const CVxVariant& node) { return writeTree(out, node); }

bool qdr_internal::appendVariantXml(std::string& out, const CVxVariant& node) { return writeTree(out, node); }

bool qdr_internal::variantXmlDocument(std::u16string& out, const CVxVariant& node) {
  // Assignment drops whatever the string held, unlike appendVariantXml. After a failure it keeps
  // this start and a partial tree.
  out = kDocumentStart16;
  if (!writeTree(out, node)) return false;
  // The end tag is a narrow string, so the iterator range widens it char by char into the UTF-16
  // text.
  out.append(kDocumentEnd, kDocumentEnd + std::strlen(kDocumentEnd));
  return true;
}

bool qdr_internal::variantXmlDocument(std::string& out, const CVxVariant& node) {
  out = kDocumentStart8;
  if (!writeTree(out, node)) return false;
  out += kDocumentEnd;
  return true;
}
