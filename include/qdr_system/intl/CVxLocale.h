// CVxLocale.h - the translation manager and the VX_GetTranslation entry points.
//
// CVxLocale is one process-wide object holding the message catalogs of all
// modules (CVxMsgCatalog), the language settings and pools of interned texts.
// It answers: what is the translation of this message for this source file.
// A message without a translation comes back as itself, interned: the pointer
// stays valid until CVxLocale::Free (at module detach), and equal texts give
// the same pointer. A translation found in a catalog stays valid until that
// catalog is removed.
//
// Catalogs are accepted only when their "Project-Id-Version" equals the
// library's fixed project id (CVxLocale::ProjectId(), a build setting) and no
// catalog of the same language is there yet. A module's catalogs are its
// numbered resources, the resource id being the Windows language id; the
// module frame hands the library's own to VX_CVxRscDataToCVxLocale at attach,
// and other modules do the same from theirs.
//
// Threads: lookups may run on several threads at once, also while other
// threads add or remove catalogs (a plug-in host unloads modules while it
// translates): a lookup reads the list of catalogs as it was when it began,
// and a removed catalog is freed only after the lookups that may read it have
// ended. Changes of the list are serialised; the pools are locked; the
// statistics are atomic. The language settings and the module-language map
// are not locked: callers keep language changes apart from lookups.
#pragma once

#include "qdr_system/core/VxDefs.h"
#include "qdr_system/intl/CVxMsgCatalog.h"
#include "w32_system/VxModule.h"
#include "w32_system/VxResources.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QDR_API CVxLocale {
 public:
  // The live instance, made on first use; null once it was destroyed at exit.
  static CVxLocale* getInstance();

  // The project id an accepted catalog carries.
  static const char* ProjectId();

  // Reads the whole catalog file at `path` (narrow text in the host's
  // LC_CTYPE; "\" means "/") and adds it with no module and language -1.
  // False when the file cannot be read or the catalog is refused.
  static bool AddCatalog(const char* path);
  // Adds a copy of the catalog image. False when it does not load, carries
  // another project id, or a catalog of that language with that project id
  // exists already.
  static bool AddCatalog(const void* data, unsigned int size, VX_HMODULE module, int language);

  // Frees every catalog and both pools: every text handed out before is gone.
  void Free();
  // Frees every catalog; interned texts stay valid. True.
  static bool RemoveAllCatalogs();
  // language -1: every catalog of the module; otherwise the first catalog of
  // the module with that language. True.
  static bool RemoveCatalog(VX_HMODULE module, int language);
  // Every catalog whose project id equals the text ignoring case. True.
  static bool RemoveCatalog(const char* projectId);
  // Every catalog whose language differs from the global language. True.
  static bool RemoveUnusedCatalogs();

  // Language settings (Windows language ids, -1 unset). The setters return
  // the previous value. Without an instance the getters give -1 and the
  // setters change nothing and give -1.
  static int GetLangID();
  static int SetLangID(int language);
  static int GetSecondaryLangID();
  static int SetSecondaryLangID(int language);
  // The module's own language, or the global language when it has none.
  static int GetModuleLangId(VX_HMODULE module);
  // Sets the module's language; returns the earlier one, or -1.
  static int SetModuleLangId(VX_HMODULE module, int language);

  // Writes the list separator of the language (low 16 bits taken) or of the
  // locale name ("de-DE", "de_DE") and a NUL into `buffer` (room for 5 units):
  // ";" where the locale's decimal separator is a comma, "," otherwise. A
  // null buffer is left alone.
  static void GetListSeparator(int language, char16_t* buffer);
  static void GetListSeparator(const char16_t* localeName, char16_t* buffer);

  // Total time spent in lookups (units of VX_GetTimeCounter) and their number.
  static void GetStatistics(double& timeUsed, unsigned int& count);

  // The translation for the caller's source file (the path its compiler
  // gives, or null). Null only for a null id or without an instance.
  static const char* GetStrA(const char* id, const char* sourceFile);
  static const char16_t* GetStrW(const char* id, const char* sourceFile);
  // With an optional plural id and count and an optional context (null or
  // empty: none). A miss gives the plural id when there is one and the global
  // language's plural index for n is not 0, else the id.
  static const char16_t* GetStrW(const char16_t* id, const char16_t* pluralId, int n, const char16_t* context,
                                 const char* sourceFile);

  static CVxLocale* ps_instance;
  // Statistics, updated by every lookup.
  static std::atomic<double> m_dTimeUsed;
  static std::atomic<unsigned int> m_uiCounter;

 private:
  struct Pools;
  struct CatalogList;

  CVxLocale();
  ~CVxLocale();
  // Copies of the one instance do nothing.
  CVxLocale(const CVxLocale&);
  CVxLocale& operator=(const CVxLocale&);

  // The helpers are hidden so that calls among them stay direct.
#define QDR_INTL_HIDDEN __attribute__((visibility("hidden")))
  // getInstance without a call through the export table.
  QDR_INTL_HIDDEN static CVxLocale* liveInstance();
  template <class Lookup>
  QDR_INTL_HIDDEN static auto lookUp(const char* sourceFile, Lookup&& tryCatalog) -> decltype(tryCatalog(nullptr));
  // Adds the catalog unless one of its language and project id is there;
  // false (and the catalog freed) then.
  QDR_INTL_HIDDEN bool insertCatalog(std::unique_ptr<CVxMsgCatalog> catalog);
  // Takes every catalog for which `remove` is true out of the list
  // (`firstOnly`: the first) and frees it once no lookup can read it.
  template <class Predicate>
  QDR_INTL_HIDDEN void removeCatalogs(Predicate&& remove, bool firstOnly);
  // Publishes `list` in place of the current list, waits until no lookup reads
  // the old one, then frees it and the `removed` catalogs. Under m_catalogLock.
  QDR_INTL_HIDDEN void replaceList(CatalogList* list, std::vector<CVxMsgCatalog*>& removed);
  QDR_INTL_HIDDEN Pools& pools();  // under m_poolLock
#undef QDR_INTL_HIDDEN

  // The catalogs in search order (by depth, then project path), immutable
  // once published; null while there are none.
  std::atomic<CatalogList*> m_pCatalogList{nullptr};
  std::mutex m_catalogLock;  // serialises changes of the list
  int m_iLangId = -1;
  int m_iSecondaryLangId = -1;
  std::mutex m_poolLock;
  std::unique_ptr<Pools> m_pPools;
};

// Entry points of the library and its modules. The id, plural id and context
// must not be null (an empty text means none); an empty id gives a static
// empty text at once. `sourceFile` is the caller's __FILE__ or null.
QDR_API const char* VX_GetTranslation(const char* id, const char* sourceFile);
QDR_API const char16_t* VX_GetTranslation(const char16_t* id, const char* sourceFile);
QDR_API const char16_t* VX_GetTranslation(const char16_t* id, const char16_t* context, const char* sourceFile);
QDR_API const char16_t* VX_GetTranslation(const char16_t* id, const char16_t* pluralId, int n, const char* sourceFile);
QDR_API const char16_t* VX_GetTranslation(const char16_t* id, const char16_t* pluralId, int n, const char16_t* context,
                                          const char* sourceFile);
// The character argument only selects the result type.
QDR_API const char* VX_GetTranslationEX(const char* id, char, const char* sourceFile);
QDR_API const char16_t* VX_GetTranslationEX(const char* id, char16_t, const char* sourceFile);
QDR_API const char16_t* VX_GetTranslationEX(const char16_t* id, char16_t, const char* sourceFile);

// Adds each numbered resource of the collection (skipping empty ones) as a
// catalog of the collection's module, the resource id being its language.
// Refused catalogs are skipped. Returns VX_OK.
QDR_API int VX_CVxRscDataToCVxLocale(const CVxRscData& resources);
