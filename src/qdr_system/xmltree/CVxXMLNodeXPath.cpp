// CVxXMLNodeXPath.cpp - the XPath subset over nodes: the step reader, child
// steps, ".", "..", predicates and the final attribute step.
#include "qdr_system/xmltree/CVxXMLNode.h"
#include "qdr_system/xmltree/CVxXMLNodeSet.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace {

using View = std::u16string_view;

// Walks a subset of XPath over the node tree and collects the nodes a path selects. The entry
// calls all go through XPathGetNodeSetInternal, which puts this node into a starting context and
// hands over to ProcessXPath. That loop cuts one step at a time off the path, turns the current
// node list into the next one, and gives the step's remaining predicates to ProcessXPFilters. A
// final attribute step keeps the list as it is and hands its name back separately. Malformed steps
// end the walk with an error, while an unsupported predicate is traced and passed over.
constexpr char16_t kReservedCharacters[] = u"()'\"%{}*+<>!@&#~,:;\u00DF|[]=^$";
constexpr char16_t kInvalidPath[] = u"Invalid xpath expresion.";
constexpr char16_t kFilterNotImplemented[] = u"xpath filter %s not implemented";

bool isReserved(char16_t unit) { return View(kReservedCharacters).find(unit) != View::npos; }

bool holdsReserved(View text) {
  for (const char16_t unit : text)
    if (isReserved(unit)) return true;
  return false;
}

View trimBlanks(View text) {
  // Only the space character is cut off; a tab or line break at either end stays part of the text.
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == View::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

bool isScanfSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// Node tests that keep every child, whatever its kind. "processing-instruction()"
// is the standard spelling, accepted beside the family's own.
bool isNodeTest(View name) {
  return name == u"node()" || name == u"text()" || name == u"*" || name == u"comment()" ||
         name == u"processinginstruction-instruction()" || name == u"processing-instruction()" || name == u"@*";
}

void tracePath(const char* file, int line, const char16_t* message) { VX_TRACE_AT(file, line, u"%s", message); }

void traceFilter(const char* file, int line, View filter) {
  // The view may end in the middle of a longer text, so the copy gives "%s" a string with its own
  // end.
  const CVxStringW text{std::u16string(filter)};
  VX_TRACE_AT(file, line, kFilterNotImplemented, text.GetString());
}

// A positional filter: optional white space, then digits (no sign); the
// number saturates at 2^32 - 1. 0 when the filter is not positional.
std::uint32_t positionOf(View filter) {
  // Text behind the digits is ignored: " 12x" gives 12. "-1", "x2" and "0" all give 0 and so do
  // not count as positional.
  std::size_t i = 0;
  while (i < filter.size() && isScanfSpace(filter[i])) ++i;
  std::uint64_t number = 0;
  const std::size_t digits = i;
  for (; i < filter.size() && filter[i] >= u'0' && filter[i] <= u'9'; ++i) {
    number = number * 10 + static_cast<unsigned>(filter[i] - u'0');
    // Capping in every round keeps the next multiplication by ten well inside 64 bits, however
    // many digits follow.
    if (number > UINT32_MAX) number = UINT32_MAX;
  }
  return i == digits ? 0 : static_cast<std::uint32_t>(number);
}

}  // namespace

// --- entries -------------------------------------------------------------------------------------

int CVxXMLNode::XPathGetNodeSet(const char16_t* path, CVxXMLNodeSet& result) {
  return XPathGetNodeSetInternal(path, result, nullptr, false);
}

// Null stands for a failed path as well as for an empty result, since index 0 of an empty set
// gives null.
CVxXMLNode* CVxXMLNode::XPathGetNode(const char16_t* path) {
  CVxXMLNodeSet nodes;
  if (XPathGetNodeSetInternal(path, nodes, nullptr, false) != VX_OK) return nullptr;
  return nodes[0];
}

int CVxXMLNode::XPathGetNodeValue(const char16_t* path, CVxStringW& value, bool takeFirst) {
  CVxXMLNodeSet nodes;
  // "@" is reserved, so no attribute step leaves this text in place.
  CVxStringW attributeName(u"@");
  // The result holds the nodes that own the attribute, and attributeName tells afterwards whether
  // the value is an attribute's or the node's text.
  const int result = XPathGetNodeSetInternal(path, nodes, &attributeName, true);
  if (result != VX_OK) return result;
  // No match still counts as success and leaves the caller's value untouched, so a default set
  // beforehand survives.
  if (nodes.size() == 0) return VX_OK;
  // Two matches for "a/b" are an error unless the caller asked for the first one.
  if (nodes.size() > 1 && !takeFirst) return VX_E_XPATHNOTUNIQUE;
  CVxXMLNode* node = nodes[0];
  if (!node) return VX_OK;
  if (attributeName == u"@")
    value = node->Text();
  else
    node->GetAttr(attributeName.GetString(), value);
  return VX_OK;
}

int CVxXMLNode::XPathGetNodeSetInternal(const char16_t* path, CVxXMLNodeSet& result, CVxStringW* attributeName,
                                        bool attributeAllowed) {
  if (!path || !path[0]) return VX_E_BADARG;
  CVxXMLNodeSet context;
  context.AddItem(this);
  // A lone "/" is the one path that climbs to the topmost node; it is answered here because the
  // step loop refuses an empty step.
  if (View(path) == u"/") {
    CVxXMLNode* top = this;
    while (top->m_parent) top = top->m_parent;
    result.AddItem(top);
    return VX_OK;
  }
  // A leading "/" stays on this node: "/a" selects this node's own children a.
  if (path[0] == u'/' && path[1] != u'/') ++path;
  return ProcessXPath(path, context, result, attributeName, attributeAllowed);
}

int CVxXMLNode::StrToAxis(CVxStringW& name, EVxXPathAxis& axis) {
  static constexpr const char16_t* kAxisNames[] = {
      u"ancestor",  u"ancestor-or-self",  u"attribute", u"child",  u"descendant", u"descendant-or-self",
      u"following", u"following-sibling", u"namespace", u"parent", u"preceding",  u"preceding-sibling",
      u"self"};
  // The position in the table is cast straight to the enum value, so the table must keep the order
  // of EVxXPathAxis.
  for (int i = 0; i < static_cast<int>(std::size(kAxisNames)); ++i) {
    if (name == kAxisNames[i]) {
      axis = static_cast<EVxXPathAxis>(i);
      return VX_OK;
    }
  }
  VX_TRACE(u"Unknown axis %s", name.GetString());
  return VX_E_BADARG;
}

// --- steps ---------------------------------------------------------------------------------------

// One step after another in a loop (no recursion, however long the path).
// The result set is written only on success.
int CVxXMLNode::ProcessXPath(const char16_t* path, CVxXMLNodeSet& context, CVxXMLNodeSet& result,
                             CVxStringW* attributeName, bool attributeAllowed) {
  // The walk works on its own copy, so the caller's context set stays unchanged.
  std::vector<CVxXMLNode*> current = context.m_items;
  // Child steps from a set without repeats give none; only ".." brings
  // them, so its result is the one set that needs the pass.
  auto removeRepeats = [](std::vector<CVxXMLNode*>& nodes) {
    // Keeps the first occurrence of each node and the order of the rest, so A, B, A becomes A, B.
    // Null entries are all kept.
    std::unordered_set<CVxXMLNode*> seen;
    seen.reserve(nodes.size());
    std::size_t kept = 0;
    for (CVxXMLNode* node : nodes)
      if (!node || seen.insert(node).second) nodes[kept++] = node;
    nodes.resize(kept);
  };
  if (current.size() > 1) removeRepeats(current);
  View rest = path ? View(path) : View();
  std::vector<CVxStringW> filters;
  for (;;) {
    // Reached for a null or empty path; a trailing "/" is already refused where the step is split
    // off.
    if (rest.empty()) return VX_E_BADARG;

    // An attribute step ends the path. For "a/@id" the result is the list of a nodes and the name
    // handed back is "id"; whether a node has that attribute is not checked here.
    if (rest[0] == u'@') {
      const View name = trimBlanks(rest.substr(1));
      if (holdsReserved(name)) {
        tracePath(__FILE__, __LINE__, kInvalidPath);
        return VX_E_BADARG;
      }
      // XPathGetNodeSet and XPathGetNode pass no place for a name, so a path ending in an
      // attribute is refused for them.
      if (!attributeAllowed || !attributeName) {
        tracePath(__FILE__, __LINE__, u"ProcessXPath - Invalid parameters for xpath ending with attribute.");
        return VX_E_BADARG;
      }
      *attributeName = CVxStringW(std::u16string(name));
      result.m_items = std::move(current);
      return VX_OK;
    }

    // Three cases meet here: "//a" is a descendant search, which is not supported, while "/" alone
    // or "///a" is malformed.
    if (rest[0] == u'/')
      return rest.size() >= 3 && rest[1] == u'/' && rest[2] != u'/' ? VX_E_NOTSUPPORTED : VX_E_BADARG;

    // Read the step: its name, its predicates, and where the rest begins.
    filters.clear();
    View name;
    bool nameSet = false;
    bool hasRest = false;
    View next;
    std::size_t predicateStart = View::npos;
    bool closedPredicate = false;
    bool inDoubleQuotes = false;
    bool inApostrophes = false;
    // Scans for the end of the step. A "/" ends it only outside a predicate, so "a[@p='x/y']/b"
    // splits before "/b".
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const char16_t unit = rest[i];
      if (predicateStart == View::npos) {
        if (unit == u' ') continue;
        if (unit == u'[' || unit == u'/') {
          // The name ends at the first "[" or "/". The flag keeps the second predicate of
          // "a[@x][2]" from stretching the name over the first.
          if (!nameSet) name = rest.substr(0, i), nameSet = true;
          if (unit == u'[') {
            predicateStart = i + 1;
            continue;
          }
          next = rest.substr(i);
          hasRest = true;
          break;
        }
        // After a closed predicate only a blank, another "[" or a "/" may follow, so "a[1]b" is
        // refused.
        if (closedPredicate) {
          VX_TRACE(u"Invalid token %c", unit);
          return VX_E_BADARG;
        }
      } else if (unit == u'"' && !inApostrophes) {
        // Each kind of quote is plain text inside the other, and a "]" inside either does not
        // close the predicate: "a[@t='x]y']" has one filter, "@t='x]y'".
        inDoubleQuotes = !inDoubleQuotes;
      } else if (unit == u'\'' && !inDoubleQuotes) {
        inApostrophes = !inApostrophes;
      } else if (unit == u']' && !inDoubleQuotes && !inApostrophes) {
        if (i == predicateStart) {
          tracePath(__FILE__, __LINE__, u"Empty filter not allowed.");
          return VX_E_BADARG;
        }
        filters.emplace_back(std::u16string(rest.substr(predicateStart, i - predicateStart)));
        predicateStart = View::npos;
        closedPredicate = true;
      }
    }
    // The text ran out while a "[" was still open.
    if (!hasRest && predicateStart != View::npos) {
      tracePath(__FILE__, __LINE__, kInvalidPath);
      return VX_E_BADARG;
    }
    if (hasRest) {
      if (next == u"/") {
        tracePath(__FILE__, __LINE__, kInvalidPath);
        return VX_E_BADARG;
      }
      // "/b" becomes "b" for the next round. A "//b" keeps both slashes so that the check at the
      // top of the loop can report it as not supported.
      if (next.substr(0, 2) != u"//") next.remove_prefix(1);
    }
    // Neither "[" nor "/" was found, so the whole remaining text is the name.
    if (!nameSet) name = rest;
    name = trimBlanks(name);
    if (name.empty()) {
      tracePath(__FILE__, __LINE__, kInvalidPath);
      return VX_E_BADARG;
    }

    if (name == u"." || name == u"..") {
      if (!filters.empty()) {
        tracePath(__FILE__, __LINE__, kInvalidPath);
        return VX_E_BADARG;
      }
      if (name == u"..") {
        // Each node is replaced by its parent in place; kept never passes the reading position, so
        // no unread entry is overwritten. Nodes without a parent drop out.
        std::size_t kept = 0;
        for (CVxXMLNode* node : current)
          if (node && node->m_parent) current[kept++] = node->m_parent;
        current.resize(kept);
        // Siblings lead to the same parent. Without this pass the next child step would list that
        // parent's children once per sibling.
        removeRepeats(current);
      }
    } else {
      const std::size_t axisEnd = name.find(u"::");
      if (axisEnd != View::npos) {
        CVxStringW axisName{std::u16string(name.substr(0, axisEnd))};
        EVxXPathAxis axis = child;
        if (StrToAxis(axisName, axis) != VX_OK) return VX_E_BADARG;
        if (axis != child) {
          tracePath(__FILE__, __LINE__, u"Just child axis supported");
          return VX_E_NOTSUPPORTED;
        }
        // "child::a" goes on as "a", the same as the short form.
        name.remove_prefix(axisEnd + 2);
      }
      const bool everyChild = isNodeTest(name);
      // The colon is a reserved character, so a name with a prefix such as "p:a" is refused here.
      if (!everyChild && holdsReserved(name)) {
        tracePath(__FILE__, __LINE__, kInvalidPath);
        return VX_E_BADARG;
      }
      auto matches = [&](const CVxXMLNode* c) {
        return everyChild || (c->m_type == CVxXMLNodeElement && c->m_name.GetView() == name);
      };
      // A leading positional filter picks the n-th match of each context
      // node's children (they are one parent's group), so the walk stops there.
      const std::uint32_t position = filters.empty() ? 0 : positionOf(filters.front().GetView());
      // This filter is applied during the walk below and must not run a second time in
      // ProcessXPFilters.
      if (position != 0) filters.erase(filters.begin());
      std::vector<CVxXMLNode*> children;
      for (const CVxXMLNode* node : current) {
        if (!node) continue;
        // Counting starts again for each context node: "a[2]" over two parents with three a
        // children each gives two nodes, the second of either parent.
        std::uint32_t seen = 0;
        for (CVxXMLNode* c = node->m_firstChild; c; c = c->m_nextSibling) {
          if (!matches(c)) continue;
          if (position == 0) {
            children.push_back(c);
          } else if (++seen == position) {
            children.push_back(c);
            break;
          }
        }
      }
      current = std::move(children);
      if (!filters.empty()) {
        // The list is moved into a temporary set and back, so the filters work on it without a
        // copy.
        CVxXMLNodeSet step;
        step.m_items = std::move(current);
        ProcessXPFilters(filters, step);
        current = std::move(step.m_items);
      }
    }
    if (!hasRest) {
      result.m_items = std::move(current);
      return VX_OK;
    }
    rest = next;
  }
}

// --- predicates ----------------------------------------------------------------------------------

int CVxXMLNode::ProcessXPFilters(std::vector<CVxStringW>& filters, CVxXMLNodeSet& nodes) {
  // The filters run in order, each one shrinking the list that the one before it left.
  std::vector<CVxXMLNode*>& items = nodes.m_items;
  for (const CVxStringW& filterText : filters) {
    const View filter = filterText.GetView();
    if (const std::uint32_t position = positionOf(filter); position != 0) {
      // The n-th member of each parent's group. The members of one parent
      // stand together (a child step lists each context node's children in
      // one run, and the context holds no repeats), so counting runs is enough.
      std::size_t kept = 0;
      // Counts survivors, not original positions. If "[@t]" left x and y under one parent and z
      // under another, a following "[2]" keeps y alone.
      std::uint64_t inGroup = 0;
      const CVxXMLNode* group = nullptr;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const CVxXMLNode* parent = items[i] ? items[i]->m_parent : nullptr;
        if (i == 0 || parent != group) group = parent, inGroup = 0;
        if (++inGroup == position) items[kept++] = items[i];
      }
      items.resize(kept);
      continue;
    }
    // An unsupported filter is reported in the trace and leaves the list as it was; the call still
    // succeeds.
    if (filter.empty() || filter[0] != u'@') {
      traceFilter(__FILE__, __LINE__, filter);
      continue;
    }
    // "@name", "@name='v'", "@name!='v'" (either kind of quote, no escapes).
    const View text = filter.substr(1);
    // The name runs up to the first reserved character, so "@id='7'" gives "id" and stops at "=".
    std::size_t i = 0;
    while (i < text.size() && !isReserved(text[i])) ++i;
    const View name = text.substr(0, i);
    std::u16string_view operation;
    // The operator is read in two halves. A "!" without "=" stays as "!" and is turned down by the
    // check below.
    if (i < text.size() && text[i] == u'!') operation = View(u"!"), ++i;
    if (i < text.size() && text[i] == u'=') operation = operation.empty() ? View(u"=") : View(u"!="), ++i;
    bool hasValue = false;
    View value;
    View trailing;
    if (i < text.size()) {
      const char16_t quote = text[i];
      if (quote == u'"' || quote == u'\'') {
        // Searching for the same kind of quote lets the value hold the other kind, as in
        // "@a=\"it's\"".
        const std::size_t close = text.find(quote, i + 1);
        hasValue = true;
        value = text.substr(i + 1, close == View::npos ? View::npos : close - i - 1);
        if (close != View::npos) trailing = trimBlanks(text.substr(close + 1));
      } else {
        traceFilter(__FILE__, __LINE__, filter);
        // An unquoted value, as in "@a=5", ends up here as trailing text, which makes the check
        // below skip the filter.
        trailing = trimBlanks(text.substr(i));
      }
    }
    // An operator without a value compares with the empty value ("[@a=]").
    const bool presence = operation.empty() && !hasValue;
    if (name.empty() || !trailing.empty() || (!presence && operation != u"=" && operation != u"!=")) {
      traceFilter(__FILE__, __LINE__, filter);
      continue;
    }
    const CVxStringW key{std::u16string(name)};
    std::size_t kept = 0;
    for (CVxXMLNode* node : items) {
      const AttributeMap* attributes = node ? &node->m_attributes : nullptr;
      // For a null entry the iterator is only a placeholder; present is false then, so it is never
      // compared or read.
      const auto found = attributes ? attributes->find(key) : AttributeMap::const_iterator();
      const bool present = attributes && found != attributes->end();
      bool keep;
      if (presence) {
        keep = present;
      } else {
        // A missing attribute counts as an empty value. A node without a is therefore kept by
        // "@a!='v'" and by "@a=''", but dropped by "@a='v'".
        const bool equal = present ? found->second.GetView() == value : value.empty();
        keep = operation == u"=" ? equal : !equal;
      }
      if (keep) items[kept++] = node;
    }
    items.resize(kept);
  }
  return VX_OK;
}
