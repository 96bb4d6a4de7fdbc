// XmlTreeTestSupport.h - small helpers shared by the XML document tests.
#pragma once

#include "DiagCapture.h"
#include "PeakMemory.h"
#include "RunCommand.h"
#include "TempDir.h"

#include "qdr_system/xmltree/CVxXMLNode.h"
#include "qdr_system/xmltree/CVxXMLTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace xmltree_test {

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string utf8(const CVxStringW& text) { return qdr_test::toUtf8(text.GetView()); }

// The document's text form without declaration, in one line or laid out.
inline std::u16string textForm(CVxXMLTree& tree, bool pretty = false, bool indent = false) {
  tree.SetUseXMLHeader(false);
  tree.SetPrettyXML(pretty);
  CVxStringW out;
  tree.GetValue(out, indent, false);
  return std::u16string(out.GetView());
}

// Parses UTF-16 text; the result code of SetValue.
inline int parse(CVxXMLTree& tree, const std::u16string& text, bool trim = true) {
  return tree.SetValue(CVxStringW(text), trim);
}

inline int parseBytes(CVxXMLTree& tree, std::string bytes, bool trim = true) {
  return tree.SetValue(bytes.data(), bytes.size(), trim);
}

using qdr_test::readText;
using qdr_test::writeText;

// The element children's names of a node, for compact checks.
inline std::vector<std::u16string> childNames(const CVxXMLNode& node) {
  std::vector<std::u16string> names;
  for (CVxXMLNode* child = node.FirstChild(); child; child = child->Sibling())
    names.emplace_back(child->NodeType() == CVxXMLNodeElement ? child->TagName().GetView()
                                                              : u"#" + std::u16string(child->Text().GetView()));
  return names;
}

using qdr_test::bestSeconds;

}  // namespace xmltree_test
