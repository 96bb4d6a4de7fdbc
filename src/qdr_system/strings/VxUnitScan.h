// VxUnitScan.h - the vector scans under the strings' hot paths: the length of
// a NUL-terminated UTF-16 text and the first place where two unit arrays
// differ or hold a NUL. AVX2 is used where the processor has it (chosen once
// at run time), SSE2 otherwise. Private to the strings area.
#pragma once

#include <cstddef>

namespace qdr_internal {

// The length of a NUL-terminated UTF-16 text. The vector form loads whole
// aligned blocks, which may hold bytes after the terminator but never cross
// a page; an odd address goes unit by unit.
std::size_t utf16Length(const char16_t* text);

// The first index i < n at which a[i] != b[i] or a[i] is NUL, or n when
// there is none. Reads only a[0..n) and b[0..n).
std::size_t firstDifferenceOrNul(const char16_t* a, const char16_t* b, std::size_t n);
std::size_t firstDifferenceOrNul(const char* a, const char* b, std::size_t n);

// True when the processor runs AVX2 (asked once) and the tests did not ask
// for the SSE2 forms only.
bool hasAvx2();
// True while the tests ask for the SSE2 forms only (no SSSE3, no AVX2).
bool baselineVectorsOnly();

}  // namespace qdr_internal
