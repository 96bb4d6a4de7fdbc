// CVxRTTI.h - the class registry's face to the family's modules.
//
// The registry keeps one process-wide catalog of the classes that the module
// files of the library's own folder declare (see VxModuleDeclare.h), cached in
// "rttiCache.bin" in the platform's storage folder (VX_STORAGE_CACHE). A lookup
// by name finds a class's entry, loads its module when needed and resolves the
// creator "VX_ConstructorFor" + class name; Create and CreateAndQuery make
// objects through it. The first lookup of the process runs one catalog update;
// the _Fx forms never update, scan or load: they create only classes whose
// creator a lookup of this process already resolved.
//
// What a caller must know:
// - Results: VX_OK, or VX_E_NOTFOUND when nothing was found, there is no
//   registry object or the catalog lock failed; creations give null then.
//   Misses that point to a broken installation (a class without its module, a
//   module that does not load, a missing creator or one that returned null)
//   are reported through DiagAssertW.
// - Threads: every member may be called from any thread. One error-checking
//   mutex (the catalog lock) guards the catalog, the file-time map and the
//   loaded-module map; it comes before every other lock of the library and is
//   held while modules load and sections are read. A call made on a thread
//   that already holds it (a hook called during an update) is refused with the
//   recursion assertion. Creators run outside the lock.
// - Objects made here are released with CVxRTTI::Release. Records handed out
//   through the list form of FindClassImpl are the caller's to delete.
// - Modules loaded by the registry stay loaded for the life of the process.
//
// The static helpers AddRef .. GetCVxClassInfo act on a registry object held
// through any of its interface pointers: they reach its CVxClass part with
// GetClass and give a neutral result (0 or null, nothing changed) for a null
// object or a null class part. They are thread-safe as the count is atomic.
#pragma once

#include "qdr_system/containers/CVxList.h"
#include "qdr_system/core/VxDefs.h"
#include "qdr_system/rtti/CVxClass.h"
#include "qdr_system/rtti/CVxClassInfo.h"
#include "qdr_system/rtti/IVxInterface.h"
#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringW.h"
#include "qdr_system/variant/CVxVariant.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The class part of a handed-out catalog entry. Plain data: copies (and moves)
// copy every field.
struct QDR_API SVxRTTIClass {
  SVxRTTIClass();
  SVxRTTIClass(const SVxRTTIClass& other);
  SVxRTTIClass(SVxRTTIClass&& other);
  SVxRTTIClass& operator=(const SVxRTTIClass& other);
  SVxRTTIClass& operator=(SVxRTTIClass&& other);
  ~SVxRTTIClass();

  CVxStringW m_wsClassName;
  // "m_parent1" .. "m_parent9" of the entry's class declaration (empty where
  // the class offers fewer interfaces).
  CVxStringW m_wsParent[CVxClassInfo::kParentCount];
};

// One catalog entry as plain data. Copies (and moves) copy every field.
struct QDR_API SVxRTTICacheEntry {
  SVxRTTICacheEntry();
  SVxRTTICacheEntry(const SVxRTTICacheEntry& other);
  SVxRTTICacheEntry(SVxRTTICacheEntry&& other);
  SVxRTTICacheEntry& operator=(const SVxRTTICacheEntry& other);
  SVxRTTICacheEntry& operator=(SVxRTTICacheEntry&& other);
  ~SVxRTTICacheEntry();

  CVxStringW m_wsName;           // left empty by the registry
  unsigned __int64 m_uiCreator;  // the creator's address, 0 while not resolved
  SVxRTTIClass m_class;
  CVxStringW m_wsLibrary;  // canonical path of the declaring module file
  CVxStringW m_wsVersion;  // the module's file version text
  CVxVariant m_addInfo;    // the module's other records of the class (type change enabled)
};

class QDR_API CVxRTTI {
 public:
  // The registry object, made (and the cache read) by the first call; never
  // destroyed. std::bad_alloc of that first making passes to the caller.
  static CVxRTTI* getInstance();

  // Fills `result` with copies of the matching "RVxRTTICacheEntry" catalog
  // entries: with a class name, the entry of that name (its module loaded and
  // its creator resolved when not yet known); with an empty name, every entry
  // whose "m_parent1" equals `filter1` and "m_parent2" equals `filter2`
  // (empty filters pass everything). The result's type change is enabled.
  // VX_OK when at least one entry was found, else VX_E_NOTFOUND.
  static int FindClassImpl(CVxVariant& result, const CVxStringA& className, const CVxStringA& filter1,
                           const CVxStringA& filter2);
  // The same, converted (ConvertClassImpl) into new records that the caller
  // deletes.
  static int FindClassImpl(CVxList_specI<SVxRTTICacheEntry>& result, const CVxStringA& className,
                           const CVxStringA& filter1, const CVxStringA& filter2);
  // Appends one new record (global operator new; the caller deletes it) per
  // member of `entries`. Always VX_OK.
  static int ConvertClassImpl(CVxList_specI<SVxRTTICacheEntry>& result, CVxVariant& entries);

  // A new object of the class, holding its creation reference, or null. An
  // empty name takes the first catalog entry.
  static IVxInterface* Create(const char* className, SVxFileLine location = SVxFileLine("no file", 4294967295u));
  // The new object's view for the interface with exactly one reference (the
  // creation reference is dropped), or null; an object whose class lacks the
  // interface is destroyed again. The location is not used.
  static IVxInterface* CreateAndQuery(const char* className, const char* interfaceName,
                                      SVxFileLine location = SVxFileLine("no file", 4294967295u));
  // As Create and CreateAndQuery, with creators already resolved in this
  // process only: no update, no scan, no module loading; null, silently, when
  // the creator is not known.
  static IVxInterface* Create_Fx(const char* className, SVxFileLine location = SVxFileLine("no file", 4294967295u));
  static IVxInterface* CreateAndQuery_Fx(const char* className, const char* interfaceName,
                                         SVxFileLine location = SVxFileLine("no file", 4294967295u));

  // Not supported: VX_E_NOTSUPPORTED with a callback (never called),
  // VX_E_BADARG without one.
  static int ForEachObject(int (*callback)(IVxInterface* object, void* context), void* context);

  // Appends a deep copy of `entry` (an "RVxRTTICacheEntry" node named after
  // its class) to the catalog under the lock. VX_OK; VX_E_BADARG for a null
  // entry; VX_E_NOTFOUND when the lock fails. A "voidPtr" creator of the
  // entry counts as resolved in this process. The next update keeps the entry
  // only when its module file is listed and unchanged.
  static int AppendCatalogInRuntime(CVxVariant* entry);

  // Runs a catalog update over the changed module files. VX_OK, or
  // VX_E_NOTFOUND without a registry object or when the lock fails.
  static int UpdateCatalog();

  // The folder the registry scans: the library's own, ending with "/".
  const CVxStringW& GetFolder() const { return m_wsFolder; }

  // --- object model helpers ---------------------------------------------------
  // The count after the step; 0 for a null object or class part.
  static int AddRef(IVxInterface* object);
  // The count after the step (0 for the last release, which destroys the
  // object); 0 for a null object or class part.
  static int Release(IVxInterface* object);
  // The object's view for the interface with one reference added, or null.
  static IVxInterface* QueryInterface(IVxInterface* object, const char* interfaceName);
  // The object's class record, or null.
  static CVxClassInfo* GetCVxClassInfo(IVxInterface* object);

 private:
  friend struct CVxRTTIAccess;

  CVxRTTI();
  CVxRTTI(const CVxRTTI&);
  CVxRTTI& operator=(const CVxRTTI&);
  ~CVxRTTI();

  // The update: only-changed reads just the modules whose file time differs
  // from the stored one. VX_OK, or VX_E_NOTFOUND when the lock fails.
  int updateCatalog(bool onlyChanged);
  // Reads the cache into the catalog and the file-time map: VX_OK,
  // VX_E_NOTFOUND for a missing or damaged file, or the platform's status.
  int loadCatalog();
  // Writes the cache (a temporary file beside it, renamed into place): VX_OK,
  // or the platform's status when there is no storage folder.
  int saveCatalog();
  // The creator that a lookup of this process resolved for the class, or null.
  PFN_VxObjectConstructor getObjectConstructor_Fx(const CVxStringA& className);

  CVxStringW m_wsFolder;
};
