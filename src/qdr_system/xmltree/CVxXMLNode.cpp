// CVxXMLNode.cpp - the node tree: links and ownership, attributes, navigation,
// Text() and the text form. The XPath subset is in CVxXMLNodeXPath.cpp.
#include "qdr_system/xmltree/CVxXMLNode.h"

#include "xmltree/XmlTextForm.h"

#include "w32_system/VxDiag.h"
#include "w32_system/internal/VxText.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kSourceFile[] = "CVxXMLNode.cpp";

// Lines deeper than kMaxIndentLevel get that level's indentation, so that the
// text grows with the document, not with its depth times its size.
void appendIndentation(std::u16string& out, unsigned int level, bool indent, bool lineBreaks) {
  if (indent && lineBreaks && level >= 1)
    out.append(std::size_t{3} * std::min(level, CVxXMLNode::kMaxIndentLevel), u' ');
}

// --- markup the text form refuses to write ---

// The ASCII part of the Name rules: every delimiter of the markup is ASCII.
bool isAsciiNameStart(char16_t c) {
  return c == u':' || c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiNameChar(char16_t c) { return isAsciiNameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'); }

// A name written as it stands can add no markup: ASCII units follow the Name
// rules, and any character beyond ASCII (a whole surrogate pair) is taken, so
// that every name the reader accepts (expat's name tables are older than XML
// 1.0's fifth edition and differ from it beyond ASCII) is written again.
bool isXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (qdr_internal::w32::isHighSurrogate(c) && i + 1 < name.size() &&
        qdr_internal::w32::isLowSurrogate(name[i + 1])) {
      ++i;
      continue;
    }
    if (qdr_internal::w32::isSurrogate(c)) return false;
    if (c < 0x80 && !(i == 0 ? isAsciiNameStart(c) : isAsciiNameChar(c))) return false;
  }
  return true;
}

// Why the node cannot be written as it stands, or null: a comment must not
// hold "--" nor end in "-", an instruction must start with its target (an XML
// name) and not hold "?>", element and attribute names must be XML names
// (the attribute text is written verbatim).
const char16_t* unwritableMarkup(CVxXMLNodeType type, const CVxStringW& name,
                                 const CVxXMLNode::AttributeMap& attributes, bool attributesWritten) {
  const std::u16string_view text = name.GetView();
  switch (type) {
    case CVxXMLNodeElement:
      if (!isXmlName(text)) return u"the element name is not an XML name";
      if (attributesWritten)
        for (const auto& attribute : attributes)
          if (!isXmlName(attribute.first.GetView())) return u"an attribute name is not an XML name";
      return nullptr;
    case CVxXMLNodeComment:
      if (text.find(u"--") != std::u16string_view::npos || (!text.empty() && text.back() == u'-'))
        return u"the comment holds \"--\" or ends in \"-\"";
      return nullptr;
    case CVxXMLNodeProcessingInstruction:
      if (text.find(u"?>") != std::u16string_view::npos) return u"the processing instruction holds \"?>\"";
      if (!isXmlName(text.substr(0, text.find_first_of(u" \t\r\n"))))
        return u"the processing instruction does not start with an XML name";
      return nullptr;
    default: return nullptr;
  }
}

void traceUnwritable(const char16_t* why, const CVxStringW& name) {
  VX_TRACE_AT(kSourceFile, __LINE__, u"ERROR: CVxXMLNode::GetValue - %s, nothing written: \"%s\"", why,
              name.GetString());
}

}  // namespace

namespace qdr_internal {

void appendXmlEscaped(std::u16string& out, std::u16string_view text, XmlEscapeContext context) {
  const bool attribute = context == XmlEscapeContext::Attribute;
  std::size_t start = 0;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    if (unit > u'>') continue;
    const char16_t* replacement = nullptr;
    switch (unit) {
      case u'"': replacement = u"&quot;"; break;
      case u'<': replacement = u"&lt;"; break;
      case u'>': replacement = u"&gt;"; break;
      case u'&': replacement = u"&amp;"; break;
      case u'\r': replacement = u"&#13;"; break;
      case u'\t': replacement = attribute ? u"&#9;" : nullptr; break;
      case u'\n': replacement = attribute ? u"&#10;" : nullptr; break;
      default: break;
    }
    if (!replacement) continue;
    out.append(text.substr(start, i - start));
    out.append(replacement);
    start = i + 1;
  }
  out.append(text.substr(start));
}

void appendXmlAttribute(std::u16string& out, std::u16string_view name, std::u16string_view value) {
  out.push_back(u' ');
  out.append(name);
  out.append(u"=\"");
  appendXmlEscaped(out, value, XmlEscapeContext::Attribute);
  out.push_back(u'"');
}

}  // namespace qdr_internal

// --- construction, copies, destruction -----------------------------------------------------------

CVxXMLNode::CVxXMLNode() = default;

CVxXMLNode::CVxXMLNode(CVxXMLNodeType type, const char16_t* nameOrText) : m_name(nameOrText), m_type(type) {}

CVxXMLNode::CVxXMLNode(const CVxXMLNode& other)
    : m_attributes(other.m_attributes), m_attribsText(other.m_attribsText), m_name(other.m_name), m_type(other.m_type) {
  CVxXMLNode* first = nullptr;
  CVxXMLNode* last = nullptr;
  copyChildren(other, first, last);
  adoptChain(first, last);
}

CVxXMLNode& CVxXMLNode::operator=(const CVxXMLNode& other) {
  if (this == &other) return *this;
  // Everything is copied before anything is destroyed: the other may lie
  // inside this node's subtree.
  CVxXMLNode* first = nullptr;
  CVxXMLNode* last = nullptr;
  copyChildren(other, first, last);
  try {
    AttributeMap attributes(other.m_attributes);
    CVxStringW attribsText(other.m_attribsText);
    CVxStringW name(other.m_name);
    const CVxXMLNodeType type = other.m_type;
    destroyChildren();
    m_attributes = std::move(attributes);
    m_attribsText = std::move(attribsText);
    m_name = std::move(name);
    m_type = type;
  } catch (...) {
    deleteChain(first);
    throw;
  }
  adoptChain(first, last);
  return *this;
}

CVxXMLNode::~CVxXMLNode() {
  unlinkFromParent();
  destroyChildren();
}

void CVxXMLNode::Remove() { delete this; }

void CVxXMLNode::Init() {
  unlinkFromParent();
  for (CVxXMLNode* child = m_firstChild; child; child = child->m_nextSibling) child->m_parent = nullptr;
  m_firstChild = nullptr;
  m_lastChild = nullptr;
}

// O(1) through the previous-sibling link. A node handed over by its parent's
// Init (parent link null) still leaves the chain of its former siblings whole.
void CVxXMLNode::unlinkFromParent() {
  CVxXMLNode* parent = m_parent;
  m_parent = nullptr;
  CVxXMLNode* before = m_prevSibling;
  if (parent && parent->m_firstChild == this) {
    parent->m_firstChild = m_nextSibling;
    before = nullptr;
  } else if (before && before->m_nextSibling == this) {
    before->m_nextSibling = m_nextSibling;
  } else {
    before = nullptr;
    parent = nullptr;  // a list that no longer holds this node is left alone
  }
  if (m_nextSibling && m_nextSibling->m_prevSibling == this) m_nextSibling->m_prevSibling = before;
  if (parent && parent->m_lastChild == this) parent->m_lastChild = before;
  m_nextSibling = nullptr;
  m_prevSibling = nullptr;
}

// Without recursion: each node's children are spliced in front of the
// pending chain before the node, by then childless, is deleted.
void CVxXMLNode::destroyChildren() {
  CVxXMLNode* pending = m_firstChild;
  m_firstChild = nullptr;
  m_lastChild = nullptr;
  while (pending) {
    CVxXMLNode* node = pending;
    pending = node->m_nextSibling;
    node->m_parent = nullptr;
    node->m_nextSibling = nullptr;
    node->m_prevSibling = nullptr;
    if (node->m_firstChild) {
      node->m_lastChild->m_nextSibling = pending;
      pending = node->m_firstChild;
      node->m_firstChild = nullptr;
      node->m_lastChild = nullptr;
    }
    delete node;
  }
}

void CVxXMLNode::deleteChain(CVxXMLNode* first) {
  while (first) {
    CVxXMLNode* next = first->m_nextSibling;
    first->m_nextSibling = nullptr;
    first->m_prevSibling = nullptr;
    first->m_parent = nullptr;
    if (next) next->m_prevSibling = nullptr;
    delete first;
    first = next;
  }
}

void CVxXMLNode::removeChildrenAfter(CVxXMLNode* keep) {
  CVxXMLNode* chain = keep ? keep->m_nextSibling : m_firstChild;
  if (chain) chain->m_prevSibling = nullptr;
  if (keep) {
    keep->m_nextSibling = nullptr;
    m_lastChild = keep;
  } else {
    m_firstChild = m_lastChild = nullptr;
  }
  for (CVxXMLNode* node = chain; node; node = node->m_nextSibling) node->m_parent = nullptr;
  deleteChain(chain);
}

CVxXMLNode* CVxXMLNode::shallowCopy(const CVxXMLNode& node) {
  auto* copy = new CVxXMLNode(node.m_type, nullptr);
  try {
    copy->m_name = node.m_name;
    copy->m_attributes = node.m_attributes;
    copy->m_attribsText = node.m_attribsText;
  } catch (...) {
    delete copy;
    throw;
  }
  return copy;
}

void CVxXMLNode::copyChildren(const CVxXMLNode& source, CVxXMLNode*& first, CVxXMLNode*& last) {
  first = nullptr;
  last = nullptr;
  try {
    // An explicit stack of (source, copy) pairs whose children are still to
    // be copied, so that depth costs no native stack.
    std::vector<std::pair<const CVxXMLNode*, CVxXMLNode*>> work;
    for (const CVxXMLNode* child = source.m_firstChild; child; child = child->m_nextSibling) {
      CVxXMLNode* copy = shallowCopy(*child);
      if (last)
        last->m_nextSibling = copy, copy->m_prevSibling = last;
      else
        first = copy;
      last = copy;
      if (child->m_firstChild) work.emplace_back(child, copy);
    }
    while (!work.empty()) {
      const auto [from, to] = work.back();
      work.pop_back();
      for (const CVxXMLNode* child = from->m_firstChild; child; child = child->m_nextSibling) {
        CVxXMLNode* copy = to->appendChild(shallowCopy(*child));
        if (child->m_firstChild) work.emplace_back(child, copy);
      }
    }
  } catch (...) {
    deleteChain(first);
    first = last = nullptr;
    throw;
  }
}

void CVxXMLNode::adoptChain(CVxXMLNode* first, CVxXMLNode* last) {
  if (!first) return;
  for (CVxXMLNode* node = first; node; node = node->m_nextSibling) node->m_parent = this;
  first->m_prevSibling = m_lastChild;
  if (m_lastChild)
    m_lastChild->m_nextSibling = first;
  else
    m_firstChild = first;
  m_lastChild = last;
}

CVxXMLNode* CVxXMLNode::appendChild(CVxXMLNode* child) {
  child->m_parent = this;
  child->m_prevSibling = m_lastChild;
  if (m_lastChild)
    m_lastChild->m_nextSibling = child;
  else
    m_firstChild = child;
  m_lastChild = child;
  return child;
}

// --- structure -----------------------------------------------------------------------------------

CVxXMLNode* CVxXMLNode::AddChild(CVxXMLNodeType type, const char16_t* nameOrText) {
  return appendChild(new CVxXMLNode(type, nameOrText));
}

CVxXMLNode* CVxXMLNode::AddFirstChild(CVxXMLNodeType type, const char16_t* nameOrText) {
  auto* node = new CVxXMLNode(type, nameOrText);
  node->m_parent = this;
  node->m_nextSibling = m_firstChild;
  if (m_firstChild) m_firstChild->m_prevSibling = node;
  m_firstChild = node;
  if (!m_lastChild) m_lastChild = node;
  return node;
}

CVxXMLNode* CVxXMLNode::AddSibling(CVxXMLNodeType type, const char16_t* nameOrText) {
  if (!m_parent) {
    VX_REPORT_AT(kSourceFile, __LINE__, u"m_parent",
                 u"Error: AddSibling on a node without a parent; the new node would have no owner.");
    return nullptr;
  }
  auto* node = new CVxXMLNode(type, nameOrText);
  node->m_parent = m_parent;
  node->m_nextSibling = m_nextSibling;
  node->m_prevSibling = this;
  if (m_nextSibling) m_nextSibling->m_prevSibling = node;
  m_nextSibling = node;
  if (m_parent->m_lastChild == this) m_parent->m_lastChild = node;
  return node;
}

void CVxXMLNode::Assign(CVxXMLNode* source) {
  if (!source) return;
  // The copies are made first: the source may be this node or an ancestor,
  // whose child list grows while it is copied.
  CVxXMLNode* first = nullptr;
  CVxXMLNode* last = nullptr;
  copyChildren(*source, first, last);
  try {
    if (source != this) {
      m_name = source->m_name;
      for (const auto& [name, value] : source->m_attributes) m_attributes.insert_or_assign(name, value);
      m_attribsText = source->m_attribsText;
    }
    m_type = source->m_type;
  } catch (...) {
    deleteChain(first);
    throw;
  }
  adoptChain(first, last);
}

// --- attributes ----------------------------------------------------------------------------------

void CVxXMLNode::SetAttr(const char16_t* name, const char16_t* value) {
  m_attributes.insert_or_assign(CVxStringW(name), CVxStringW(value));
  m_attribsText.Empty();
}

int CVxXMLNode::GetAttr(const char16_t* name, CVxStringW& value) const {
  const auto found = m_attributes.find(CVxStringW(name));
  if (found == m_attributes.end()) return VX_E_XMLMISSING;
  value = found->second;
  return VX_OK;
}

bool CVxXMLNode::AttrExist(const char16_t* name) const { return m_attributes.count(CVxStringW(name)) != 0; }

void CVxXMLNode::DeleteAttr(const char16_t* name) {
  if (m_attributes.erase(CVxStringW(name)) != 0) m_attribsText.Empty();
}

void CVxXMLNode::DeleteAllAttributes() {
  m_attributes.clear();
  m_attribsText.Empty();
}

void CVxXMLNode::SetAttribsText(const CVxStringW& text) { m_attribsText = text; }

// --- navigation and text -------------------------------------------------------------------------

CVxStringW CVxXMLNode::TagName() const { return m_type == CVxXMLNodeElement ? m_name : CVxStringW(); }

void CVxXMLNode::SetTagName(CVxStringW name) { m_name = std::move(name); }

bool CVxXMLNode::hasTagName(const char16_t* name) const {
  if (m_type != CVxXMLNodeElement) return !name || name[0] == 0;
  return m_name == name;
}

CVxXMLNode* CVxXMLNode::Child(const char16_t* name) const {
  for (CVxXMLNode* child = m_firstChild; child; child = child->m_nextSibling)
    if (child->hasTagName(name)) return child;
  return nullptr;
}

CVxXMLNode* CVxXMLNode::Sibling(const char16_t* name) const {
  for (CVxXMLNode* next = m_nextSibling; next; next = next->m_nextSibling)
    if (next->hasTagName(name)) return next;
  return nullptr;
}

// A walk through the parent links instead of recursion: trees built through
// the API may be deeper than any stack.
CVxStringW CVxXMLNode::Text() const {
  if (m_type == CVxXMLNodeText) return m_name;
  std::u16string text;
  const CVxXMLNode* node = m_firstChild;
  while (node) {
    if (node->m_type == CVxXMLNodeText) {
      text.append(node->m_name.GetView());
    } else if (node->m_firstChild) {
      node = node->m_firstChild;
      continue;
    }
    while (node != this && !node->m_nextSibling) node = node->m_parent;
    if (node == this) break;
    node = node->m_nextSibling;
  }
  return CVxStringW(std::move(text));
}

// --- text form -----------------------------------------------------------------------------------

void CVxXMLNode::WriteEscapeSequences(CVxStringW& out, CVxStringW& text) {
  // The text may be the output, which the append moves.
  const std::u16string own = &out == &text ? text.GetStdString() : std::u16string();
  const std::u16string_view source = &out == &text ? std::u16string_view(own) : text.GetView();
  qdr_internal::appendInPlace(out, [&](std::u16string& units) {
    qdr_internal::appendXmlEscaped(units, source, qdr_internal::XmlEscapeContext::Attribute);
    return VX_OK;
  });
}

int CVxXMLNode::GetValue(CVxStringW& out, bool indent, bool lineBreaks) {
  return GetValueInternal(out, 0, indent, lineBreaks);
}

int CVxXMLNode::GetValueInternal(CVxStringW& out, unsigned int level, bool indent, bool lineBreaks) {
  auto write = [&](std::u16string& units) { return writeNode(units, level, indent, lineBreaks); };
  return qdr_internal::appendInPlace(out, write);
}

int CVxXMLNode::writeChildren(std::u16string& out, unsigned int level, bool indent, bool lineBreaks) const {
  for (const CVxXMLNode* child = m_firstChild; child; child = child->m_nextSibling) {
    const int result = child->writeNode(out, level, indent, lineBreaks);
    if (result != VX_OK) return result;
  }
  return VX_OK;
}

int CVxXMLNode::writeNode(std::u16string& out, unsigned int level, bool indent, bool lineBreaks) const {
  if (level > static_cast<unsigned int>(kMaxTreeDepth)) return VX_E_NOTFOUND;
  if (const char16_t* why = unwritableMarkup(m_type, m_name, m_attributes, m_attribsText.IsEmpty())) {
    // An empty comment or instruction writes nothing and so cannot mislead.
    if (m_type == CVxXMLNodeElement || !m_name.IsEmpty()) {
      traceUnwritable(why, m_name);
      return VX_E_NOTFOUND;
    }
  }
  switch (m_type) {
    case CVxXMLNodeElement: {
      const bool isInline = m_firstChild && !m_firstChild->m_nextSibling && m_firstChild->m_type == CVxXMLNodeText &&
                            !m_firstChild->m_name.IsEmpty();
      const bool childBreaks = lineBreaks && !isInline;
      appendIndentation(out, level, indent, lineBreaks);
      out.push_back(u'<');
      out.append(m_name.GetView());
      if (!m_attribsText.IsEmpty()) {
        out.append(m_attribsText.GetView());
      } else {
        for (const auto& [name, value] : m_attributes)
          qdr_internal::appendXmlAttribute(out, name.GetView(), value.GetView());
      }
      out.append(childBreaks ? u">\r\n" : u">");
      const std::size_t mark = out.size();
      const int result = writeChildren(out, level + 1, indent, childBreaks);
      if (result != VX_OK) return result;
      if (out.size() != mark) {
        if (childBreaks) appendIndentation(out, level, indent, lineBreaks);
        out.append(u"</");
        out.append(m_name.GetView());
        out.push_back(u'>');
        if (lineBreaks) out.append(u"\r\n");
      } else if (childBreaks) {
        out.resize(mark - 3);
        out.append(u" />\r\n");
      } else {
        out.back() = u'/';
        out.push_back(u'>');
      }
      return VX_OK;
    }
    case CVxXMLNodeText:
      if (m_name.IsEmpty()) return VX_OK;
      appendIndentation(out, level, indent, lineBreaks);
      qdr_internal::appendXmlEscaped(out, m_name.GetView(), qdr_internal::XmlEscapeContext::Content);
      return VX_OK;
    case CVxXMLNodeComment:
    case CVxXMLNodeProcessingInstruction: {
      if (m_name.IsEmpty()) return VX_OK;
      const bool comment = m_type == CVxXMLNodeComment;
      if (lineBreaks) appendIndentation(out, level, indent, lineBreaks);
      out.append(comment ? u"<!--" : u"<?");
      out.append(m_name.GetView());
      out.append(comment ? u"-->" : u"?>");
      if (lineBreaks) out.append(u"\r\n");
      return VX_OK;
    }
    default: return VX_OK;  // the document writes its children itself
  }
}
