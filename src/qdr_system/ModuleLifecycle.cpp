// ModuleLifecycle.cpp - the library's load, attach and detach.
//
// One constructor function runs the load steps in the order of LoadSteps.h,
// then the attach. The detach is registered for exit after them, so that it
// runs (at exit or unload) before any object made by the load is destroyed.
// Each step is guarded on its own: one that raises is reported and the later
// ones still run, and the host process goes on.
#include "LoadSteps.h"

#include "qdr_system/VxLoadSequence_testing.h"
#include "qdr_system/strings/CVxStringW.h"

#include "containers/internal/ContainersSetup.h"
#include "core/internal/QdrModule.h"
#include "geometry/internal/GeometrySetup.h"
#include "intl/internal/IntlSetup.h"
#include "profiler/internal/ProfilerSetup.h"
#include "rtti/internal/RttiSetup.h"
#include "time/internal/TimeSetup.h"
#include "Scheduler/internal/SchedulerSetup.h"
#include "types/internal/TypesSetup.h"
#include "units/internal/UnitsSetup.h"
#include "variant/internal/VariantSetup.h"

#include "w32_system/VxDiag.h"
#include "w32_system/VxModule.h"

#include <atomic>
#include <exception>
#include <iterator>

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle);
extern "C" void* __dso_handle;

namespace {

using qdr_internal::GuardedStep;
using qdr_internal::setup::LoadStep;

struct OrderedStep {
  LoadStep step;
  GuardedStep guarded;
};

// One row per enumerator of LoadStep, in its order.
constexpr OrderedStep kLoadSteps[] = {
    {LoadStep::MuParserErrorTexts, {u"MuParserErrorTexts", &qdr_internal::setup::MuParserErrorTexts}},
    {LoadStep::ProfilerStartTimes, {u"ProfilerStartTimes", &qdr_internal::setup::ProfilerStartTimes}},
    {LoadStep::RttiRunTypes, {u"RttiRunTypes", &qdr_internal::setup::RttiRunTypes}},
    {LoadStep::GeometryRunTypes, {u"GeometryRunTypes", &qdr_internal::setup::GeometryRunTypes}},
    {LoadStep::RttiMaps, {u"RttiMaps", &qdr_internal::setup::RttiMaps}},
    {LoadStep::RttiCatalogLock, {u"RttiCatalogLock", &qdr_internal::setup::RttiCatalogLock}},
    {LoadStep::SchedulerSendLock, {u"SchedulerSendLock", &qdr_internal::setup::SchedulerSendLock}},
    {LoadStep::DateTimeRunType, {u"DateTimeRunType", &qdr_internal::setup::DateTimeRunType}},
    {LoadStep::RangeMaskFullMask, {u"RangeMaskFullMask", &qdr_internal::setup::RangeMaskFullMask}},
    {LoadStep::DBCriteriaRunTypes, {u"DBCriteriaRunTypes", &qdr_internal::setup::DBCriteriaRunTypes}},
    {LoadStep::UnitTables, {u"UnitTables", &qdr_internal::setup::UnitTables}},
    {LoadStep::NullVariant, {u"NullVariant", &qdr_internal::setup::NullVariant}},
    {LoadStep::ModuleLanguageMap, {u"ModuleLanguageMap", &qdr_internal::setup::ModuleLanguageMap}},
    {LoadStep::NamedTableMaps, {u"NamedTableMaps", &qdr_internal::setup::NamedTableMaps}},
};

constexpr bool inEnumerationOrder() {
  for (std::size_t i = 0; i < std::size(kLoadSteps); ++i)
    if (static_cast<std::size_t>(kLoadSteps[i].step) != i) return false;
  return true;
}
static_assert(inEnumerationOrder(), "kLoadSteps lists every load step once, in the order of LoadStep");

// Plain, constant-initialised state: valid before any dynamic initialiser runs.
std::atomic<bool> gAttached{false};
std::atomic<int> gFailedSteps{0};
std::atomic<qdr_internal::PFN_DetachObserver> gDetachObserver{nullptr};

void reportRaised(const char16_t* name, const char* what) {
  try {
    CVxStringW message;
    message.Format(u"Error: the library's step '%s' raised an exception (%hs).", name, what ? what : "unknown");
    VX_REPORT(u"load step", message.GetString());
  } catch (...) {
    // Out of memory for the message: the plain report needs none.
    VX_REPORT(u"load step", u"Error: a step of the library's load raised an exception.");
  }
}

bool runGuarded(const GuardedStep& step) {
  try {
    step.run();
    return true;
  } catch (const std::exception& error) {
    reportRaised(step.name, error.what());
  } catch (...) {
    reportRaised(step.name, nullptr);
  }
  return false;
}

// A step of the library's own sequence: counted when it raises.
void runStep(const GuardedStep& step) {
  if (!runGuarded(step)) gFailedSteps.fetch_add(1, std::memory_order_relaxed);
}

void handOverCatalogs() { qdr_internal::setup::HandOverCatalogs(VX_GetCurrentModule()); }

void attach() {
  // The class registry takes the library's folder from this handle.
  qdr_internal::SetQdrModule(VX_GetCurrentModule());
  // Thread attach and detach notifications do not exist here: nothing to switch off.
  // The library's own RCDATA resources (it carries none) go to the translation manager.
  runStep({u"HandOverCatalogs", &handOverCatalogs});
  gAttached.store(true, std::memory_order_release);
}

void detach() {
  gAttached.store(false, std::memory_order_release);
  // The catalogs are freed while every object of the load still exists.
  runStep({u"FreeCatalogs", &qdr_internal::setup::FreeCatalogs});
  if (auto observer = gDetachObserver.load(std::memory_order_acquire)) observer();
}

// Before the dynamic initialisers of the library's other translation units,
// whatever the link order: the steps use only function-local statics.
__attribute__((constructor(101))) void qdrModuleLoad() {
  for (const OrderedStep& step : kLoadSteps) runStep(step.guarded);
  attach();
  // Registered after every object of the load, so it runs before their
  // destructors. __cxa_atexit with this module's handle is the list those
  // destructors are on (and the one dlclose runs); plain atexit may be kept on
  // another list by interposing runtimes such as ThreadSanitizer's.
  __cxa_atexit([](void*) { detach(); }, nullptr, &__dso_handle);
}

}  // namespace

namespace qdr_internal {

int LoadStepsFailed() { return gFailedSteps.load(std::memory_order_relaxed); }

bool IsAttached() { return gAttached.load(std::memory_order_acquire); }

void SetDetachObserver(PFN_DetachObserver observer) { gDetachObserver.store(observer, std::memory_order_release); }

int RunGuardedSteps(const GuardedStep* steps, std::size_t count) {
  int raised = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (!runGuarded(steps[i])) ++raised;
  return raised;
}

}  // namespace qdr_internal
