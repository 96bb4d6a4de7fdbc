// CVxXMLAPI.cpp - attribute escaping of the variant XML text and the expat
// element handlers that build a value tree.
#include "qdr_system/variantxml/CVxXMLAPI.h"

#include "variant/internal/VariantAccess.h"
#include "variantxml/XMLParseContext.h"

#include "w32_system/VxStrings.h"
#include "w32_system/internal/VxText.h"

#include <charconv>
#include <new>

using qdr_internal::SVxXMLParseContext;
using qdr_internal::XMLParseEntry;

namespace {

constexpr char16_t kPrivateUseHigh = 0xDB80;  // high surrogate of U+F0000..U+F03FF
constexpr char16_t kPrivateUseLowBase = 0xDC00;

using qdr_internal::w32::isHighSurrogate;
using qdr_internal::w32::isLowSurrogate;

// The characters XML 1.0 allows in a document.
bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

int digitValue(char16_t unit, bool hex) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (hex && unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (hex && unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// True when value[pos] is the "&" of a well-formed character reference
// ("&#" digits ";" or "&#x" hex digits ";") that names a character XML allows.
bool isCharacterReference(std::u16string_view value, std::size_t pos) {
  std::size_t i = pos + 1;
  if (i >= value.size() || value[i] != u'#') return false;
  ++i;
  const bool hex = i < value.size() && value[i] == u'x';
  if (hex) ++i;
  const std::size_t firstDigit = i;
  char32_t code = 0;
  for (int digit; i < value.size() && (digit = digitValue(value[i], hex)) >= 0; ++i) {
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    if (code > 0x10FFFF) return false;  // no character; also keeps the sum from overflowing
  }
  return i > firstDigit && i < value.size() && value[i] == u';' && isXmlChar(code);
}

// False for a lone surrogate or U+FFFE/U+FFFF: units XML does not allow.
bool carriesOnlyXmlChars(const char16_t* text) {
  for (const char16_t* p = text; *p; ++p) {
    if (isHighSurrogate(*p) && isLowSurrogate(p[1])) {
      ++p;
      continue;
    }
    if (isHighSurrogate(*p) || isLowSurrogate(*p) || *p == 0xFFFE || *p == 0xFFFF) return false;
  }
  return true;
}

void appendText(std::u16string& out, const char16_t* text) { out.append(text); }

// Every escape starts with "&#" and every mapped control unit with U+DB80: a
// text holding neither is its own unescaped form.
bool needsUnescaping(std::u16string_view text) {
  return text.find(kPrivateUseHigh) != std::u16string_view::npos || text.find(u"&#") != std::u16string_view::npos;
}

}  // namespace

namespace {
// The second step of the unescaping, in its fixed order.
void replaceEscapes(CVxStringW& value) {
  value.Replace(u"&#x003C;", u"<");
  value.Replace(u"&#x0022;", u"\"");
  value.Replace(u"&#x000d;", u"\r");
  value.Replace(u"&#x000a;", u"\n");
  value.Replace(u"&#x0026;", u"&");
}
}  // namespace

bool qdr_internal::appendEscapedAttValue(std::u16string& out, std::u16string_view value) {
  bool ok = true;
  out.reserve(out.size() + value.size());
  const std::size_t size = value.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = value[i];
    switch (unit) {
      case u'<': appendText(out, u"&#x003C;"); continue;
      case u'"': appendText(out, u"&#x0022;"); continue;
      case u'\r': appendText(out, u"&#x000d;"); continue;
      case u'\n': appendText(out, u"&#x000a;"); continue;
      // A raw TAB would come back as a blank (attribute-value normalisation).
      case u'\t': appendText(out, u"&#x0009;"); continue;
      case u'&':
        if (isCharacterReference(value, i))
          out.push_back(u'&');
        else
          appendText(out, u"&#x0026;");
        continue;
      default: break;
    }
    if (unit < 0x20) {
      out.push_back(kPrivateUseHigh);
      out.push_back(static_cast<char16_t>(kPrivateUseLowBase + unit));
    } else if (isHighSurrogate(unit) && i + 1 < size && isLowSurrogate(value[i + 1])) {
      out.push_back(unit);
      out.push_back(value[++i]);
    } else {
      if (isHighSurrogate(unit) || isLowSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF) ok = false;
      out.push_back(unit);
    }
  }
  return ok;
}

void CVxXMLAPI::ValidateXML_AttValue(CVxStringW& value) {
  std::u16string escaped;
  qdr_internal::appendEscapedAttValue(escaped, value.GetView());
  value = std::move(escaped);
}

void CVxXMLAPI::RevalidateXML_AttValue(CVxStringW& value) {
  std::u16string_view in = value.GetView();
  if (!needsUnescaping(in)) return;
  if (in.find(kPrivateUseHigh) == std::u16string_view::npos) {
    replaceEscapes(value);
    return;
  }
  std::u16string out;
  out.reserve(in.size());
  bool hasAmpersand = false;
  bool changed = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t unit = in[i];
    if (unit == kPrivateUseHigh && i + 1 < in.size() && isLowSurrogate(in[i + 1]) && in[i + 1] != 0xDC09 &&
        in[i + 1] != 0xDC0A && in[i + 1] != 0xDC0D) {
      out.push_back(static_cast<char16_t>(in[++i] & 0xFF));
      changed = true;
      continue;
    }
    if (unit == u'&') hasAmpersand = true;
    out.push_back(unit);
  }
  if (changed) value = std::move(out);
  if (hasAmpersand) replaceEscapes(value);
}

// --- the element handlers ------------------------------------------------------------------------

namespace {

// Attribute and element names compared without regard to case: ASCII names
// directly, anything else through the platform's comparison.
bool sameNameNoCase(const char16_t* name, const char16_t* lowerAscii) {
  const char16_t* p = name;
  for (const char16_t* q = lowerAscii; *q; ++p, ++q) {
    if (*p >= 0x80) return VX_wcsicmp(name, lowerAscii) == 0;
    const char16_t lower = (*p >= u'A' && *p <= u'Z') ? static_cast<char16_t>(*p + 32) : *p;
    if (lower != *q) return false;
  }
  if (*p >= 0x80) return VX_wcsicmp(name, lowerAscii) == 0;
  return *p == 0;
}

// The run-type text as narrow text. Run-type names are ASCII: a text with any
// other unit names no registered run type (it reads as a plain list).
bool narrowRunType(const char16_t* text, std::string& out) {
  out.clear();
  for (; *text; ++text) {
    if (*text >= 0x80) return false;
    out.push_back(static_cast<char>(*text));
  }
  return true;
}

// Gives a node without a value (type change enabled) the default value that
// an element of the run-type text stands for: no run type or an empty one, a
// text; "unknown", no value; a registered run type, its default (the built-in
// kinds are made directly); any other text, an empty plain list.
void giveDefaultValue(CVxVariant& node, bool hasRunType, bool ascii, const std::string& t) {
  if (!hasRunType || (ascii && (t.empty() || t == "CVxStringW"))) {
    node = CVxStringW();
    return;
  }
  if (ascii) {
    if (t == "unknown") return;
    if (t == "vx_int32")
      node = 0;
    else if (t == "double")
      node = 0.0;
    else if (t == "CVxListVariant")
      node = CVxListVariant();
    else if (t == "bool")
      node = false;
    else if (t == "vx_uint32")
      node = 0u;
    else if (t == "vx_int64")
      node = std::int64_t{0};
    else if (t == "vx_uint64")
      node = std::uint64_t{0};
    else if (t == "voidPtr")
      node = static_cast<void*>(nullptr);
    else if (t == "CVxByteArray")
      node = CVxByteArray();
    else {
      const CVxVariantRunType runType(t.c_str());
      if (CVxVariant::GetRunTypeIndex(runType, false) == 0xFFFFFFFFu)
        node = CVxListVariant();
      else
        node = CVxVariant::GetRunTypeSample(runType);
    }
    return;
  }
  node = CVxListVariant();
}

// Makes `node` (without a value) the fresh node of an element: its default
// value and the element's name; type change ends up as `typeChange`.
void makeElementNode(CVxVariant& node, bool hasRunType, bool ascii, const std::string& runTypeText,
                     const char16_t* name, bool typeChange) {
  {
    qdr_internal::TypeChangeScope scope(node);
    giveDefaultValue(node, hasRunType, ascii, runTypeText);
    node.SetName(CVxStringW(name));
  }
  node.EnableTypeChange(typeChange);
}

// The fresh node of an element kind (name and run-type attribute) from the
// context's cache, made on first sight. Appending or copying it gives the
// same node as making one in place.
const CVxVariant& elementPrototype(SVxXMLParseContext& context, const char16_t* name,
                                   const char16_t* runTypeAttribute) {
  // Names and attribute values hold no NUL: it separates the key's parts.
  std::u16string& key = context.prototypeKey;
  key.assign(name);
  key.push_back(u'\0');
  if (runTypeAttribute) {
    key.push_back(u'r');
    key.append(runTypeAttribute);
  }
  const auto found = context.prototypes.find(std::u16string_view(key));
  if (found != context.prototypes.end()) return found->second;

  CVxVariant* fresh = &context.uncachedPrototype;
  if (context.prototypes.size() < qdr_internal::kMaxPrototypes) {
    fresh = &context.prototypes.try_emplace(key).first->second;
  } else {
    fresh->EnableTypeChange(true);
    fresh->MakeNull();
  }
  const bool ascii = runTypeAttribute && narrowRunType(runTypeAttribute, context.runTypeText);
  makeElementNode(*fresh, runTypeAttribute != nullptr, ascii, context.runTypeText, name, false);
  return *fresh;
}

// atof in the "C" locale: the plain decimal forms (all the writer produces)
// straight from the 16-bit text, correctly rounded as strtod is; any other
// text, or one out of range, goes to the shared reader.
double readDoubleText(const char16_t* text) {
  char narrow[64];
  std::size_t length = 0;
  for (; text[length]; ++length) {
    const char16_t unit = text[length];
    const bool plain =
        (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'-' || unit == u'+' || unit == u'e' || unit == u'E';
    if (!plain || length == sizeof narrow) return qdr_internal::readDouble(text);
    narrow[length] = static_cast<char>(unit);
  }
  // from_chars takes no leading '+' (nor blanks, hex or names: excluded above).
  if (length == 0 || narrow[0] == '+') return qdr_internal::readDouble(text);
  double value = 0.0;
  const auto [end, error] = std::from_chars(narrow, narrow + length, value);
  if (error != std::errc() || end != narrow + length) return qdr_internal::readDouble(text);
  return value;
}

// The node's value read from the attribute text (a node without a value, or a
// list, ignores it).
void readValue(SVxXMLParseContext& context, CVxVariant& node, const char16_t* text) {
  using qdr_internal::VariantAccess;
  qdr_internal::ValueKind kind;
  if (!VariantAccess::kind(node, kind)) return;
  switch (kind) {
    case qdr_internal::ValueKind::StringW:
      if (needsUnescaping(text)) {
        context.valueText = text;
        CVxXMLAPI::RevalidateXML_AttValue(context.valueText);
        VariantAccess::readValue(node, context.valueText);
      } else {
        VariantAccess::readValue(node, text);
      }
      return;
    case qdr_internal::ValueKind::Double: VariantAccess::setDouble(node, readDoubleText(text)); return;
    default: VariantAccess::readValue(node, text); return;
  }
}

void startRoot(SVxXMLParseContext& context, const char16_t* name, const char16_t** attributes) {
  if (!sameNameNoCase(name, u"variant")) {
    context.state = qdr_internal::kParseBadRoot;
    return;
  }
  bool versionOk = false;
  for (const char16_t** attribute = attributes; attribute && attribute[0]; attribute += 2) {
    if (sameNameNoCase(attribute[0], u"version") && std::u16string_view(attribute[1]) == u"1.0") versionOk = true;
  }
  if (!versionOk) {
    context.state = qdr_internal::kParseBadVersion;
    return;
  }
  context.depth = 0;
}

void startNode(SVxXMLParseContext& context, const char16_t* name, const char16_t** attributes) {
  if (context.depth >= kMaxTreeDepth) {
    context.state = qdr_internal::kParseTooDeep;
    XML_StopParser(context.parser, XML_FALSE);
    return;
  }
  const char16_t* runTypeAttribute = nullptr;
  const char16_t* valueText = nullptr;
  for (const char16_t** attribute = attributes; attribute && attribute[0]; attribute += 2) {
    if (!carriesOnlyXmlChars(attribute[1])) {
      // Not well-formed XML, though expat let it pass: refuse the document, as
      // no tree holding such a text could be written again.
      context.state = qdr_internal::kParseMalformed;
      XML_StopParser(context.parser, XML_FALSE);
      return;
    }
    if (sameNameNoCase(attribute[0], u"runtype"))
      runTypeAttribute = attribute[1];
    else if (sameNameNoCase(attribute[0], u"value"))
      valueText = attribute[1];
  }
  CVxVariant* node = nullptr;
  bool detached = false;
  if (context.depth == 0) {
    node = context.target;
    context.savedTypeChange = node->EnableTypeChange(true);
    node->MakeNull();
    const bool ascii = runTypeAttribute && narrowRunType(runTypeAttribute, context.runTypeText);
    makeElementNode(*node, runTypeAttribute != nullptr, ascii, context.runTypeText, name, true);
  } else {
    const XMLParseEntry& parentEntry = context.stack.back();
    CVxVariant* parent = parentEntry.node;
    if (parent->GetRunType() == CVxVariantRunType::GetCVxListVariant()) {
      if (parentEntry.count != 0) node = parent->SearchFixedOneLevel(name);
      if (!node) node = &parent->Append(elementPrototype(context, name, runTypeAttribute));
    } else {
      // A struct keeps its own members; anything it lacks, and anything inside
      // a scalar, is read into a node outside the tree and dropped.
      node = parent->SearchFixedOneLevel(name);
      if (!node) {
        node = new CVxVariant(elementPrototype(context, name, runTypeAttribute));
        detached = true;
      }
    }
  }

  if (valueText) readValue(context, *node, valueText);
  context.stack.push_back({node, detached ? qdr_internal::kDetachedNode : node->GetCount()});
  ++context.depth;
}

// Handlers run inside expat's C code: nothing may unwind through it.
void stopWithException(SVxXMLParseContext& context) {
  context.error = std::current_exception();
  context.state = qdr_internal::kParseException;
  if (context.parser) XML_StopParser(context.parser, XML_FALSE);
}

}  // namespace

void CVxXMLAPI::StartElement(void* userData, const char16_t* name, const char16_t** attributes) {
  auto* context = static_cast<SVxXMLParseContext*>(userData);
  if (!context || context->state != qdr_internal::kParseReading || !name) return;
  try {
    if (context->depth < 0)
      startRoot(*context, name, attributes);
    else
      startNode(*context, name, attributes);
  } catch (...) {
    stopWithException(*context);
  }
}

void CVxXMLAPI::EndElement(void* userData, const char16_t*) {
  auto* context = static_cast<SVxXMLParseContext*>(userData);
  if (!context || context->state != qdr_internal::kParseReading) return;
  --context->depth;
  if (context->depth >= 1) {
    const XMLParseEntry entry = context->stack.back();
    context->stack.pop_back();
    if (entry.count == qdr_internal::kDetachedNode) delete entry.node;
  } else if (context->depth == 0 && !context->stack.empty()) {
    context->target->EnableTypeChange(context->savedTypeChange);
    context->state = qdr_internal::kParseDone;
  }
}
