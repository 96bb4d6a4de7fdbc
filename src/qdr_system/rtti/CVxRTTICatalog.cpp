// CVxRTTICatalog.cpp - the catalog update: scan the library's folder for the
// family's module files, read the sections of changed files, select modules,
// settle duplicate classes, order by priority and rebuild the catalog.
#include "qdr_system/intl/CVxLocale.h"
#include "qdr_system/profiler/CVxProfiler.h"
#include "qdr_system/rtti/CVxRTTI.h"
#include "qdr_system/rtti/VxSectionToVariant.h"
#include "qdr_system/time/CVxDateTime.h"
#include "rtti/RttiState.h"

#include "w32_system/VxDiag.h"
#include "w32_system/VxMessageBox.h"
#include "w32_system/VxModule.h"
#include "variant/internal/VariantAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdarg>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <vector>

using namespace qdr_internal::rtti;

namespace {

using Entry = std::unique_ptr<CVxVariant>;

// The build markers of module version records: release modules are taken
// whatever the library's build; a debug build of the library also takes the
// modules of its own debug build, so that a debug host finds its debug
// plug-ins. Another debug module is taken only as the first confocal plug-in.
constexpr const char16_t* kReleaseBuild = u"NDEBUG";
constexpr const char16_t* kDebugBuild = u"DEBUG";
#ifdef NDEBUG
constexpr bool kDebugLibrary = false;
#else
constexpr bool kDebugLibrary = true;
#endif

constexpr const char16_t* kConfocal = u"h7_plugin_confocal_new.dll";
constexpr const char16_t* kConfocalX = u"h7x_plugin_confocal_new.dll";

// The family's module files of the folder, in ordinal order of their paths
// (so that every process settles ties the same way).
std::vector<QString> listModuleFiles(const CVxStringW& folder) {
  std::vector<QString> paths;
  if (folder.IsEmpty()) return paths;
  const QString dir = QDir::fromNativeSeparators(folder.GetQString());
  const QStringList filters{QStringLiteral("qdr*.dll"), QStringLiteral("k9*.dll"), QStringLiteral("h7*.dll"),
                            QStringLiteral("kvg*.dll"), QStringLiteral("CorvusCg*.exe")};
  QDirIterator it(dir, filters, QDir::Files);
  while (it.hasNext()) {
    it.next();
    paths.push_back(it.filePath());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The file's modification time as 100-ns ticks since 1601 (0 when unknown).
__int64 fileTimeOf(const CVxStringW& path) {
  struct stat status {};
  if (::stat(path.ToStdStringUtf8().c_str(), &status) != 0) return 0;
  constexpr __int64 kSecondsFrom1601To1970 = 11644473600LL;
  return (static_cast<__int64>(status.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000LL +
         status.st_mtim.tv_nsec / 100;
}

// " (date)" of a file time for the duplicate message, in the platform
// locale's date form and the local zone; empty when the time is unknown.
CVxStringW fileDateText(__int64 fileTime) {
  CVxStringW text;
  if (fileTime <= 0) return text;
  constexpr __int64 kMsFrom1601To1970 = 11644473600000LL;
  CVxDateTime date;
  date.SetValue(fileTime / 10000 - kMsFrom1601To1970);
  text.Format(u" (%s)", date.FormatDate(CVxDateTime::TimeZone(CVxDateTime::Local)).GetString());
  return text;
}

// Why a module file's classes were not taken.
enum class Refusal { None, DebugModule, NoMarker, OtherConfocal };

Refusal moduleRefusal(const CVxVariant& version, const CVxStringW& fileName, bool& confocalTaken) {
  const bool debugModule = version.Search(kDebugBuild, nullptr) != nullptr;
  const bool releaseModule = version.Search(kReleaseBuild, nullptr) != nullptr;
  if (releaseModule || (kDebugLibrary && debugModule)) {
    if (fileName == kConfocal || fileName == kConfocalX) {
      if (confocalTaken) return Refusal::OtherConfocal;
      confocalTaken = true;
    }
    return Refusal::None;
  }
  if (!confocalTaken && fileName == kConfocalX) {
    confocalTaken = true;
    if (debugModule) return Refusal::None;
  }
  return debugModule ? Refusal::DebugModule : Refusal::NoMarker;
}

// Why a module file of the folder gave no classes (or some of them), so that
// "can't find class" is never the only clue. Files passed over are read again
// at each update, so each file and reason is told once in a process. A file
// without a class section (the platform layer, a resource module) and a
// confocal plug-in beside the one taken are the folder's normal state: told
// at the detail level only.
class PassedOverLog {
 public:
  // Called under the catalog lock, which also guards the set of lines told.
  void note(const CVxStringW& path, bool detailOnly, const char16_t* format, ...) {
    if (detailOnly && !CVxLogFile::Detail()) return;
    CVxStringW reason;
    va_list args;
    va_start(args, format);
    reason.FormatV(format, args);
    va_end(args);
    CVxStringW line;
    line.Format(u"RTTI: module %s passed over: %s", path.GetString(), reason.GetString());
    if (told().insert(line).second) lines_.push_back(line);
  }

  // Written outside the lock: a host's sink may look classes up.
  void report() const {
    for (const CVxStringW& line : lines_) {
      VX_TRACE_AT(kSourceFile, __LINE__, u"%s", line.GetString());
    }
  }

 private:
  static std::set<CVxStringW>& told() {
    // Never destroyed: an update may run while other statics go at unload.
    static auto* lines = new std::set<CVxStringW>;
    return *lines;
  }

  std::vector<CVxStringW> lines_;
};

// A section the reader refused: a file of the family's name that is no ELF
// module, or one cut short or damaged.
void noteUnreadable(PassedOverLog& log, const CVxStringW& path, const char16_t* section, int status) {
  log.note(path, false, u"its section \"%s\" is damaged or unreadable (%d)", section, status);
}

void noteRefusal(PassedOverLog& log, const CVxStringW& path, Refusal refusal) {
  switch (refusal) {
    case Refusal::DebugModule:
      log.note(path, false, u"its build marker \"%s\" differs from the library's \"%s\"", kDebugBuild, kReleaseBuild);
      break;
    case Refusal::NoMarker:
      log.note(path, false, u"its version record carries no build marker (\"%s\" or \"%s\")", kReleaseBuild,
               kDebugBuild);
      break;
    case Refusal::OtherConfocal: log.note(path, true, u"another confocal plug-in is taken"); break;
    case Refusal::None: break;
  }
}

// The path cut after its last backslash (Qt's paths use "/" and stay whole).
CVxStringW shownPath(const CVxStringW& path) {
  const int cut = path.ReverseFind(u'\\');
  return cut >= 0 ? path.Mid(static_cast<unsigned __int64>(cut) + 1) : path;
}

// One duplicate found during an update, reported after the lock is released.
struct DuplicateNotice {
  CVxStringW className, usingPath, usingDate, ignoringPath, ignoringDate;
};

bool isSimulatorPair(const CVxStringW& existing, const CVxStringW& added) {
  CVxStringW a = existing.Left(existing.GetLength() >= 4 ? existing.GetLength() - 4 : 0);
  CVxStringW b = added.Left(added.GetLength() >= 4 ? added.GetLength() - 4 : 0);
  if (a.GetLength() <= b.GetLength())
    a += u"_sim";
  else
    b += u"_sim";
  return a.CompareNoCase(b.GetString()) == 0;
}

// The entries an update keeps, in the order they were put in, with an index
// by class name so that each offer costs a logarithmic lookup. An entry is
// built only when it is kept: a module that declares one class many times
// gets one entry, not one per declaration.
class WorkingCatalog {
 public:
  explicit WorkingCatalog(const FileTimeMap& times) : times_(times) {}

  // Offers class `name` from the module file `path`; `make()` builds its
  // entry when it is kept: when no entry of that name is there, or the one
  // there comes from a longer path. A duplicate that is not the simulator
  // twin of its module is noted. True when the offered class is in the list.
  template <class Make>
  bool offer(const CVxStringW& name, const CVxStringW& path, std::vector<DuplicateNotice>& notices, Make make) {
    const auto [found, isNew] = byName_.try_emplace(name, slots_.size());
    if (isNew) {
      slots_.push_back({make(), path});
      return true;
    }
    const CVxStringW& oldPath = slots_[found->second].path;
    const bool newWins = path.GetLength() < oldPath.GetLength();
    if (!isSimulatorPair(oldPath, path)) {
      const CVxStringW oldDate = dateOf(oldPath);
      const CVxStringW newDate = dateOf(path);
      notices.push_back({name, shownPath(newWins ? path : oldPath), newWins ? newDate : oldDate,
                         shownPath(newWins ? oldPath : path), newWins ? oldDate : newDate});
    }
    if (!newWins) return false;
    // The winner goes to the end, as if the old entry had been taken out.
    slots_[found->second].entry.reset();
    found->second = slots_.size();
    slots_.push_back({make(), path});
    return true;
  }

  // The kept entries in their order.
  std::vector<Entry> take() {
    std::vector<Entry> entries;
    entries.reserve(byName_.size());
    for (Slot& slot : slots_) {
      if (slot.entry) entries.push_back(std::move(slot.entry));
    }
    return entries;
  }

 private:
  struct Slot {
    Entry entry;
    CVxStringW path;
  };

  CVxStringW dateOf(const CVxStringW& path) const {
    const auto found = times_.find(path);
    return fileDateText(found != times_.end() ? found->second.time : 0);
  }

  const FileTimeMap& times_;
  std::vector<Slot> slots_;
  std::map<CVxStringW, std::size_t> byName_;
};

// Diagnostics and the host's notification hook, outside the catalog lock.
void reportDuplicates(const std::vector<DuplicateNotice>& notices) {
  for (const DuplicateNotice& n : notices) {
    VX_TRACE_AT(kSourceFile, __LINE__, u"RTTI:ERROR duplicit library item: %s, using: %s%s, ignoring: %s%s",
                n.className.GetString(), n.usingPath.GetString(), n.usingDate.GetString(), n.ignoringPath.GetString(),
                n.ignoringDate.GetString());
    CVxStringW text;
    text.Format(
        u"Found duplicit implementation of %s.\nPlease remove the unwanted DLL file or change its "
        u"extension.\n\nUsing: %s%s\nIgnoring: %s%s",
        n.className.GetString(), n.usingPath.GetString(), n.usingDate.GetString(), n.ignoringPath.GetString(),
        n.ignoringDate.GetString());
    VX_MessageBox(nullptr, text.GetString(), VX_GetTranslation(u"Duplicate DLL Library!", kSourceFile),
                  VX_MB_OK | VX_MB_ICONERROR);
  }
}

// The catalog entry for member `index` of a module's class list; `sameName`
// holds the indexes of the list's declarations of that class, in order.
Entry buildEntry(const CVxVariant& classes, int index, const std::vector<int>& sameName, const CVxStringW& path,
                 const CVxVariant& version, VX_HMODULE module) {
  const CVxVariant& declaration = classes[index];
  auto entry = std::make_unique<CVxVariant>(CVxVariantRunType(CVxStringA(kRunTypeCacheEntry)), CVxStringW());
  (*entry)[0] = declaration;
  entry->SetName(declaration.GetName());
  if (module) {
    void* creator = VX_GetSymbol(module, creatorSymbolName(declaration.GetName()).GetString());
    trustCreator(creator);
    (*entry)[u"m_creator"] = creator;
  }
  (*entry)[u"m_library"] = path;
  CVxVariant& addInfo = (*entry)[u"m_addInfo"];
  for (int j : sameName) {
    if (j != index) addInfo.Append(classes[j]);
  }
  const CVxVariant& fileVersion = version[u"VX_GLOB_FILEVERSION_WCS"];
  if (fileVersion.GetRunType() == CVxVariantRunType::GetCVxStringW()) (*entry)[u"m_version"] = fileVersion;
  return entry;
}

// The first "CVxStringW" "m_RTTIpriority" among the entry's other records.
const CVxVariant* priorityOf(const CVxVariant& entry) {
  const CVxVariant* addInfo = entry.Search(u"m_addInfo", nullptr);
  if (!addInfo) return nullptr;
  const int count = addInfo->GetCount();
  for (int i = 0; i < count; ++i) {
    const CVxVariant* found = (*addInfo)[i].Search(u"m_RTTIpriority", nullptr);
    if (found && found->GetRunType() == CVxVariantRunType::GetCVxStringW()) return found;
  }
  return nullptr;
}

// Entries without a priority first, then by descending priority text.
void sortByPriority(std::vector<Entry>& working) {
  std::vector<std::pair<Entry, CVxStringW>> keyed;
  std::vector<bool> hasPriority;
  keyed.reserve(working.size());
  for (Entry& e : working) {
    const CVxVariant* priority = priorityOf(*e);
    hasPriority.push_back(priority != nullptr);
    keyed.emplace_back(std::move(e), priority ? priority->GetCVxStringW() : CVxStringW());
  }
  std::vector<std::size_t> order(keyed.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    CVxProfiler1 scope;
    if (!hasPriority[a] || !hasPriority[b]) return !hasPriority[a] && hasPriority[b];
    return keyed[a].second.Compare(keyed[b].second.GetString()) > 0;
  });
  working.clear();
  for (std::size_t i : order) working.push_back(std::move(keyed[i].first));
}

}  // namespace

int CVxRTTI::updateCatalog(bool onlyChanged) {
  // A host hook that the update notifies (outside the lock) may look classes
  // up or ask for an update: it gets the catalog as it is, not a nested update.
  static thread_local bool updatingHere = false;
  if (updatingHere) return VX_OK;
  updatingHere = true;
  struct Leave {
    ~Leave() { updatingHere = false; }
  } leave;
  SVxFunctionStopwatch stopwatch("CVxRTTI::updateCatalog");
  CVxProfiler2 scope;
  bool changed = false;
  std::vector<DuplicateNotice> notices;
  PassedOverLog passedOver;
  {
    CatalogLockScope lock;
    if (!lock.ok()) return VX_E_NOTFOUND;
    CVxVariant& entries = catalog();
    FileTimeMap& times = fileTimes();
    WorkingCatalog working(times);
    bool confocalTaken = false;
    // The catalog's entries by module file, in catalog order, so that an
    // unchanged file finds its entries without a walk over the whole catalog.
    std::multimap<CVxStringW, int> cachedByLibrary;
    // Files first seen by this update: dropping their time again is no change.
    std::set<CVxStringW> newTimes;
    const int cachedCount = entries.GetCount();
    for (int i = 0; i < cachedCount; ++i) cachedByLibrary.emplace(entries[i][u"m_library"].GetCVxStringW(), i);

    for (const QString& listed : listModuleFiles(m_wsFolder)) {
      const QFileInfo info(listed);
      const CVxStringW path(info.canonicalFilePath());
      if (path.IsEmpty()) continue;  // gone since the listing
      const __int64 time = fileTimeOf(path);
      const bool known = times.count(path) != 0;
      FileTimeNode& node = times[path];
      if (!known) newTimes.insert(path);

      if (onlyChanged && node.time == time) {
        // Exact comparison of the paths: on this file system two names that
        // differ in case are two files.
        const auto [first, last] = cachedByLibrary.equal_range(path);
        for (auto it = first; it != last; ++it) {
          const CVxVariant& cached = entries[it->second];
          if (working.offer(cached.GetName(), path, notices, [&] { return std::make_unique<CVxVariant>(cached); }))
            node.contributed = true;
        }
        if (first != last) continue;
      }

      // A file read again changes what is stored when it was known before
      // (its old time and entries go) or when it gives entries now; a new file
      // that declares nothing leaves the stored catalog as it was.
      if (known) changed = true;
      node.time = time;
      sectionReads().fetch_add(1, std::memory_order_relaxed);
      CVxVariant classes;
      CVxVariant version;
      const int classStatus = VX_SectionToVariant(classes, path, "kes9IDX");
      if (classStatus != VX_OK) {
        if (classStatus == VX_E_NOTFOUND)
          passedOver.note(path, true, u"it declares no classes (no section \"kes9IDX\")");
        else
          noteUnreadable(passedOver, path, u"kes9IDX", classStatus);
        continue;
      }
      const int versionStatus = VX_SectionToVariant(version, path, "kes9ID");
      if (versionStatus == VX_E_NOTFOUND) {
        passedOver.note(path, false, u"it declares classes but has no version record (section \"kes9ID\")");
        continue;
      }
      if (versionStatus != VX_OK) {
        noteUnreadable(passedOver, path, u"kes9ID", versionStatus);
        continue;
      }
      const Refusal refusal = moduleRefusal(version, CVxStringW(info.fileName()), confocalTaken);
      if (refusal != Refusal::None) {
        noteRefusal(passedOver, path, refusal);
        continue;
      }
      VX_HMODULE module = moduleForPath(path, false);
      const int count = classes.GetCount();
      // Each class's declarations in this module, for the entry's other records.
      std::map<CVxStringW, std::vector<int>> declarations;
      for (int i = 0; i < count; ++i) declarations[classes[i].GetName()].push_back(i);
      int damaged = 0;
      for (int i = 0; i < count; ++i) {
        // Section texts are outside input: only declarations of the full shape count.
        if (!hasShapeOf(classes[i], kRunTypeClass)) {
          // A document that did not read is kept as its text, named "USER".
          if (classes[i].GetName() == u"USER" && classes[i].GetRunType() == CVxVariantRunType::GetCVxStringW())
            ++damaged;
          continue;
        }
        const CVxStringW name = classes[i].GetName();
        const std::vector<int>& sameName = declarations[name];
        if (working.offer(name, path, notices, [&] { return buildEntry(classes, i, sameName, path, version, module); }))
          node.contributed = true;
      }
      if (damaged > 0) passedOver.note(path, false, u"%d of its documents in section \"kes9IDX\" are damaged", damaged);
      if (node.contributed) changed = true;
    }

    std::vector<Entry> kept = working.take();
    sortByPriority(kept);
    {
      qdr_internal::TypeChangeScope typeChange(entries);
      entries.MakeNull();
      for (const Entry& e : kept) entries.Append(*e);
    }

    for (auto it = times.begin(); it != times.end();) {
      if (!it->second.contributed) {
        if (newTimes.count(it->first) == 0) changed = true;
        it = times.erase(it);
      } else {
        it->second.contributed = false;
        ++it;
      }
    }
  }
  reportDuplicates(notices);
  passedOver.report();
  if (changed) saveCatalog();
  return VX_OK;
}
