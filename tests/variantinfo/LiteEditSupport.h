// LiteEditSupport.h - shared by the edit and XML text tests: the worked
// example buffer and building a reader with a writer.
#pragma once

#include "LiteTestSupport.h"

namespace lite_test {

// Level "L" holding vx_int32 "x" = 5 (36 bytes).
inline const char* const kWorkedExample =
    "0B 02 4C 00 00 00 01 00 00 00 1C 00 00 00 00 00 00 00"
    "02 02 78 00 00 00 05 00 00 00"
    "12 00 00 00 00 00 00 00";

// A reader holding what `fill` writes.
template <class Build>
CVxLiteVariantR build(Build&& fill) {
  CVxLiteVariantW w;
  fill(w);
  CVxLiteVariantR r;
  w.Finalize(r, 0);
  return r;
}

}  // namespace lite_test
