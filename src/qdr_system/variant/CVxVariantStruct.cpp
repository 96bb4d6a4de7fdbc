// CVxVariantStruct.cpp - struct run types: building samples and instances,
// comparing shapes and moving a node to another run type.
#include "qdr_system/variant/CVxVariant.h"

#include "variant/VariantData.h"

#include <cstdarg>
#include <vector>

using qdr_internal::ListLockScope;
using qdr_internal::VariantAccess;

namespace {

// The members of a C-varargs list, up to the first node without a value. A
// null pointer ends the list as well (it cannot be read).
std::vector<const CVxVariant*> collectMembers(const CVxVariant* first, va_list args) {
  std::vector<const CVxVariant*> members;
  // The tests run before the next va_arg, so nothing behind the terminator is fetched. A call must
  // end its list with a null pointer or a node without a value, otherwise the loop reads beyond
  // the arguments.
  for (const CVxVariant* member = first; member && !member->IsNull(); member = va_arg(args, const CVxVariant*))
    members.push_back(member);
  return members;
}

std::vector<const CVxVariant*> collectMembers(std::initializer_list<CVxVariant> list) {
  std::vector<const CVxVariant*> members;
  // Iterates by reference, because the collected pointers must refer to the elements of the
  // caller's list; a loop copy would be gone after each turn.
  for (const CVxVariant& member : list) {
    if (member.IsNull()) break;
    members.push_back(&member);
  }
  return members;
}

CVxVariant buildStruct(const CVxStringW& name, const std::vector<const CVxVariant*>& members) {
  // Without members there is nothing to append, so the node takes its value from the plain list
  // sample and becomes an empty list instead of a node without a value.
  if (members.empty()) return CVxVariant(CVxVariantRunType::GetCVxListVariant(), name);
  CVxVariant sample;
  for (const CVxVariant* member : members) sample.Append(*member);
  sample.SetName(name);
  return sample;
}

CVxVariant buildInstance(const CVxVariantRunType& runType, const CVxStringW& name,
                         const std::vector<const CVxVariant*>& members) {
  // The instance begins with the defaults of the registered sample, and the given members
  // overwrite them by name, in any order. For a struct with x = 0 and y = 0, passing only y = 5
  // gives x = 0 and y = 5.
  CVxVariant instance(runType, name);
  for (const CVxVariant* member : members) {
    CVxVariant* target = instance.SearchFixedOneLevel(member->GetName().GetString());
    // A name the struct lacks goes to the shared null variant, whose kind guard
    // refuses (and reports) it.
    (target ? *target : CVxVariant::GetNullVariant()) = *member;
  }
  return instance;
}

// Children of a list node (empty for any other node); the caller holds the list lock.
const std::vector<CVxVariant*>* childrenOf(const CVxVariant& node) {
  const auto* list = VariantAccess::listData(node);
  return list ? &VariantAccess::items(list->GetValue()) : nullptr;
}

// A node that is no list counts -1 and an empty list 0, so comparing counts also tells those two
// apart.
int countOf(const CVxVariant& node) {
  const auto* children = childrenOf(node);
  return children ? static_cast<int>(children->size()) : -1;
}

// A missing or null child is replaced by the shared null variant, which lets the callers walk two
// lists in step without testing pointers.
const CVxVariant& childOrNull(const std::vector<CVxVariant*>* children, std::size_t i) {
  return children && i < children->size() && (*children)[i] ? *(*children)[i] : CVxVariant::GetNullVariant();
}

// CompareStructure with the list lock held.
int compareShapes(const CVxVariant& a, const CVxVariant& b, bool recursive) {
  // Returns 0 for a match and -1 otherwise; -1 implies no order. A recursive comparison ignores
  // names and the run types of lists, so two structs that each hold an int32 and a double match.
  // Without recursion the same two differ, because their own run types are compared.
  const int count = countOf(a);
  if (count != countOf(b)) return -1;
  if (count >= 0 && recursive) {
    const auto* aChildren = childrenOf(a);
    const auto* bChildren = childrenOf(b);
    for (int i = 0; i < count; ++i)
      if (compareShapes(childOrNull(aChildren, i), childOrNull(bChildren, i), true) != 0) return -1;
    return 0;
  }
  return a.GetRunType() == b.GetRunType() ? 0 : -1;
}

// A working node holding the run type's sample value cloned; null value when
// the sample has none (the lookup has reported an unregistered run type).
CVxVariant workingNodeFor(const CVxVariantRunType& runType) { return CVxVariant(runType, u"no_name"); }

}  // namespace

// The run type of the two top nodes is left out when both are lists, since the registered copy
// carries the struct's run type while the incoming sample may still be a plain list. Children are
// compared by position, one level deep, by count and run type but not by name.
int qdr_internal::compareStructureSpecial(const CVxVariant& registered, const CVxVariant& sample) {
  ListLockScope lock;
  const int count = countOf(registered);
  if (count != countOf(sample)) return -1;
  if (count < 0) return registered.GetRunType() == sample.GetRunType() ? 0 : -1;
  const auto* registeredChildren = childrenOf(registered);
  const auto* sampleChildren = childrenOf(sample);
  for (int i = 0; i < count; ++i)
    if (compareShapes(childOrNull(registeredChildren, i), childOrNull(sampleChildren, i), false) != 0) return -1;
  return 0;
}

CVxVariant CVxVariant::CreateStruct(const CVxStringW& name, const CVxVariant* member, ...) {
  va_list args;
  va_start(args, member);
  // The pointers stay usable after va_end, as they refer to the caller's nodes and not into the
  // argument list.
  const auto members = collectMembers(member, args);
  va_end(args);
  return buildStruct(name, members);
}

CVxVariant CVxVariant::CreateStruct(const CVxStringW& name, std::initializer_list<CVxVariant> members) {
  return buildStruct(name, collectMembers(members));
}

CVxVariant CVxVariant::CreateStructNamed(const CVxVariantRunType& runType, const CVxStringW& name,
                                         const CVxVariant* member, ...) {
  va_list args;
  va_start(args, member);
  const auto members = collectMembers(member, args);
  va_end(args);
  return buildInstance(runType, name, members);
}

CVxVariant CVxVariant::CreateStructNamed(const CVxVariantRunType& runType, const CVxStringW& name,
                                         std::initializer_list<CVxVariant> members) {
  return buildInstance(runType, name, collectMembers(members));
}

int CVxVariant::CompareStructure(const CVxVariant& a, const CVxVariant& b, bool recursive) {
  ListLockScope lock;
  return compareShapes(a, b, recursive);
}

// Expects two nodes of equal shape and the list lock held. Values stay and children are matched by
// position: a = 1, b = 2 moved to a struct with members x and y becomes x = 1, y = 2. The top node
// keeps its name because SetRunType passes false for `rename`.
int CVxVariant::SetRunType_helper(CVxVariant& node, const CVxVariant& sample, bool rename) {
  // Scalars in equal shapes already have equal run types, so in effect only lists change here.
  if (node.m_pData && sample.m_pData) node.m_pData->SetRunType(sample.m_pData->GetRunType());
  if (rename) node.SetName(sample.GetName());
  if (const auto* children = childrenOf(node)) {
    const auto* sampleChildren = childrenOf(sample);
    for (std::size_t i = 0; i < children->size(); ++i)
      SetRunType_helper(*(*children)[i], childOrNull(sampleChildren, i), true);
  }
  return 0;
}

// Carries values over by name from the old node into a fresh instance. With x = 1 as int32 and y =
// 2.0 as double in the source, and x, y and z all int32 zeros in the destination, the outcome is x
// = 1, y = 0, z = 0.
int CVxVariant::SetRunTypeCompatible_helper(CVxVariant& destination, const CVxVariant& source) {
  const auto* children = childrenOf(destination);
  const auto* sourceList = VariantAccess::listData(source);
  if (!children || !sourceList) return 0;
  const auto& sourceChildren = VariantAccess::items(sourceList->GetValue());
  for (CVxVariant* member : *children) {
    const int found = sourceList->GetValue().indexOfLocked(member->GetName().GetString());
    if (found < 0) continue;  // only the sample has it: the default stays
    const CVxVariant& sourceMember = *sourceChildren[found];
    // Two lists that both have members are merged member by member, so the inner destination keeps
    // its own run type and defaults. Anything else is taken whole, and only if the run types are
    // equal.
    if (countOf(*member) >= 1 && countOf(sourceMember) >= 1)
      SetRunTypeCompatible_helper(*member, sourceMember);
    else if (member->GetRunType() == sourceMember.GetRunType())
      *member = sourceMember;
  }
  return 0;
}

int CVxVariant::SetRunType(const CVxVariantRunType& runType) {
  // Asking for the present run type succeeds even on a node whose type is locked.
  if (GetRunType() == runType) return VX_OK;
  if (!m_enabledTypeChange) return VX_E_NOTFOUND;
  CVxVariant working = workingNodeFor(runType);
  // Covers an unregistered run type and also "unknown", which is registered with a sample that has
  // no value.
  if (working.IsNull()) return VX_E_BADARG;
  // Taken after the sample lookup, which may register the built-in types or report a missing one.
  ListLockScope lock;
  // An equal shape keeps its values; any other is replaced by the defaults of the new run type,
  // and the old members are lost.
  if (compareShapes(*this, working, true) == 0)
    SetRunType_helper(*this, working, false);
  else
    *this = working;
  return VX_OK;
}

int CVxVariant::SetRunTypeCompatible(const CVxVariantRunType& runType) {
  if (GetRunType() == runType) return VX_OK;
  if (!m_enabledTypeChange) return VX_E_NOTFOUND;
  CVxVariant working = workingNodeFor(runType);
  if (working.IsNull()) return VX_E_BADARG;
  ListLockScope lock;
  if (compareShapes(*this, working, true) == 0) {
    SetRunType_helper(*this, working, false);
  } else {
    // The old values must be moved into the working node first, because the assignment after it
    // overwrites their source.
    SetRunTypeCompatible_helper(working, *this);
    *this = working;
  }
  return VX_OK;
}

// All nodes are locals and vanish on return, so a call has no lasting effect; before that, `list`
// has been given a text, a number and an empty list.
void CVxVariant::DebugVisualizersTest() {
  CVxVariant text(CVxStringW(u"StringValue"), u"MyString");
  CVxVariant number(42, u"MyInt32");
  CVxVariant emptyList(CVxListVariant(), u"MyEmptyList");
  CVxVariant list(CVxListVariant(), u"MyList");
  list.Append(text);
  list.Append(number);
  list.Append(emptyList);
}
