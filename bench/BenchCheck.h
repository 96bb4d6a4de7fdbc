// BenchCheck.h - the one result check of the benchmark programs: each pair is
// compared before it is timed, and a mismatch stops the program, so that a
// broken reference (or library) never yields a figure.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qdr_bench {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark result mismatch: %s\n", what);
    std::abort();
  }
}

}  // namespace qdr_bench
