// VariantSetup.h - the variant's part of the library's load (run by
// ModuleLifecycle.cpp). Internal to the library.
#pragma once

namespace qdr_internal::setup {

// The shared static null variant ("no_name", type change off).
void NullVariant();

}  // namespace qdr_internal::setup
