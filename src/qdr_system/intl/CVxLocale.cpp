// CVxLocale.cpp - the translation manager: catalog list, languages, lookups
// and the interned texts of misses.
#include "qdr_system/intl/CVxLocale.h"

#include "intl/internal/IntlSetup.h"

#include "qdr_system/strings/CVxStringA.h"
#include "qdr_system/strings/CVxStringW.h"
#include "w32_system/VxFile.h"
#include "w32_system/VxStrings.h"
#include "w32_system/VxTimeCounter.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#ifndef QDR_CATALOG_PROJECT_ID
#error "QDR_CATALOG_PROJECT_ID (the project id of accepted catalogs) is set by the build"
#endif

namespace {

constexpr char kEmptyTextA[1] = {'\0'};
constexpr char16_t kEmptyTextW[1] = {u'\0'};

// Per-module languages: made empty by the static set-up at load (or by an
// earlier first use), destroyed at exit, read by every lookup and never
// locked (callers keep language changes apart). The flag is constant-
// initialised, so lookups made by destructors that run after the map's see
// that it is gone and use the global language.
std::atomic<bool> gModuleLanguagesGone{false};
struct ModuleLanguages {
  std::map<VX_HMODULE, int> map;
  ~ModuleLanguages() { gModuleLanguagesGone.store(true, std::memory_order_relaxed); }
};
// Null once the map was destroyed.
std::map<VX_HMODULE, int>* moduleLanguages() {
  if (gModuleLanguagesGone.load(std::memory_order_relaxed)) return nullptr;
  static ModuleLanguages languages;
  return &languages.map;
}

// Windows language ids that the plural rules name, with their locales.
struct LanguageLocale {
  int language;
  const char* name;
};
constexpr LanguageLocale kLanguageLocales[] = {
    {1025, "ar_SA"}, {1029, "cs_CZ"}, {1031, "de_DE"}, {1033, "en_US"}, {1036, "fr_FR"}, {1038, "hu_HU"},
    {1040, "it_IT"}, {1041, "ja_JP"}, {1042, "ko_KR"}, {1045, "pl_PL"}, {1049, "ru_RU"}, {1051, "sk_SK"},
    {1054, "th_TH"}, {1055, "tr_TR"}, {1057, "id_ID"}, {2052, "zh_CN"}, {3082, "es_ES"},
};

void writeListSeparator(const QLocale& locale, char16_t* buffer) {
  buffer[0] = locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
  buffer[1] = u'\0';
}

// Lookups that read the catalog list, counted per epoch: a change publishes
// its new list, moves readers to the other epoch and waits until the old
// epoch's readers are gone before it frees what they may read. The counters
// are striped over cache lines by thread, so lookups on many threads do not
// contend on one line. Constant-initialised and never destroyed: lookups made
// by late destructors still find them.
class CatalogReaders {
 public:
  // Counts the calling thread in; the token goes to leave().
  unsigned enter() {
    const unsigned stripe = stripeOfThisThread();
    for (;;) {
      const unsigned epoch = m_epoch.load(std::memory_order_seq_cst);
      m_counters[epoch][stripe].value.fetch_add(1, std::memory_order_seq_cst);
      // A change that moved on in between may not have seen this reader.
      if (m_epoch.load(std::memory_order_seq_cst) == epoch) return epoch * kStripes + stripe;
      m_counters[epoch][stripe].value.fetch_sub(1, std::memory_order_release);
    }
  }
  void leave(unsigned token) {
    m_counters[token / kStripes][token % kStripes].value.fetch_sub(1, std::memory_order_release);
  }
  // Moves new readers to the other epoch and waits for the readers of the
  // current one. Called by one changer at a time.
  void waitForEarlierReaders() {
    const unsigned epoch = m_epoch.load(std::memory_order_seq_cst);
    m_epoch.store(1 - epoch, std::memory_order_seq_cst);
    for (const Counter& counter : m_counters[epoch]) {
      while (counter.value.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
  }

 private:
  static constexpr unsigned kStripes = 16;
  struct alignas(64) Counter {
    std::atomic<unsigned> value{0};
  };
  static unsigned stripeOfThisThread() {
    static std::atomic<unsigned> next{0};
    thread_local const unsigned stripe = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
    return stripe;
  }

  std::atomic<unsigned> m_epoch{0};
  Counter m_counters[2][kStripes];
};

constinit CatalogReaders gCatalogReaders;

// A lookup's hold on the catalog list: the list it reads stays alive until
// the scope ends.
class CatalogReadScope {
 public:
  CatalogReadScope() : m_token(gCatalogReaders.enter()) {}
  ~CatalogReadScope() { gCatalogReaders.leave(m_token); }
  CatalogReadScope(const CatalogReadScope&) = delete;
  CatalogReadScope& operator=(const CatalogReadScope&) = delete;

 private:
  unsigned m_token;
};

}  // namespace

void qdr_internal::setup::ModuleLanguageMap() { moduleLanguages(); }

struct CVxLocale::CatalogList {
  std::vector<CVxMsgCatalog*> catalogs;  // owned by the list that holds them last
};

// Interned texts of misses; std::set nodes never move, so the pointers
// handed out stay valid until the pools are freed. The transparent order
// lets a wide id be looked up without building a string first.
struct CVxLocale::Pools {
  std::set<CVxStringA, std::less<>> narrow;
  std::set<CVxStringW, std::less<>> wide;
};

CVxLocale* CVxLocale::ps_instance = nullptr;
std::atomic<double> CVxLocale::m_dTimeUsed{0.0};
std::atomic<unsigned int> CVxLocale::m_uiCounter{0};

CVxLocale::CVxLocale() { ps_instance = this; }

CVxLocale::~CVxLocale() {
  Free();
  ps_instance = nullptr;
}

CVxLocale::CVxLocale(const CVxLocale&) {}

CVxLocale& CVxLocale::operator=(const CVxLocale&) { return *this; }

CVxLocale* CVxLocale::liveInstance() {
  // The destructor clears ps_instance at exit; later calls then give null.
  static CVxLocale instance;
  return ps_instance;
}

CVxLocale* CVxLocale::getInstance() { return liveInstance(); }

const char* CVxLocale::ProjectId() { return QDR_CATALOG_PROJECT_ID; }

// ---------------------------------------------------------------- catalogs

bool CVxLocale::AddCatalog(const char* path) {
  if (path == nullptr || liveInstance() == nullptr) return false;
  const CVxStringW widePath(path);
  VX_HFILE file = nullptr;
  if (VX_OpenFile(widePath.GetString(), VX_FILE_READ, 3, 0xFFFFFFFFu, &file) != VX_OK) return false;
  unsigned __int64 size = 0;
  std::vector<unsigned char> bytes;
  bool read = VX_GetFileSize(file, &size) == VX_OK && size <= 0xFFFFFFFFu;
  if (read) {
    bytes.resize(static_cast<std::size_t>(size));
    unsigned int done = 0;
    read = VX_ReadFile(file, bytes.data(), static_cast<unsigned int>(size), &done, nullptr) == VX_OK && done == size;
  }
  VX_CloseFile(file);
  if (!read) return false;
  return AddCatalog(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr, -1);
}

bool CVxLocale::AddCatalog(const void* data, unsigned int size, VX_HMODULE module, int language) {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return false;
  auto catalog = std::make_unique<CVxMsgCatalog>();
  if (!catalog->Load(module, language, data, size)) return false;
  if (std::strcmp(catalog->GetProjectId(), ProjectId()) != 0) return false;
  return self->insertCatalog(std::move(catalog));
}

bool CVxLocale::insertCatalog(std::unique_ptr<CVxMsgCatalog> catalog) {
  std::lock_guard<std::mutex> guard(m_catalogLock);
  const CatalogList* current = m_pCatalogList.load(std::memory_order_acquire);
  auto list = std::make_unique<CatalogList>();
  if (current != nullptr) {
    for (const CVxMsgCatalog* c : current->catalogs)
      if (c->GetLanguage() == catalog->GetLanguage() && std::strcmp(c->GetProjectId(), catalog->GetProjectId()) == 0)
        return false;
    list->catalogs.reserve(current->catalogs.size() + 1);
    list->catalogs = current->catalogs;
  }
  // By depth, then by project path ignoring case; after every catalog that
  // does not compare greater.
  const auto greater = [&catalog](const CVxMsgCatalog* c) {
    if (c->GetDepth() != catalog->GetDepth()) return c->GetDepth() > catalog->GetDepth();
    return VX_stricmp(c->GetProjectPath(), catalog->GetProjectPath()) > 0;
  };
  const auto place = std::find_if(list->catalogs.begin(), list->catalogs.end(), greater);
  list->catalogs.insert(place, catalog.release());
  std::vector<CVxMsgCatalog*> removed;
  replaceList(list.release(), removed);
  return true;
}

template <class Predicate>
void CVxLocale::removeCatalogs(Predicate&& remove, bool firstOnly) {
  std::lock_guard<std::mutex> guard(m_catalogLock);
  const CatalogList* current = m_pCatalogList.load(std::memory_order_acquire);
  if (current == nullptr) return;
  auto list = std::make_unique<CatalogList>();
  std::vector<CVxMsgCatalog*> removed;
  for (CVxMsgCatalog* c : current->catalogs) {
    if ((firstOnly && !removed.empty()) || !remove(c))
      list->catalogs.push_back(c);
    else
      removed.push_back(c);
  }
  if (removed.empty()) return;
  replaceList(list->catalogs.empty() ? nullptr : list.release(), removed);
}

void CVxLocale::replaceList(CatalogList* list, std::vector<CVxMsgCatalog*>& removed) {
  CatalogList* old = m_pCatalogList.exchange(list, std::memory_order_acq_rel);
  if (old == nullptr && removed.empty()) return;
  // Lookups that began before the exchange may still read the old list and
  // the removed catalogs; later ones see only the new list.
  gCatalogReaders.waitForEarlierReaders();
  delete old;
  for (CVxMsgCatalog* c : removed) delete c;
}

void CVxLocale::Free() {
  removeCatalogs([](const CVxMsgCatalog*) { return true; }, false);
  std::lock_guard<std::mutex> guard(m_poolLock);
  m_pPools.reset();
}

bool CVxLocale::RemoveAllCatalogs() {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return false;
  self->removeCatalogs([](const CVxMsgCatalog*) { return true; }, false);
  return true;
}

bool CVxLocale::RemoveCatalog(VX_HMODULE module, int language) {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return false;
  self->removeCatalogs(
      [&](const CVxMsgCatalog* c) {
        return c->GetModule() == module && (language == -1 || c->GetLanguage() == language);
      },
      language != -1);
  return true;
}

bool CVxLocale::RemoveCatalog(const char* projectId) {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return false;
  if (projectId != nullptr)
    self->removeCatalogs([&](const CVxMsgCatalog* c) { return VX_stricmp(c->GetProjectId(), projectId) == 0; }, false);
  return true;
}

bool CVxLocale::RemoveUnusedCatalogs() {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return false;
  const int language = self->m_iLangId;
  self->removeCatalogs([&](const CVxMsgCatalog* c) { return c->GetLanguage() != language; }, false);
  return true;
}

// --------------------------------------------------------------- languages

int CVxLocale::GetLangID() {
  CVxLocale* self = liveInstance();
  return self ? self->m_iLangId : -1;
}

int CVxLocale::SetLangID(int language) {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return -1;
  return std::exchange(self->m_iLangId, language);
}

int CVxLocale::GetSecondaryLangID() {
  CVxLocale* self = liveInstance();
  return self ? self->m_iSecondaryLangId : -1;
}

int CVxLocale::SetSecondaryLangID(int language) {
  CVxLocale* self = liveInstance();
  if (self == nullptr) return -1;
  return std::exchange(self->m_iSecondaryLangId, language);
}

int CVxLocale::GetModuleLangId(VX_HMODULE module) {
  if (const auto* map = moduleLanguages()) {
    const auto it = map->find(module);
    if (it != map->end()) return it->second;
  }
  const CVxLocale* self = liveInstance();
  return self ? self->m_iLangId : -1;
}

int CVxLocale::SetModuleLangId(VX_HMODULE module, int language) {
  auto* map = moduleLanguages();
  if (map == nullptr) return -1;
  const auto it = map->find(module);
  const int earlier = it != map->end() ? it->second : -1;
  (*map)[module] = language;
  return earlier;
}

void CVxLocale::GetListSeparator(int language, char16_t* buffer) {
  if (buffer == nullptr) return;
  const int id = language & 0xFFFF;
  for (const LanguageLocale& entry : kLanguageLocales) {
    if (entry.language == id) {
      writeListSeparator(QLocale(QString::fromLatin1(entry.name)), buffer);
      return;
    }
  }
  writeListSeparator(QLocale::c(), buffer);
}

void CVxLocale::GetListSeparator(const char16_t* localeName, char16_t* buffer) {
  if (buffer == nullptr) return;
  if (localeName == nullptr) {
    writeListSeparator(QLocale::c(), buffer);
    return;
  }
  writeListSeparator(QLocale(QString::fromUtf16(localeName)), buffer);
}

void CVxLocale::GetStatistics(double& timeUsed, unsigned int& count) {
  timeUsed = m_dTimeUsed.load(std::memory_order_relaxed);
  count = m_uiCounter.load(std::memory_order_relaxed);
}

// ----------------------------------------------------------------- lookups

CVxLocale::Pools& CVxLocale::pools() {
  // Free drops the pools; a later miss starts new ones.
  if (!m_pPools) m_pPools = std::make_unique<Pools>();
  return *m_pPools;
}

// The catalog search shared by the three GetStr forms: `tryCatalog` gives the
// catalog's text or null. Pass 1 takes each catalog's module language, pass 2
// the secondary language; with a source file the catalog of the nearest
// project that sorts before the file is tried first in each pass.
template <class Lookup>
auto CVxLocale::lookUp(const char* sourceFile, Lookup&& tryCatalog) -> decltype(tryCatalog(nullptr)) {
  CVxLocale& self = *ps_instance;
  CatalogReadScope reading;
  const CatalogList* list = self.m_pCatalogList.load(std::memory_order_acquire);
  if (list == nullptr) return nullptr;
  const std::vector<CVxMsgCatalog*>& catalogs = list->catalogs;
  // The source file is normalised only when it can matter: when a pass has
  // more than one catalog to try, the one nearest to the file goes first.
  char file[CVxMsgCatalog::kSourcePathSize];
  bool normalised = false;
  long depth = 0;

  for (int pass = 1; pass <= 2; ++pass) {
    const auto passLanguage = [&](const CVxMsgCatalog* c) {
      if (pass == 2) return self.m_iSecondaryLangId;
      const auto* map = moduleLanguages();
      if (map == nullptr || map->empty()) return self.m_iLangId;
      const auto it = map->find(c->GetModule());
      return it != map->end() ? it->second : self.m_iLangId;
    };
    const CVxMsgCatalog* first = nullptr;
    bool several = false;
    for (const CVxMsgCatalog* c : catalogs) {
      if (several) break;
      if (c->GetLanguage() != passLanguage(c)) continue;
      if (first == nullptr)
        first = c;
      else
        several = true;
    }
    if (first == nullptr) continue;
    if (!several) {
      if (auto text = tryCatalog(first)) return text;
      continue;
    }

    if (!normalised && sourceFile != nullptr) {
      depth = CVxMsgCatalog::NormalizeSourcePath(sourceFile, file);
      normalised = true;
    }
    const CVxMsgCatalog* nearest = nullptr;
    if (normalised && file[0] != '\0') {
      for (const CVxMsgCatalog* c : catalogs) {
        if (c->GetProjectPath()[0] == '\0') break;
        const long catalogDepth = static_cast<long>(c->GetDepth());
        if (catalogDepth > depth - 1 || (catalogDepth == depth - 1 && VX_stricmp(c->GetProjectPath(), file) > 0)) break;
        if (c->GetLanguage() == passLanguage(c)) nearest = c;
      }
      if (nearest != nullptr)
        if (auto text = tryCatalog(nearest)) return text;
    }
    for (const CVxMsgCatalog* c : catalogs) {
      if (c == nearest || c->GetLanguage() != passLanguage(c)) continue;
      if (auto text = tryCatalog(c)) return text;
    }
  }
  return nullptr;
}

namespace {

// Adds one lookup's time to the statistics when it ends. The coarse clock
// costs a few nanoseconds where the precise one costs most of a hit; the
// totals over many lookups come out the same within its resolution.
class LookupTimer {
 public:
  explicit LookupTimer(double start) : m_start(start) {}
  ~LookupTimer() {
    CVxLocale::m_dTimeUsed.fetch_add(VX_GetCoarseTimeCounter() - m_start, std::memory_order_relaxed);
    CVxLocale::m_uiCounter.fetch_add(1, std::memory_order_relaxed);
  }
  LookupTimer(const LookupTimer&) = delete;
  LookupTimer& operator=(const LookupTimer&) = delete;

 private:
  double m_start;
};

}  // namespace

const char* CVxLocale::GetStrA(const char* id, const char* sourceFile) {
  const double start = VX_GetCoarseTimeCounter();
  CVxLocale* self = liveInstance();
  if (self == nullptr || id == nullptr) return nullptr;
  LookupTimer timer(start);
  if (const char* text = lookUp(sourceFile, [id](const CVxMsgCatalog* c) { return c->GetStrA(id); })) return text;
  std::lock_guard<std::mutex> guard(self->m_poolLock);
  auto& pool = self->pools().narrow;
  auto it = pool.find(id);
  if (it == pool.end()) it = pool.emplace(id).first;
  return it->GetString();
}

const char16_t* CVxLocale::GetStrW(const char* id, const char* sourceFile) {
  const double start = VX_GetCoarseTimeCounter();
  CVxLocale* self = liveInstance();
  if (self == nullptr || id == nullptr) return nullptr;
  LookupTimer timer(start);
  if (const char16_t* text = lookUp(sourceFile, [id](const CVxMsgCatalog* c) { return c->GetStrW(id); })) return text;
  const CVxStringW wide(id);
  std::lock_guard<std::mutex> guard(self->m_poolLock);
  auto& pool = self->pools().wide;
  auto it = pool.find(wide);
  if (it == pool.end()) it = pool.insert(wide).first;
  return it->GetString();
}

const char16_t* CVxLocale::GetStrW(const char16_t* id, const char16_t* pluralId, int n, const char16_t* context,
                                   const char* sourceFile) {
  const double start = VX_GetCoarseTimeCounter();
  CVxLocale* self = liveInstance();
  if (self == nullptr || id == nullptr) return nullptr;
  LookupTimer timer(start);
  if (const char16_t* text =
          lookUp(sourceFile, [&](const CVxMsgCatalog* c) { return c->GetStrW(id, pluralId, n, context); }))
    return text;
  const char16_t* fallback = id;
  if (pluralId != nullptr && pluralId[0] != u'\0' && VX_PluralIndex(self->m_iLangId, n) != 0) fallback = pluralId;
  std::lock_guard<std::mutex> guard(self->m_poolLock);
  auto& pool = self->pools().wide;
  auto it = pool.find(fallback);
  if (it == pool.end()) it = pool.emplace(fallback).first;
  return it->GetString();
}

// ------------------------------------------------------------ entry points

namespace {

bool isEmpty(const char* text) { return text[0] == '\0'; }
bool isEmpty(const char16_t* text) { return text[0] == u'\0'; }
// An optional argument: null or empty means none.
const char16_t* optional(const char16_t* text) { return text != nullptr && text[0] != u'\0' ? text : nullptr; }

}  // namespace

const char* VX_GetTranslation(const char* id, const char* sourceFile) {
  if (!VX_ASSERT(id != nullptr, u"VX_GetTranslation: null id") || isEmpty(id)) return kEmptyTextA;
  return CVxLocale::GetStrA(id, sourceFile);
}

const char16_t* VX_GetTranslation(const char16_t* id, const char* sourceFile) {
  if (!VX_ASSERT(id != nullptr, u"VX_GetTranslation: null id") || isEmpty(id)) return kEmptyTextW;
  return CVxLocale::GetStrW(id, nullptr, 0, nullptr, sourceFile);
}

const char16_t* VX_GetTranslation(const char16_t* id, const char16_t* context, const char* sourceFile) {
  if (!VX_ASSERT(id != nullptr, u"VX_GetTranslation: null id") || isEmpty(id)) return kEmptyTextW;
  return CVxLocale::GetStrW(id, nullptr, 0, optional(context), sourceFile);
}

const char16_t* VX_GetTranslation(const char16_t* id, const char16_t* pluralId, int n, const char* sourceFile) {
  if (!VX_ASSERT(id != nullptr, u"VX_GetTranslation: null id") || isEmpty(id)) return kEmptyTextW;
  pluralId = optional(pluralId);
  return CVxLocale::GetStrW(id, pluralId, pluralId ? n : 0, nullptr, sourceFile);
}

const char16_t* VX_GetTranslation(const char16_t* id, const char16_t* pluralId, int n, const char16_t* context,
                                  const char* sourceFile) {
  if (!VX_ASSERT(id != nullptr, u"VX_GetTranslation: null id") || isEmpty(id)) return kEmptyTextW;
  pluralId = optional(pluralId);
  return CVxLocale::GetStrW(id, pluralId, pluralId ? n : 0, optional(context), sourceFile);
}

const char* VX_GetTranslationEX(const char* id, char, const char* sourceFile) {
  return VX_GetTranslation(id, sourceFile);
}

const char16_t* VX_GetTranslationEX(const char* id, char16_t, const char* sourceFile) {
  if (!VX_ASSERT(id != nullptr, u"VX_GetTranslationEX: null id") || isEmpty(id)) return kEmptyTextW;
  return CVxLocale::GetStrW(id, sourceFile);
}

const char16_t* VX_GetTranslationEX(const char16_t* id, char16_t, const char* sourceFile) {
  return VX_GetTranslation(id, sourceFile);
}

int VX_CVxRscDataToCVxLocale(const CVxRscData& resources) {
  // The count is asked again after each resource, as a collection may change.
  for (int index = 0; index < resources.GetCVxByteArrayW32Count(); ++index) {
    unsigned int id = 0;
    const CVxByteArrayW32* bytes = resources.GetCVxByteArrayW32(index, &id);
    if (bytes == nullptr || bytes->GetData() == nullptr) continue;
    CVxLocale::AddCatalog(bytes->GetData(), bytes->GetSize(), resources.GetModule(), static_cast<int>(id));
  }
  return VX_OK;
}
