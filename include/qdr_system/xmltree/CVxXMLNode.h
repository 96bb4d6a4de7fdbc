// CVxXMLNode.h - one node of an in-memory XML document (element, text,
// comment, processing instruction or the document itself), its text form and
// the XPath subset that every node answers.
//
// What a caller must know:
// - A node owns its children and, through them, its whole subtree; destroying
//   a node (delete, Remove) unlinks it from its parent and destroys the
//   subtree. Nodes made by the adders and Assign live on the heap and belong
//   to the tree. Destruction and Text() never recurse, so trees built through
//   the API may be as deep as memory allows; the text form stops at
//   kMaxTreeDepth levels (GetValue gives VX_E_NOTFOUND, the output as it was).
// - Copies (copy constructor, operator=) are deep: the copy gets its own copy
//   of the children and starts without parent and next sibling; operator=
//   replaces the target's children. Assign instead merges (see below).
// - Names and values are UTF-16 and compared unit by unit, case-sensitively.
// - Nothing is locked: one thread at a time per tree.
// - XPath results (CVxXMLNodeSet) never own the nodes they list.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/strings/CVxStringW.h"

#include <map>
#include <string>
#include <vector>

class CVxXMLNodeSet;

enum CVxXMLNodeType : int {
  CVxXMLNodeElement = 0,
  CVxXMLNodeText = 1,
  CVxXMLNodeComment = 2,
  CVxXMLNodeProcessingInstruction = 3,
  CVxXMLNodeDocument = 4,
};

class QDR_API CVxXMLNode {
 public:
  using AttributeMap = std::map<CVxStringW, CVxStringW>;

  // The axis names the path reader knows; only child is evaluated.
  enum EVxXPathAxis : int {
    ancestor = 0,
    ancestor_or_self = 1,
    attribute = 2,
    child = 3,
    descendant = 4,
    descendant_or_self = 5,
    following = 6,
    following_sibling = 7,
    namespace_ = 8,
    parent = 9,
    preceding = 10,
    preceding_sibling = 11,
    self = 12,
  };

  // The deepest level whose lines get their own indentation: deeper lines get
  // this level's 3 x 64 blanks. Bounds the indented text form to about 200
  // units per line, whatever the nesting, while every document nested less
  // deeply is written as it always was (as other XML writers cap indentation).
  static constexpr unsigned int kMaxIndentLevel = 64;

  // An element with an empty name and no links.
  CVxXMLNode();
  // A node of that kind; a null text gives an empty one.
  CVxXMLNode(CVxXMLNodeType type, const char16_t* nameOrText);
  // Deep copy of kind, name or text, attributes, attribute text and children;
  // the copy has no parent and no next sibling.
  CVxXMLNode(const CVxXMLNode& other);
  // Replaces kind, name or text, attributes, attribute text and children by
  // copies of the other's (the other may lie inside this node's subtree);
  // this node's own links to parent and siblings stay.
  CVxXMLNode& operator=(const CVxXMLNode& other);
  // Unlinks the node from its parent and destroys the subtree.
  virtual ~CVxXMLNode();

  // Destroys the node (delete this), in O(1) for its place among the
  // siblings; it must not be used afterwards.
  void Remove();
  // Unlinks the node from its parent (its siblings stay linked to each other)
  // and forgets its children without destroying them: the caller then owns
  // the former first child and, through its sibling links, the rest.
  void Init();

  // --- structure: each adder returns the new node, owned by the tree ---
  CVxXMLNode* AddChild(CVxXMLNodeType type, const char16_t* nameOrText);       // as the last child
  CVxXMLNode* AddFirstChild(CVxXMLNodeType type, const char16_t* nameOrText);  // as the first child
  // Directly after this node, under the same parent. A node without a parent
  // has nowhere to put it: reported (DiagAssertW), nothing made, null.
  CVxXMLNode* AddSibling(CVxXMLNodeType type, const char16_t* nameOrText);
  // Merges a copy of the source into this node: name or text, kind, the
  // source's attributes set over this node's, its attribute text, and copies
  // of its children appended behind this node's own. Null does nothing; the
  // source may be this node or one of its ancestors or descendants.
  void Assign(CVxXMLNode* source);

  // --- attributes ---
  // Adds or replaces; empties the attribute text.
  void SetAttr(const char16_t* name, const char16_t* value);
  // 0 and the value; VX_E_XMLMISSING (-13), the output unchanged, when absent.
  int GetAttr(const char16_t* name, CVxStringW& value) const;
  bool AttrExist(const char16_t* name) const;
  // A present name is removed and the attribute text emptied; a missing one changes nothing.
  void DeleteAttr(const char16_t* name);
  void DeleteAllAttributes();
  // The text written in place of the attributes map while not empty: each
  // attribute as a blank, name, =, and the escaped value in double quotes.
  void SetAttribsText(const CVxStringW& text);
  const CVxStringW& GetAttribsText() const { return m_attribsText; }
  // The attributes, ordered by name (UTF-16 unit order).
  const AttributeMap& Attributes() const { return m_attributes; }

  // --- navigation and text ---
  CVxXMLNode* FirstChild() const { return m_firstChild; }
  CVxXMLNode* Sibling() const { return m_nextSibling; }
  CVxXMLNode* Parent() const { return m_parent; }
  CVxXMLNodeType NodeType() const { return m_type; }
  // The name of an element; empty for every other kind.
  CVxStringW TagName() const;
  // Sets the name or text, whatever the kind.
  void SetTagName(CVxStringW name);
  // The first child / following sibling whose TagName() equals the name (an
  // empty or null name matches the first non-element too); null when none.
  CVxXMLNode* Child(const char16_t* name) const;
  CVxXMLNode* Sibling(const char16_t* name) const;
  // A text node's text; for any other node every text below it, in document order.
  CVxStringW Text() const;

  // --- text form ---
  // Appends the text form of the node and its subtree (indent: 3 blanks per
  // level up to kMaxIndentLevel, only together with line breaks; line breaks
  // are CR LF). 0, or VX_E_NOTFOUND (-9) with the output as it was: for a
  // subtree deeper than kMaxTreeDepth, and, with a trace line, for markup
  // that would not read back as written: a comment holding "--" or ending in
  // "-", a processing instruction holding "?>" or not starting with an XML
  // name (its target), an element or attribute name that is not an XML name
  // in its ASCII units (characters beyond ASCII are written as given, as the
  // reader takes them) or holds a lone surrogate.
  // An empty comment or instruction writes nothing; an attribute text
  // (SetAttribsText) is written verbatim, unchecked.
  virtual int GetValue(CVxStringW& out, bool indent, bool lineBreaks);

  // --- XPath subset (child steps, ".", "..", [n], [@a], [@a='v'], [@a!='v'], a final @a) ---
  // Replaces the set's content by the selected nodes, in document order per
  // context node (the set keeps what it held on failure); the path "/" alone
  // appends the topmost ancestor instead. -2 (VX_E_NOTSUPPORTED) for a
  // descendant step or another axis than child, -4 (VX_E_BADARG) for an
  // empty or invalid path or one ending in an attribute step; invalid paths
  // and skipped predicates write a trace line.
  int XPathGetNodeSet(const char16_t* path, CVxXMLNodeSet& result);
  // The first selected node; null on failure or when nothing is selected.
  CVxXMLNode* XPathGetNode(const char16_t* path);
  // Text() of the selected node or, for a path ending in "@name", the value of
  // that attribute. 0 with the value unchanged when nothing is selected (or
  // the attribute is missing); VX_E_XPATHNOTUNIQUE (-101) for several nodes
  // unless `takeFirst`; the path's error code otherwise.
  int XPathGetNodeValue(const char16_t* path, CVxStringW& value, bool takeFirst);

 protected:
  // Appends the node at that nesting level; see GetValue.
  virtual int GetValueInternal(CVxStringW& out, unsigned int level, bool indent, bool lineBreaks);
  // Appends `text` to `out` with the markup characters escaped (", <, >, & as
  // entities; TAB, LF and CR as character references, so that the text
  // reads back the same in an attribute value as in content).
  static void WriteEscapeSequences(CVxStringW& out, CVxStringW& text);

  // Writes the children at `level` (the document's text form uses it).
  int writeChildren(std::u16string& out, unsigned int level, bool indent, bool lineBreaks) const;
  // Appends a new child behind the last one in O(1).
  CVxXMLNode* appendChild(CVxXMLNode* child);
  // The last child in O(1); null without children.
  CVxXMLNode* lastChild() const { return m_lastChild; }
  // Destroys every child behind `keep` (all of them for null) in O(removed).
  void removeChildrenAfter(CVxXMLNode* keep);

 private:
  friend class CVxXMLNodeAccess;

  int XPathGetNodeSetInternal(const char16_t* path, CVxXMLNodeSet& result, CVxStringW* attributeName,
                              bool attributeAllowed);
  int ProcessXPath(const char16_t* path, CVxXMLNodeSet& context, CVxXMLNodeSet& result, CVxStringW* attributeName,
                   bool attributeAllowed);
  int ProcessXPFilters(std::vector<CVxStringW>& filters, CVxXMLNodeSet& nodes);
  int StrToAxis(CVxStringW& name, EVxXPathAxis& axis);

  int writeNode(std::u16string& out, unsigned int level, bool indent, bool lineBreaks) const;
  void unlinkFromParent();
  void destroyChildren();
  // Copies of the source's children as a detached chain (first, last).
  static void copyChildren(const CVxXMLNode& source, CVxXMLNode*& first, CVxXMLNode*& last);
  // Links a detached chain behind the last child.
  void adoptChain(CVxXMLNode* first, CVxXMLNode* last);
  static void deleteChain(CVxXMLNode* first);
  static CVxXMLNode* shallowCopy(const CVxXMLNode& node);
  bool hasTagName(const char16_t* name) const;

  AttributeMap m_attributes;
  CVxStringW m_attribsText;
  CVxStringW m_name;
  CVxXMLNodeType m_type = CVxXMLNodeElement;
  CVxXMLNode* m_firstChild = nullptr;
  CVxXMLNode* m_nextSibling = nullptr;
  CVxXMLNode* m_parent = nullptr;
  // Kept by every link operation, so that appending and removing are O(1).
  CVxXMLNode* m_lastChild = nullptr;
  CVxXMLNode* m_prevSibling = nullptr;
};
