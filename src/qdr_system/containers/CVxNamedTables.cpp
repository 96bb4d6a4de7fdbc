// CVxNamedTables.cpp - the two named tables.
#include "qdr_system/containers/CVxNamedTables.h"

#include "containers/internal/ContainersSetup.h"
#include "qdr_system/strings/CVxStringW.h"

#include <map>
#include <mutex>

namespace {

using NameMap = std::map<CVxStringW, int>;
using Guard = std::lock_guard<std::recursive_mutex>;

// Each map is made by the load step (qdr_internal::setup::NamedTableMaps), so that it is
// destroyed at exit in the reverse order of the static set-up.
NameMap& intTable() {
  static NameMap map;
  return map;
}
NameMap& referenceTable() {
  static NameMap map;
  return map;
}

// Each table's lock: made on first use, never destroyed.
std::recursive_mutex& intTableLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}
std::recursive_mutex& referenceTableLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

}  // namespace

// Load step: the empty map of CVxIntLookupTable, then that of CVxNamedReference.
void qdr_internal::setup::NamedTableMaps() {
  intTable();
  referenceTable();
}

bool CVxIntLookupTable::ExistsEntry(const char16_t* name) {
  Guard guard(intTableLock());
  return intTable().count(CVxStringW(name)) != 0;
}

int CVxIntLookupTable::GetInt(const char16_t* name) {
  Guard guard(intTableLock());
  const NameMap& map = intTable();
  const auto found = map.find(CVxStringW(name));
  return found != map.end() ? found->second : 0;
}

void CVxIntLookupTable::SetInt(const char16_t* name, int value) {
  Guard guard(intTableLock());
  intTable()[CVxStringW(name)] = value;
}

unsigned int CVxIntLookupTable::GetCount() {
  Guard guard(intTableLock());
  return static_cast<unsigned int>(intTable().size());
}

int CVxNamedReference::AddRef(const char16_t* name) {
  Guard guard(referenceTableLock());
  return ++referenceTable()[CVxStringW(name)];
}

int CVxNamedReference::GetRefCount(const char16_t* name) {
  Guard guard(referenceTableLock());
  const NameMap& map = referenceTable();
  const auto found = map.find(CVxStringW(name));
  return found != map.end() ? found->second : 0;
}

int CVxNamedReference::Release(const char16_t* name) {
  Guard guard(referenceTableLock());
  NameMap& map = referenceTable();
  const auto found = map.find(CVxStringW(name));
  if (found == map.end()) return -1;
  const int count = --found->second;
  if (count <= 0) map.erase(found);
  return count;
}

unsigned int CVxNamedReference::GetCount() {
  Guard guard(referenceTableLock());
  return static_cast<unsigned int>(referenceTable().size());
}
