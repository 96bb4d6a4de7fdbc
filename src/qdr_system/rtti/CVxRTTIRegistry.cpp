// CVxRTTIRegistry.cpp - the class registry's state and load steps, the
// registry object, class lookup, creation by name and the handed-out records.
#include "qdr_system/core/VxModule.h"
#include "qdr_system/profiler/CVxProfiler.h"
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/CVxRTTI_testing.h"
#include "rtti/RttiState.h"

#include "rtti/internal/RttiSetup.h"
#include "w32_system/VxModule.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace qdr_internal::rtti {

// Turns a class name into an object by way of one process-wide catalog. A lookup first lets the
// folder be scanned once, then takes the catalog lock, finds the entry, loads its module if needed
// and resolves the creator symbol; creation calls that creator after the lock is released. Creator
// addresses have a lock of their own and are handed out for a call only once trustCreator has
// recorded them. The catalog lock does not nest, so code that holds it must not start a lookup or
// an update.
LoadedModuleMap& loadedModules() {
  static LoadedModuleMap modules;
  return modules;
}

CVxVariant& catalog() {
  static CVxVariant entries;
  return entries;
}

FileTimeMap& fileTimes() {
  static FileTimeMap times;
  return times;
}

// The lambda runs once, on the first call, and C++ makes that initialization thread-safe, so
// threads that race here still share one mutex.
pthread_mutex_t& catalogLock() {
  // Never destroyed: a lookup during the exit sequence still finds a lock.
  static pthread_mutex_t* lock = [] {
    CVxProfiler1 scope;
    auto* mutex = new pthread_mutex_t;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // A relock by the holder fails with EDEADLK instead of deadlocking.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return mutex;
  }();
  return *lock;
}

// Set after the first lookup's scan and cleared by RttiResetForTest, which makes the next lookup
// scan again.
std::atomic<bool>& catalogUpdated() {
  static std::atomic<bool> updated{false};
  return updated;
}

std::atomic<unsigned>& sectionReads() {
  static std::atomic<unsigned> reads{0};
  return reads;
}

// A failed lock is reported, not thrown, and leaves the scope without the lock, so users test ok()
// before they touch the catalog.
CatalogLockScope::CatalogLockScope() {
  const int mres = pthread_mutex_lock(&catalogLock());
  if (mres == EDEADLK) {
    VX_REPORT_AT(kSourceFile, __LINE__, u"EDEADLK == mres", u"Error: RTTI - recursion on catalog cache not allowed.");
  } else if (mres != 0) {
    VX_REPORT_AT(kSourceFile, __LINE__, u"0 != mres", u"Error: RTTI - catalog cache mutex failed.");
  } else {
    m_locked = true;
  }
}

CatalogLockScope::~CatalogLockScope() {
  // A scope whose lock attempt failed must not unlock: after EDEADLK the mutex still belongs to an
  // outer scope of the same thread.
  if (m_locked) pthread_mutex_unlock(&catalogLock());
}

namespace {
// Allocated and never freed, like the set below, so that creators can still be checked while other
// statics are being destroyed.
std::mutex& creatorLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<void*>& trustedCreators() {
  static auto* creators = new std::set<void*>;
  return *creators;
}
}  // namespace

// Recording an address twice is harmless because the set keeps one copy; null is ignored, so
// callers can pass a failed symbol lookup straight in.
void trustCreator(void* creator) {
  if (!creator) return;
  std::lock_guard guard(creatorLock());
  trustedCreators().insert(creator);
}

// An address stored in the entry is not enough: it must also have been recorded in this process.
// Otherwise the result is null, and resolvedEntry looks the symbol up afresh.
PFN_VxObjectConstructor trustedCreatorOf(const CVxVariant& entry) {
  const CVxVariant& member = entry[u"m_creator"];
  if (member.GetRunType() != CVxVariantRunType::GetVoidPtr()) return nullptr;
  void* address = member.GetVoidPtr();
  if (!address) return nullptr;
  std::lock_guard guard(creatorLock());
  if (trustedCreators().count(address) == 0) return nullptr;
  return reinterpret_cast<PFN_VxObjectConstructor>(address);
}

// Handles are kept by exact path and the map has no lock of its own, so call this under the
// catalog lock. With `load` false it only tells whether the module was loaded through here before.
// A failed load is not remembered, so the next call tries again.
VX_HMODULE moduleForPath(const CVxStringW& path, bool load) {
  CVxProfiler1 scope;
  LoadedModuleMap& modules = loadedModules();
  auto found = modules.find(path);
  if (found != modules.end()) return found->second;
  if (!load) return nullptr;
  VX_HMODULE module = VX_LoadLibrary(path.GetString());
  if (!module) {
    CVxStringW message;
    message.Format(u"Error: CVxRTTI, can't load library '%s'.", path.GetString());
    VX_REPORT_AT(kSourceFile, __LINE__, u"true", message.GetString());
    return nullptr;
  }
  modules.emplace(path, module);
  return module;
}

// Class "Foo" gives "VX_ConstructorForFoo"; a module has to export its creator under exactly this
// name.
CVxStringA creatorSymbolName(const CVxStringW& className) {
  CVxStringA name("VX_ConstructorFor");
  name += CVxStringA(className.GetString());
  return name;
}

// The sample comes from the registered run types, so RttiRunTypes must have run before this is
// called.
bool hasShapeOf(const CVxVariant& node, const char16_t* runType) {
  const CVxVariantRunType type{CVxStringA(runType)};
  if (node.GetRunType() != type) return false;
  // The members' counts and run types; the content of list members is free.
  return CVxVariant::CompareStructure(node, CVxVariant::GetRunTypeSample(type), false) == 0;
}

}  // namespace qdr_internal::rtti

using namespace qdr_internal::rtti;

// --- load steps ------------------------------------------------------------------

namespace qdr_internal::setup {

void RttiRunTypes() {
  const CVxStringW empty;
  const CVxListVariant emptyList;
  // The nine parent names must stay numbered 1 to 9 without a gap, since ConvertClassImpl builds
  // them from a digit.
  CVxVariant rttiClass = CVxVariant::CreateStruct(
      kRunTypeClass, {CVxVariant(empty, u"m_parent1"), CVxVariant(empty, u"m_parent2"), CVxVariant(empty, u"m_parent3"),
                      CVxVariant(empty, u"m_parent4"), CVxVariant(empty, u"m_parent5"), CVxVariant(empty, u"m_parent6"),
                      CVxVariant(empty, u"m_parent7"), CVxVariant(empty, u"m_parent8"), CVxVariant(empty, u"m_parent9"),
                      CVxVariant(emptyList, u"m_additional")});
  CVxVariant::RegisterRunType(rttiClass);

  const int one = 1;
  CVxVariant classDesc = CVxVariant::CreateStruct(
      kRunTypeClassDesc,
      {CVxVariant(one, u"m_version"), CVxVariant(empty, u"m_shortName"), CVxVariant(empty, u"m_fullName")});
  CVxVariant::RegisterRunType(classDesc);

  void* const noCreator = nullptr;
  // Keep m_class first: buildEntry and ConvertClassImpl reach it as member 0. It is made from the
  // class run type, which is why that type is registered above.
  CVxVariant cacheEntry = CVxVariant::CreateStruct(
      kRunTypeCacheEntry,
      {CVxVariant(CVxVariantRunType(CVxStringA(kRunTypeClass)), u"m_class"), CVxVariant(noCreator, u"m_creator"),
       CVxVariant(empty, u"m_library"), CVxVariant(empty, u"m_version"), CVxVariant(emptyList, u"m_addInfo")});
  CVxVariant::RegisterRunType(cacheEntry);
}

// Calling the accessors builds their statics now, in this order. Statics are destroyed in reverse,
// so when this is their first use the module map outlives the catalog.
void RttiMaps() {
  loadedModules();
  catalog();
  fileTimes();
}

void RttiCatalogLock() { catalogLock(); }

}  // namespace qdr_internal::setup

// --- the registry object -------------------------------------------------------------

CVxRTTI* CVxRTTI::getInstance() {
  // The first call runs the constructor, which loads the stored catalog. Nothing reached from that
  // constructor may call getInstance, since re-entering the initialization of a static is
  // undefined behaviour.
  static CVxRTTI* instance = new CVxRTTI;
  return instance;
}

CVxRTTI::CVxRTTI() {
  CVxProfiler1 scope;
  // The folder of the library's own file, with its last separator.
  const std::u16string path = VX_GetQdrModuleFileName();
  // For "/opt/x/lib.so" the last separator is at index 6, so the first 7 characters, "/opt/x/",
  // are kept. Both separator forms are accepted.
  const std::size_t cut = path.find_last_of(u"/\\");
  m_wsFolder = cut == std::u16string::npos ? path : path.substr(0, cut + 1);
  loadCatalog();
}

CVxRTTI::CVxRTTI(const CVxRTTI&) {}

CVxRTTI& CVxRTTI::operator=(const CVxRTTI&) { return *this; }

CVxRTTI::~CVxRTTI() = default;

// --- lookup ----------------------------------------------------------------------------

namespace {

// The first lookup of the process reads the folder (the catalog stays as it is
// afterwards until the next explicit update).
void ensureCatalogUpdated(CVxRTTI* registry) {
  // The acquire load pairs with the release store, so a thread that sees true also sees the
  // finished update. Two threads may both see false and both update; the catalog lock makes them
  // take turns. Call this before taking that lock, because the update takes it too.
  if (!catalogUpdated().load(std::memory_order_acquire)) {
    CVxRTTIAccess::update(*registry, true);
    catalogUpdated().store(true, std::memory_order_release);
  }
}

// Under the catalog lock: the entry of class `name` with its creator resolved
// (its module loaded and the creator looked up on first use); null when the
// class is unknown or its creator cannot be found.
CVxVariant* resolvedEntry(CVxVariant& entries, const CVxStringW& name) {
  const int index = entries.IndexOf(name);
  if (index < 0) return nullptr;
  CVxVariant& entry = entries[index];
  // The usual path after first use: no module load and no symbol lookup.
  if (trustedCreatorOf(entry)) return &entry;
  VX_HMODULE module = moduleForPath(entry[u"m_library"].GetCVxStringW(), true);
  if (!module) return nullptr;
  const CVxStringA symbol = creatorSymbolName(name);
  void* creator = VX_GetSymbol(module, symbol.GetString());
  if (!creator) {
    CVxStringW message;
    message.Format(u"Error: CVxRTTI, can't find function '%hs' in library '%s'.", symbol.GetString(),
                   entry[u"m_library"].GetCVxStringW().GetString());
    VX_REPORT_AT(kSourceFile, __LINE__, u"true", message.GetString());
    return nullptr;
  }
  // Recorded before the entry is returned, because Create passes the entry to trustedCreatorOf and
  // would get null otherwise.
  trustCreator(creator);
  CVxVariant& member = entry[u"m_creator"];
  // Type changes are allowed just for this assignment, so that the pointer can be stored whatever
  // the member held, and are then barred again.
  member.EnableTypeChange(true);
  member = creator;
  member.EnableTypeChange(false);
  return &entry;
}

}  // namespace

// A given name yields at most one entry, with its creator resolved, and the filters are ignored.
// An empty name lists the entries that pass both filters, without loading modules or resolving
// creators.
int CVxRTTI::FindClassImpl(CVxVariant& result, const CVxStringA& className, const CVxStringA& filter1,
                           const CVxStringA& filter2) {
  CVxProfiler1 scope;
  CVxRTTI* registry = getInstance();
  if (!registry) return VX_E_NOTFOUND;
  result.EnableTypeChange(true);
  // Must come before the lock scope below: the update locks the catalog itself and would fail with
  // EDEADLK.
  ensureCatalogUpdated(registry);
  result.MakeNull();

  CatalogLockScope lock;
  if (!lock.ok()) return VX_E_NOTFOUND;
  CVxVariant& entries = catalog();
  if (!className.IsEmpty()) {
    if (CVxVariant* entry = resolvedEntry(entries, CVxStringW(className.GetString()))) result.Append(*entry);
  } else {
    const int count = entries.GetCount();
    for (int i = 0; i < count; ++i) {
      const CVxVariant& entry = entries[i];
      const CVxVariant& declaration = entry[u"m_class"];
      // An empty filter lets everything pass. With filter1 "A" and filter2 empty, each entry whose
      // first parent is exactly "A" is listed, whatever its second parent.
      if (!filter1.IsEmpty() && !filter1.Equals(declaration[u"m_parent1"].GetCVxStringW().GetString())) continue;
      if (!filter2.IsEmpty() && !filter2.Equals(declaration[u"m_parent2"].GetCVxStringW().GetString())) continue;
      result.Append(entry);
    }
  }
  return result.GetCount() > 0 ? VX_OK : VX_E_NOTFOUND;
}

int CVxRTTI::FindClassImpl(CVxList_specI<SVxRTTICacheEntry>& result, const CVxStringA& className,
                           const CVxStringA& filter1, const CVxStringA& filter2) {
  CVxProfiler1 scope;
  CVxVariant found;
  const int status = FindClassImpl(found, className, filter1, filter2);
  // Runs even when nothing was found; `found` is then empty and adds no records. Records already
  // in `result` stay there.
  ConvertClassImpl(result, found);
  return status;
}

int CVxRTTI::ConvertClassImpl(CVxList_specI<SVxRTTICacheEntry>& result, CVxVariant& entries) {
  const int count = entries.GetCount();
  for (int i = 0; i < count; ++i) {
    const CVxVariant& entry = entries[i];
    // Held by the unique_ptr until it is complete, so an exception in between does not leak it;
    // release() then hands it to the list.
    auto record = std::make_unique<SVxRTTICacheEntry>();
    record->m_addInfo.EnableTypeChange(true);
    record->m_addInfo = entry[u"m_addInfo"];
    record->m_class.m_wsClassName = entry.GetName();
    const CVxVariant& declaration = entry[0];
    for (int p = 0; p < CVxClassInfo::kParentCount; ++p) {
      char16_t member[] = u"m_parent1";
      // Index 8 is the digit: p = 0 gives "m_parent1" and p = 3 gives "m_parent4". One digit is
      // enough for up to nine parents.
      member[8] = static_cast<char16_t>(u'1' + p);
      record->m_class.m_wsParent[p] = declaration[static_cast<const char16_t*>(member)].GetCVxStringW();
    }
    const CVxVariant& creator = entry[u"m_creator"];
    // Without a void pointer in the entry, m_uiCreator stays 0 from the constructor.
    if (creator.GetRunType() == CVxVariantRunType::GetVoidPtr())
      record->m_uiCreator = reinterpret_cast<std::uintptr_t>(creator.GetVoidPtr());
    record->m_wsLibrary = entry[u"m_library"].GetCVxStringW();
    record->m_wsVersion = entry[u"m_version"].GetCVxStringW();
    result.Append(record.release());
  }
  return VX_OK;
}

// The quick path: it neither scans the folder nor loads a module, so a class whose creator has not
// been resolved yet gives null even if the catalog lists it.
PFN_VxObjectConstructor CVxRTTI::getObjectConstructor_Fx(const CVxStringA& className) {
  CVxProfiler1 scope;
  CatalogLockScope lock;
  if (!lock.ok()) return nullptr;
  const CVxVariant& entries = catalog();
  const int index = entries.IndexOf(CVxStringW(className.GetString()));
  return index >= 0 ? trustedCreatorOf(entries[index]) : nullptr;
}

// --- creation ----------------------------------------------------------------------------

namespace {

IVxInterface* callCreator(PFN_VxObjectConstructor creator, const SVxFileLine& location) {
  IVxInterface* object = creator(location.m_pszFile, location.m_uiLine);
  if (!object)
    VX_REPORT_AT(kSourceFile, __LINE__, u"NULL == retObject", u"Error: CVxRTTI, ObjectConstructorFn returned NULL.");
  return object;
}

// The view for the interface, then the creation reference dropped: the
// caller holds exactly the view's reference.
IVxInterface* queryAndDropCreation(IVxInterface* object, const char* interfaceName) {
  // The interface is queried before the creation reference goes, since dropping the last reference
  // first could end the object. If the query fails, the release still happens and the caller gets
  // null with nothing to release.
  if (!object) return nullptr;
  IVxInterface* view = nullptr;
  {
    CVxProfiler1 scope;
    if (CVxClass* part = object->GetClass()) view = part->QueryInterface(interfaceName);
  }
  {
    CVxProfiler1 scope;
    if (CVxClass* part = object->GetClass()) part->Release();
  }
  return view;
}

// Passed by the CreateAndQuery forms, which ignore the location given to them.
const SVxFileLine kNoLocation("no file", 4294967295u);

}  // namespace

IVxInterface* CVxRTTI::Create(const char* className, SVxFileLine location) {
  CVxProfiler1 scope;
  CVxRTTI* registry = getInstance();
  if (!registry) return nullptr;
  const CVxStringA name(className ? className : "");
  // A named class: its creator is read from the catalog entry itself, with no
  // copy of the entry. No name: the first entry of the whole list.
  bool found = false;
  PFN_VxObjectConstructor creator = nullptr;
  if (name.IsEmpty()) {
    CVxVariant all;
    found = FindClassImpl(all, name, CVxStringA(), CVxStringA()) == VX_OK;
    // `all` is a copy made under the lock, so its first entry can be read here after the lock is
    // gone.
    if (found) creator = trustedCreatorOf(all[0]);
  } else {
    ensureCatalogUpdated(registry);
    CatalogLockScope lock;
    if (lock.ok()) {
      if (const CVxVariant* entry = resolvedEntry(catalog(), CVxStringW(name.GetString()))) {
        found = true;
        creator = trustedCreatorOf(*entry);
      }
    }
  }
  // Also reached when the catalog lock could not be taken or the module or symbol failed to
  // resolve, so the message may follow a more exact one.
  if (!found) {
    CVxStringW message;
    message.Format(u"Error: CVxRTTI, can't find class '%hs' on directory '%s'.", name.GetString(),
                   registry->m_wsFolder.GetString());
    VX_REPORT_AT(kSourceFile, __LINE__, u"true", message.GetString());
    return nullptr;
  }
  if (!creator) {
    VX_REPORT_AT(kSourceFile, __LINE__, u"NULL == retObject", u"Error: CVxRTTI, bad ObjectConstructorFn.");
    return nullptr;
  }
  // The catalog lock is already released here, so a constructor may itself look up or create other
  // classes.
  return callCreator(creator, location);
}

// Unlike Create, it returns null without a report when the class has no resolved creator.
IVxInterface* CVxRTTI::Create_Fx(const char* className, SVxFileLine location) {
  CVxProfiler1 scope;
  CVxRTTI* registry = getInstance();
  if (!registry) return nullptr;
  PFN_VxObjectConstructor creator = registry->getObjectConstructor_Fx(CVxStringA(className ? className : ""));
  return creator ? callCreator(creator, location) : nullptr;
}

IVxInterface* CVxRTTI::CreateAndQuery(const char* className, const char* interfaceName, SVxFileLine) {
  CVxProfiler1 scope;
  return queryAndDropCreation(Create(className, kNoLocation), interfaceName);
}

IVxInterface* CVxRTTI::CreateAndQuery_Fx(const char* className, const char* interfaceName, SVxFileLine) {
  CVxProfiler1 scope;
  return queryAndDropCreation(Create_Fx(className, kNoLocation), interfaceName);
}

// The callback is never called; the status only tells a missing callback from an unsupported
// request.
int CVxRTTI::ForEachObject(int (*callback)(IVxInterface*, void*), void*) {
  CVxProfiler1 scope;
  return callback ? VX_E_NOTSUPPORTED : VX_E_BADARG;
}

// The entry lasts until the next rebuild: updateCatalog keeps only entries that belong to module
// files it finds in the folder.
int CVxRTTI::AppendCatalogInRuntime(CVxVariant* entry) {
  if (!entry) return VX_E_BADARG;
  CatalogLockScope lock;
  if (!lock.ok()) return VX_E_NOTFOUND;
  CVxVariant& entries = catalog();
  entries.EnableTypeChange(true);
  entries.Append(*entry);
  entries.EnableTypeChange(false);
  // A caller of this process hands the creator over: it may be called.
  const CVxVariant& creator = (*entry)[u"m_creator"];
  if (creator.GetRunType() == CVxVariantRunType::GetVoidPtr()) trustCreator(creator.GetVoidPtr());
  return VX_OK;
}

int CVxRTTI::UpdateCatalog() {
  CVxProfiler1 scope;
  CVxRTTI* registry = getInstance();
  // The true argument lets files with an unchanged time reuse their catalog entries instead of
  // being read again.
  return registry ? registry->updateCatalog(true) : VX_E_NOTFOUND;
}

// --- handed-out records ---------------------------------------------------------------------

SVxRTTIClass::SVxRTTIClass() = default;
SVxRTTIClass::SVxRTTIClass(const SVxRTTIClass& other) = default;
// Moving is done by copying, here and in the cache entry below, so the source keeps its values.
SVxRTTIClass::SVxRTTIClass(SVxRTTIClass&& other) : SVxRTTIClass(static_cast<const SVxRTTIClass&>(other)) {}
SVxRTTIClass& SVxRTTIClass::operator=(const SVxRTTIClass& other) = default;
SVxRTTIClass& SVxRTTIClass::operator=(SVxRTTIClass&& other) { return *this = static_cast<const SVxRTTIClass&>(other); }
SVxRTTIClass::~SVxRTTIClass() = default;

SVxRTTICacheEntry::SVxRTTICacheEntry() : m_uiCreator(0) {}
SVxRTTICacheEntry::SVxRTTICacheEntry(const SVxRTTICacheEntry& other)
    : m_wsName(other.m_wsName),
      m_uiCreator(other.m_uiCreator),
      m_class(other.m_class),
      m_wsLibrary(other.m_wsLibrary),
      m_wsVersion(other.m_wsVersion),
      m_addInfo(other.m_addInfo) {
  // Switched on explicitly so that the new record can later take additional records of another
  // type.
  m_addInfo.EnableTypeChange(true);
}
SVxRTTICacheEntry::SVxRTTICacheEntry(SVxRTTICacheEntry&& other)
    : SVxRTTICacheEntry(static_cast<const SVxRTTICacheEntry&>(other)) {}
SVxRTTICacheEntry& SVxRTTICacheEntry::operator=(const SVxRTTICacheEntry& other) {
  if (this == &other) return *this;
  m_wsName = other.m_wsName;
  m_uiCreator = other.m_uiCreator;
  m_class = other.m_class;
  m_wsLibrary = other.m_wsLibrary;
  m_wsVersion = other.m_wsVersion;
  // Must precede the assignment, because the source's m_addInfo may have a different type from the
  // one held here.
  m_addInfo.EnableTypeChange(true);
  m_addInfo = other.m_addInfo;
  return *this;
}
SVxRTTICacheEntry& SVxRTTICacheEntry::operator=(SVxRTTICacheEntry&& other) {
  return *this = static_cast<const SVxRTTICacheEntry&>(other);
}
SVxRTTICacheEntry::~SVxRTTICacheEntry() = default;

// --- what tests and benchmarks use -------------------------------------------------------------

namespace qdr_internal {

// A null folder counts as empty. "/tmp/x" becomes "/tmp/x/", matching the trailing separator that
// the constructor keeps.
int RttiResetForTest(const char16_t* folder) {
  CVxRTTI* registry = CVxRTTIAccess::instance();
  {
    CatalogLockScope lock;
    if (!lock.ok()) return VX_E_NOTFOUND;
    CVxStringW path(folder ? folder : u"");
    if (!path.IsEmpty() && path.GetLastChar() != u'/' && path.GetLastChar() != u'\\') path += u'/';
    CVxRTTIAccess::setFolder(*registry, path);
  }
  // Makes the next lookup scan the new folder instead of relying on the earlier scan.
  catalogUpdated().store(false, std::memory_order_release);
  return CVxRTTIAccess::load(*registry);
}

// The count runs on for the whole process and is not reset, so compare two readings to measure one
// update.
unsigned RttiSectionReadsForTest() { return sectionReads().load(std::memory_order_relaxed); }

// Returns copies taken under the lock; an empty list can also mean that the lock failed.
std::vector<std::pair<std::u16string, __int64>> RttiFileTimesForTest() {
  std::vector<std::pair<std::u16string, __int64>> times;
  CatalogLockScope lock;
  if (!lock.ok()) return times;
  for (const auto& [path, node] : fileTimes()) times.emplace_back(path.GetStdString(), node.time);
  return times;
}

void RttiCatalogForTest(CVxVariant& out) {
  CatalogLockScope lock;
  out.EnableTypeChange(true);
  // If the lock failed, `out` keeps its old content.
  if (lock.ok()) out = catalog();
}

}  // namespace qdr_internal
