// CVxXMLNodeSet.h - an ordered list of XML node pointers, as XPath queries
// return them (CVxXMLNode.h).
//
// The set never owns the nodes: destroying or emptying it leaves them alone,
// and a node destroyed while a set holds it leaves a dangling entry. Repeats
// are allowed. Index faults give VX_E_BADARG (-4), a missing node
// VX_E_XMLMISSING (-13). Copies copy the pointers.
#pragma once

#include "qdr_system/core/VxDefs.h"

#include <vector>

class CVxXMLNode;

class QDR_API CVxXMLNodeSet {
 public:
  CVxXMLNodeSet() = default;
  CVxXMLNodeSet(const CVxXMLNodeSet& other) = default;
  ~CVxXMLNodeSet() = default;
  const CVxXMLNodeSet& operator=(const CVxXMLNodeSet& other);

  // Same pointers in the same order.
  bool operator==(const CVxXMLNodeSet& other) const { return m_items == other.m_items; }
  // Null for a negative index or one at or after the end.
  CVxXMLNode* operator[](int index) const;
  unsigned int size() const { return static_cast<unsigned int>(m_items.size()); }

  void AddItem(CVxXMLNode* node) { m_items.push_back(node); }
  // Before the entry at `index`; at or after the end appends.
  void InsertItem(CVxXMLNode* node, unsigned int index);
  int GetItem(CVxXMLNode*& node, unsigned int index) const;
  int DeleteItem(unsigned int index);
  // Removes the first entry holding the node.
  int DeleteItem(CVxXMLNode*& node);
  int Swap(unsigned int first, unsigned int second);
  void Reserve(unsigned int count) { m_items.reserve(count); }
  void Clear() { m_items.clear(); }

 private:
  friend class CVxXMLNode;
  std::vector<CVxXMLNode*> m_items;
};
