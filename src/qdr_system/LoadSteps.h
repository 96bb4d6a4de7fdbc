// LoadSteps.h - the library's load steps, named, in the order they run.
//
// Each step makes process-wide objects of one area as function-local
// statics (never namespace-scope objects with dynamic initialisation: the
// load runs before those of the other translation units, in an order the
// link decides). A function-local static is destroyed at exit in the
// reverse order of making, after the detach; so the order below is also the
// reverse order of destruction, and an object made earlier outlives every
// object made after it.
//
// A new step: its area declares the function in its own internal header
// (e.g. rtti/internal/RttiSetup.h) and defines it; it gets one enumerator
// here at the place its dependencies require, and one row at the same place
// in kLoadSteps of ModuleLifecycle.cpp (a compile-time check keeps the two
// in the same order).
#pragma once

namespace qdr_internal::setup {

enum class LoadStep : unsigned char {
  // The translation manager is made first (muparser's error texts are its
  // first lookups): every later step may translate, and it outlives them all.
  MuParserErrorTexts,
  // Profiler channels take their start times before the timed work begins.
  ProfilerStartTimes,
  // The class registry's struct run types take the first indexes after the
  // built-in kinds (RVxRttiClass 11, RVxRttiClassDesc 12, RVxRTTICacheEntry 13);
  // the first registration makes the run-type registry. Run types of other
  // areas register after these, so these indexes never move.
  RttiRunTypes,
  // Geometry's struct run types come right after the registry's: RVxIPoint,
  // RVxDPoint, RVxDSize, RVxISize, RVxDRect take the indexes 14 to 18.
  GeometryRunTypes,
  // The registry's maps and catalog hold values of the run types above.
  RttiMaps,
  // The catalog lock is never destroyed; made after the maps it guards.
  RttiCatalogLock,
  // The scheduler client's send lock, before any caller can send.
  SchedulerSendLock,
  // The date-time's struct run type, after the registry's and geometry's.
  DateTimeRunType,
  // The constant range mask that callers may read from any thread, made
  // before anything can ask for it and never freed.
  RangeMaskFullMask,
  // The database criteria's struct run types, before any description can
  // append a criterion.
  DBCriteriaRunTypes,
  // The unit name tables, filled before any units function can be called.
  UnitTables,
  // The shared null variant comes after every run type and process-wide
  // object that registers or names run types: a lookup by any of them may
  // hand it out, and it is destroyed before the run-type registry.
  NullVariant,
  // The translation manager's module-language map.
  ModuleLanguageMap,
  // The maps of CVxIntLookupTable, then CVxNamedReference.
  NamedTableMaps,
};

}  // namespace qdr_internal::setup
