// CVxVariantSearch.cpp - the searches of a variant tree and its trace text.
#include "qdr_system/variant/CVxVariant.h"

#include "variant/VariantData.h"

#include <cstdarg>
#include <string_view>
#include <vector>

using qdr_internal::ListLockScope;
using qdr_internal::VariantAccess;

namespace {

// Node names are XML-safe (no NUL), so their whole text is the compared text.
bool hasName(const CVxVariant& node, std::u16string_view name) { return node.GetName().GetView() == name; }

// The shallowest node at or below `start` named `name`, first in breadth-first
// order. Level by level: every name of a level is tested before the next level
// is gathered (the breadth-first order), so a match on a level never reads the
// child lists of that level's nodes, and the levels are contiguous arrays.
const CVxVariant* searchBreadthFirst(const CVxVariant* start, std::u16string_view name) {
  std::vector<const CVxVariant*> level{start}, next;
  while (!level.empty()) {
    for (const CVxVariant* node : level)
      if (hasName(*node, name)) return node;
    next.clear();
    for (const CVxVariant* node : level) {
      if (const auto* list = VariantAccess::listData(*node)) {
        for (const CVxVariant* child : VariantAccess::items(list->GetValue()))
          if (child) next.push_back(child);
      }
    }
    level.swap(next);
  }
  return nullptr;
}

// The name searches call no code of the caller, so they take the list lock
// once for the whole walk rather than once per child.
const CVxVariant* searchNames(const CVxVariant* start, const char16_t* first, va_list args) {
  if (!first) return nullptr;
  ListLockScope lock;
  const CVxVariant* found = start;
  for (const char16_t* name = first; name && found; name = va_arg(args, const char16_t*))
    found = searchBreadthFirst(found, name);
  return found;
}

const CVxVariant* searchPath(const CVxVariant* start, const char16_t* first, va_list args) {
  if (!first) return nullptr;
  ListLockScope lock;
  const CVxVariant* current = start;
  for (const char16_t* name = first; name && current; name = va_arg(args, const char16_t*))
    current = current->SearchFixedOneLevel(name);
  return current;
}

// The child at the index under a short lock; null past the end or for a non-list.
const CVxVariant* childAt(const CVxVariant& node, std::size_t index) {
  const auto* list = VariantAccess::listData(node);
  if (!list) return nullptr;
  ListLockScope lock;
  const auto& items = VariantAccess::items(list->GetValue());
  return index < items.size() ? items[index] : nullptr;
}

}  // namespace

// A C-varargs entry point: the name list goes to one walker as a va_list.
#define QDR_SEARCH_ENTRY(Result, Member, Qualifier, walker)        \
  Result CVxVariant::Member(const char16_t* name, ...) Qualifier { \
    va_list args;                                                  \
    va_start(args, name);                                          \
    const CVxVariant* found = walker(this, name, args);            \
    va_end(args);                                                  \
    return const_cast<Result>(found);                              \
  }
QDR_SEARCH_ENTRY(CVxVariant*, Search, , searchNames)
QDR_SEARCH_ENTRY(const CVxVariant*, Search, const, searchNames)
QDR_SEARCH_ENTRY(CVxVariant*, SearchFixed, , searchPath)
QDR_SEARCH_ENTRY(const CVxVariant*, SearchFixed, const, searchPath)
#undef QDR_SEARCH_ENTRY

const CVxVariant* CVxVariant::SearchFixedOneLevel(const char16_t* name) const {
  const auto* list = VariantAccess::listData(*this);
  if (!list || !name) return nullptr;
  ListLockScope lock;
  const int index = list->GetValue().indexOfLocked(name);
  return index >= 0 ? VariantAccess::items(list->GetValue())[index] : nullptr;
}

CVxVariant* CVxVariant::SearchFixedOneLevel(const char16_t* name) {
  return const_cast<CVxVariant*>(static_cast<const CVxVariant*>(this)->SearchFixedOneLevel(name));
}

CVxVariant* CVxVariant::SearchRecursiveLow(const std::function<bool(const CVxVariant*)>& predicate,
                                           const CVxVariant* node) const {
  if (!node) return nullptr;
  // The predicate is the caller's code: it runs with no lock held.
  for (std::size_t i = 0;; ++i) {
    const CVxVariant* child = childAt(*node, i);
    if (!child) return nullptr;
    if (predicate(child)) return const_cast<CVxVariant*>(child);
    if (CVxVariant* found = SearchRecursiveLow(predicate, child)) return found;
  }
}

CVxVariant* CVxVariant::SearchRecursive(std::function<bool(const CVxVariant*)> predicate) {
  return SearchRecursiveLow(predicate, this);
}

const CVxVariant* CVxVariant::SearchRecursive(std::function<bool(const CVxVariant*)> predicate) const {
  return SearchRecursiveLow(predicate, this);
}

// --- trace text -------------------------------------------------------------------------

void CVxVariant::TraceLow(CVxStringW* text, const CVxVariant& node, bool toDiagnostics, int depth) {
  CVxStringW line;
  const auto emit = [&] {
    if (text) *text += line;
    if (toDiagnostics) {
      VX_TRACE(u"%s", line.GetString());  // a "%" in a name or value is printed as it is
    }
  };
  if (depth < 0) {
    line = u"<variant version=\"1.0\">\r\n";
    emit();
    TraceLow(text, node, toDiagnostics, 0);
    line = u"</variant>\r\n";
    emit();
    return;
  }
  const CVxStringW indent(std::u16string(static_cast<std::size_t>(depth), u' '));
  const CVxStringW runType(node.GetRunType().GetName().GetString());
  if (VariantAccess::listData(node)) {
    line.Format(u"%s<%s runtype=\"%s\">\r\n", indent.GetString(), node.GetName().GetString(), runType.GetString());
    emit();
    for (std::size_t i = 0;; ++i) {
      const CVxVariant* child = childAt(node, i);
      if (!child) break;
      TraceLow(text, *child, toDiagnostics, depth + 1);
    }
    line.Format(u"%s</%s>\r\n", indent.GetString(), node.GetName().GetString());
    emit();
    return;
  }
  CVxStringW value;
  node.Write(value);  // empty for a node without a value and for an empty byte array
  line.Format(u"%s<%s runtype=\"%s\" value=\"%s\"/>\r\n", indent.GetString(), node.GetName().GetString(),
              runType.GetString(), value.GetString());
  emit();
}

CVxStringW& CVxVariant::Trace(CVxStringW& text, const CVxVariant& node) {
  CVxStringW result;  // built apart: `text` may be a value inside the traced tree
  {
    ListLockScope lock;  // no caller code runs during this walk: one lock for all of it
    TraceLow(&result, node, false, -1);
  }
  text = result;
  return text;
}

void CVxVariant::Trace(const CVxVariant& node) { TraceLow(nullptr, node, true, -1); }
