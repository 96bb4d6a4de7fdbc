// VxDefs.h - what every header of the library includes: the platform layer's
// types and result codes, the diagnostics, the export macro and the library's
// limits.
#pragma once

#include "w32_system/VxPlatformDefs.h"
#include "w32_system/VxDiag.h"

// Exported from K9_qdr_system (every other symbol is hidden).
#define QDR_API __attribute__((visibility("default")))

// The one limit on the depth of value trees. Readers of outside text and
// buffers (variant XML, lite buffers, module sections, caches) refuse deeper
// input, so the recursive operations on trees may rely on it.
inline constexpr int kMaxTreeDepth = 1000;
