// TypesSetup.h - the value types' part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The constant CVxRangeMask::FULL_MASK (the indices 0 to 128), never freed.
void RangeMaskFullMask();
// The struct run types RVxDBSortDescriptor ("sFieldUniqueName", "sSortType")
// and RVxDBGroupDescriptor ("sFieldUniqueName"), empty texts in the samples.
void DBCriteriaRunTypes();

}  // namespace qdr_internal::setup
