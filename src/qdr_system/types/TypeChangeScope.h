// TypeChangeScope.h - enables type change on one variant node for a scope and
// restores the node's previous setting when the scope ends (also when an
// exception passes), for the description classes that change their own tree.
#pragma once

#include "qdr_system/variant/CVxVariant.h"

namespace qdr_internal {

class TypeChangeScope {
 public:
  explicit TypeChangeScope(CVxVariant& node) : m_node(node), m_previous(node.EnableTypeChange(true)) {}
  ~TypeChangeScope() { m_node.EnableTypeChange(m_previous); }
  TypeChangeScope(const TypeChangeScope&) = delete;
  TypeChangeScope& operator=(const TypeChangeScope&) = delete;

 private:
  CVxVariant& m_node;
  bool m_previous;
};

// The whole node (value and name) of `source` into `target`; `target` keeps
// its own type-change setting.
inline void assignValueAndName(CVxVariant& target, const CVxVariant& source) {
  TypeChangeScope typeChange(target);
  target = source;
  target.SetName(source.GetName());
}

// True for the shared null variant, which refuses every change: a store into
// it cannot succeed.
inline bool isSharedNull(const CVxVariant& node) { return &node == &CVxVariant::GetNullVariant(); }

}  // namespace qdr_internal
