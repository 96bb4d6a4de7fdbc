// RttiState.h - the class registry's process-wide state, shared by its source
// files: the catalog, the file-time and loaded-module maps, the catalog lock,
// the creators resolved in this process, and helpers that several steps use.
//
// The maps and the catalog are made by the library's load (its RttiMaps and
// RttiCatalogLock steps) and guarded by the catalog lock; the set of resolved creators has a
// leaf lock of its own.
#pragma once

#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/variantinfo/CVxLiteVariantR.h"
#include "w32_system/VxModule.h"

#include <atomic>
#include <map>
#include <pthread.h>

namespace qdr_internal::rtti {

// The source file name that the registry's reports carry.
inline constexpr const char* kSourceFile = "rtti\\rtti";

inline constexpr const char16_t* kRunTypeClass = u"RVxRttiClass";
inline constexpr const char16_t* kRunTypeClassDesc = u"RVxRttiClassDesc";
inline constexpr const char16_t* kRunTypeCacheEntry = u"RVxRTTICacheEntry";

// One module file's scan state: its file time (100-ns ticks since 1601) and
// whether it gave the catalog an entry during the running update.
struct FileTimeNode {
  __int64 time = 0;
  bool contributed = false;
};

using FileTimeMap = std::map<CVxStringW, FileTimeNode>;
using LoadedModuleMap = std::map<CVxStringW, VX_HMODULE>;

// Made by the RttiMaps load step, in this order; destroyed at unload.
LoadedModuleMap& loadedModules();
CVxVariant& catalog();
FileTimeMap& fileTimes();
// Made by the RttiCatalogLock load step; never destroyed.
pthread_mutex_t& catalogLock();

// The flag that makes the first lookup of the process run the update.
std::atomic<bool>& catalogUpdated();
// The number of module files whose sections updates read.
std::atomic<unsigned>& sectionReads();

// Holds the catalog lock for its scope. A failed lock (a relock by the
// holding thread, EDEADLK, or another error) is reported; ok() is then false.
class CatalogLockScope {
 public:
  CatalogLockScope();
  ~CatalogLockScope();
  CatalogLockScope(const CatalogLockScope&) = delete;
  CatalogLockScope& operator=(const CatalogLockScope&) = delete;
  bool ok() const { return m_locked; }

 private:
  bool m_locked = false;
};

// Creators resolved in this process (and those a caller appended): the only
// addresses the registry ever calls.
void trustCreator(void* creator);
// The entry's creator when its "m_creator" is a "voidPtr" holding a trusted
// address, else null.
PFN_VxObjectConstructor trustedCreatorOf(const CVxVariant& entry);

// The loaded module of that path; loads it when `load` is set and it is not
// loaded yet (a failure is reported). Null when there is none. The caller
// holds the catalog lock.
VX_HMODULE moduleForPath(const CVxStringW& path, bool load);

// "VX_ConstructorFor" + the class name, as 8-bit text.
CVxStringA creatorSymbolName(const CVxStringW& className);

// Whether the node has the shape of a registered run type (member counts and
// run types, all the way down).
bool hasShapeOf(const CVxVariant& node, const char16_t* runType);

// Replaces the catalog and the file-time map with what the cache buffer in
// `reader` gives (the load's steps after the file was read). The caller holds
// the catalog lock. VX_OK, or VX_E_NOTFOUND when a level is missing.
int readCache(CVxLiteVariantR& reader);

}  // namespace qdr_internal::rtti

// Reaches the registry's private members for the library's own steps.
struct CVxRTTIAccess {
  static CVxRTTI* instance() { return CVxRTTI::getInstance(); }
  static int load(CVxRTTI& registry) { return registry.loadCatalog(); }
  static int update(CVxRTTI& registry, bool onlyChanged) { return registry.updateCatalog(onlyChanged); }
  static void setFolder(CVxRTTI& registry, const CVxStringW& folder) { registry.m_wsFolder = folder; }
};
