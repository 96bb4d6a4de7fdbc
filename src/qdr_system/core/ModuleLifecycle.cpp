// ModuleLifecycle.cpp - the library's load, attach and detach frame.
//
// One constructor function runs the whole static set-up in its fixed order,
// then the attach. The detach is registered for exit after the set-up, so
// that it runs (at exit or unload) before any object made by the set-up is
// destroyed. Each slot below is one step; later subsystems fill their slot
// with one call declared in StaticSetupSteps.h.
#include "qdr_system/core/VxModule.h"

#include "core/StaticSetupSteps.h"

#include <atomic>

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle);
extern "C" void* __dso_handle;
#include <cstdlib>
#include <exception>
#include <mutex>
#include <unistd.h>

namespace {

// Plain, constant-initialised state: valid before any dynamic initialiser runs.
std::atomic<VX_HMODULE> gModule{nullptr};
std::atomic<bool> gAttached{false};
std::atomic<vx_internal::PFN_DetachObserver> gDetachObserver{nullptr};
std::atomic<unsigned int> gProcessorCount{0};

std::mutex& stepLogLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Never destroyed: read by tests after any point of the life cycle.
std::vector<int>& stepLog() {
  static auto* log = new std::vector<int>;
  return *log;
}

void noteStep(int step) {
  std::lock_guard guard(stepLogLock());
  stepLog().push_back(step);
}

void staticStep(int n) { noteStep(200 + n); }

void runStaticSetUp() {
  // 2.1: the standard library's locale facets: made by the C++ runtime itself.
  staticStep(1);
  // 2.2: muparser's error texts through VX_GetTranslation; makes the
  //      translation manager, the first singleton of the process.
  vx_setup::MuParserErrorTexts();
  staticStep(2);
  // 2.3: profiler channel start times (CVxProfiler .. CVxProfiler4).
  vx_setup::ProfilerStartTimes();
  staticStep(3);
  // 2.4: struct run types of the class registry (makes the run-type registry).
  vx_setup::RttiRunTypes();
  staticStep(4);
  // 2.5: geometry run types RVxIPoint, RVxDPoint, RVxDSize, RVxISize, RVxDRect.
  vx_setup::GeometryRunTypes();
  staticStep(5);
  // 2.6: class registry: loaded-module map, catalog variant, file-time map.
  vx_setup::RttiMaps();
  staticStep(6);
  // 2.7: class registry catalog lock (error-checking, never destroyed).
  vx_setup::RttiCatalogLock();
  staticStep(7);
  // 2.8: scheduler client send lock.
  staticStep(8);
  // 2.9: RVxDateTime, CVxRangeMask::FULL_MASK, RVxDBSortDescriptor,
  //      RVxDBGroupDescriptor, unit name tables.
  vx_setup::RangeMaskAndUnitTables();
  vx_setup::DBCriteriaRunTypes();
  staticStep(9);
  // 2.10: shared static null variant ("no_name", type change off).
  vx_setup::NullVariant();
  staticStep(10);
  // 2.11: module-language map of the translation manager.
  vx_setup::ModuleLanguageMap();
  staticStep(11);
  // 2.12: maps of CVxIntLookupTable, then CVxNamedReference.
  vx_setup::NamedTableMaps();
  staticStep(12);
}

void attach() {
  // The class registry takes the library's folder from this handle.
  gModule.store(VX_GetCurrentModule(), std::memory_order_release);
  // Thread attach and detach notifications do not exist here: nothing to switch off.
  // The library's own RCDATA resources (it carries none) through
  // VX_RCDATAToCVxRscData to VX_CVxRscDataToCVxLocale.
  vx_setup::HandOverCatalogs(gModule.load(std::memory_order_relaxed));
  gAttached.store(true, std::memory_order_release);
  noteStep(vx_internal::kAttachStep);
}

void detach() {
  gAttached.store(false, std::memory_order_release);
  // CVxLocale::Free on the translation manager, while every object of the
  // set-up still exists.
  vx_setup::FreeCatalogs();
  if (auto observer = gDetachObserver.load(std::memory_order_acquire)) observer(vx_internal::kDetachStep);
}

// Before the dynamic initialisers of the library's other translation units,
// whatever the link order: the steps use only function-local statics.
__attribute__((constructor(101))) void qdrModuleLoad() {
  try {
    runStaticSetUp();
    attach();
  } catch (const std::exception&) {
    // A load step must not take the host process down; report and go on.
    DiagAssertW(u"static set-up", u"a load step raised an exception", __FILE__, __LINE__);
  } catch (...) {
    DiagAssertW(u"static set-up", u"a load step raised an exception", __FILE__, __LINE__);
  }
  // Registered after every object of the set-up, so it runs before their
  // destructors. __cxa_atexit with this module's handle is the list those
  // destructors are on (and the one dlclose runs); plain atexit may be kept on
  // another list by interposing runtimes such as ThreadSanitizer's.
  __cxa_atexit([](void*) { detach(); }, nullptr, &__dso_handle);
}

}  // namespace

unsigned int VX_GetProcessorCount() {
  unsigned int cached = gProcessorCount.load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  // Two first calls at the same time compute and store the same value.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  cached = online < 1 ? 1u : static_cast<unsigned int>(online);
  gProcessorCount.store(cached, std::memory_order_relaxed);
  return cached;
}

VX_HMODULE VX_GetQdrModule() { return gModule.load(std::memory_order_acquire); }

std::u16string VX_GetQdrModuleFileName() {
  VX_HMODULE module = VX_GetQdrModule();
  if (!module) return {};
  for (unsigned int size = 512; size <= 65536; size *= 4) {
    std::u16string path(size, u'\0');
    const unsigned int n = VX_GetModuleFileName(module, path.data(), size);
    if (n > 0) {
      path.resize(n);
      return path;
    }
  }
  return {};
}

namespace vx_internal {

std::vector<int> LoadStepsRun() {
  std::lock_guard guard(stepLogLock());
  return stepLog();
}

bool IsAttached() { return gAttached.load(std::memory_order_acquire); }

void SetDetachObserver(PFN_DetachObserver observer) { gDetachObserver.store(observer, std::memory_order_release); }

}  // namespace vx_internal
