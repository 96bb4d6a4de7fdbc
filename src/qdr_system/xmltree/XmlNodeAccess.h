// XmlNodeAccess.h - what the document's parser sets on fresh nodes without a
// detour through NUL-terminated texts. Internal to the library.
#pragma once

#include "qdr_system/xmltree/CVxXMLNode.h"

#include <string>
#include <string_view>

class CVxXMLNodeAccess {
 public:
  static void setName(CVxXMLNode& node, std::u16string_view name) { node.m_name = std::u16string(name); }
  // A fresh attribute (the parser never meets a name twice in one element).
  static void addAttribute(CVxXMLNode& node, const char16_t* name, const char16_t* value) {
    node.m_attributes.try_emplace(CVxStringW(name), CVxStringW(value));
  }
  static void setAttribsText(CVxXMLNode& node, std::u16string&& text) { node.m_attribsText = std::move(text); }
  static CVxXMLNode* appendChild(CVxXMLNode& parent, CVxXMLNode* child) { return parent.appendChild(child); }
};
