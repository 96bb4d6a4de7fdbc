// CVxXMLNodeSet.cpp - the node pointer list of XPath results.
#include "qdr_system/xmltree/CVxXMLNodeSet.h"

#include <algorithm>
#include <utility>

// Keeps an ordered list of node pointers whose positions count from zero. A read or deletion
// outside the list gives null or an error code and changes nothing, whereas an insertion past the
// end appends. Only pointers are stored, moved or dropped here; no call touches the nodes
// themselves.
const CVxXMLNodeSet& CVxXMLNodeSet::operator=(const CVxXMLNodeSet& other) {
  if (this != &other) m_items = other.m_items;
  return *this;
}

CVxXMLNode* CVxXMLNodeSet::operator[](int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
  return m_items[static_cast<std::size_t>(index)];
}

// With two items, index 1 shifts the second one back, while index 2 or 7 puts the node at position
// 2.
void CVxXMLNodeSet::InsertItem(CVxXMLNode* node, unsigned int index) {
  if (index >= m_items.size())
    m_items.push_back(node);
  else
    m_items.insert(m_items.begin() + index, node);
}

int CVxXMLNodeSet::GetItem(CVxXMLNode*& node, unsigned int index) const {
  if (index >= m_items.size()) return VX_E_BADARG;
  node = m_items[index];
  return VX_OK;
}

int CVxXMLNodeSet::DeleteItem(unsigned int index) {
  if (index >= m_items.size()) return VX_E_BADARG;
  m_items.erase(m_items.begin() + index);
  return VX_OK;
}

int CVxXMLNodeSet::DeleteItem(CVxXMLNode*& node) {
  // Just the first match goes; a repeat of the same pointer further back stays.
  const auto found = std::find(m_items.begin(), m_items.end(), node);
  if (found == m_items.end()) return VX_E_XMLMISSING;
  m_items.erase(found);
  return VX_OK;
}

int CVxXMLNodeSet::Swap(unsigned int first, unsigned int second) {
  if (first >= m_items.size() || second >= m_items.size()) return VX_E_BADARG;
  std::swap(m_items[first], m_items[second]);
  return VX_OK;
}
