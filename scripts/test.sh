#!/usr/bin/env bash
# Checks the formatting, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs them under ctest, does the same with clang,
# runs the tests of the locked parts again under ThreadSanitizer, installs the
# library and builds and runs the example host project against the installed
# package, compiles each installed public header on its own, builds and runs
# the host that embeds the tree (examples/embedded), runs each benchmark
# program once (its result checks), then gives each fuzz target a short
# bounded run. Warnings are errors in every build here (QDR_WERROR). With
# QDR_CLEAN_ROOM=1 (scripts/clean-room.sh) only the format check and the ASan
# stage run.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp

# The tree's layout is clang-format 14's with the tree's .clang-format: a
# change that is not formatted fails here, before anything is built.
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 --dry-run -Werror

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQDR_SANITIZE="address;undefined" -DQDR_WERROR=ON
cmake --build build/asan -j "$JOBS"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 300

if [[ "${QDR_CLEAN_ROOM:-}" == 1 ]]; then
  exit 0
fi

# The same suite built by clang: it exports template instances by other rules
# than GCC and its UBSan also checks enumeration ranges.
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQDR_SANITIZE="address;undefined" -DQDR_WERROR=ON
  cmake --build build/clang -j "$JOBS"
  ctest --test-dir build/clang --output-on-failure -j "$JOBS" --timeout 300
fi

# The tests that exercise the library's locks run again under ThreadSanitizer.
TSAN_TARGETS=(test_variant test_rtti test_intl test_sync test_containers test_memory test_serializerxml test_variantinfo
  test_types test_Scheduler test_time test_profiler)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQDR_SANITIZE=thread \
  -DQDR_BUILD_EXAMPLES=OFF -DQDR_WERROR=ON
cmake --build build/tsan -j "$JOBS" --target "${TSAN_TARGETS[@]}"
for target in "${TSAN_TARGETS[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/support/tsan.supp" "build/tsan/bin/$target" --gtest_brief=1
done

# Runs a program that must write nothing to standard error (a host that sets
# no diagnostics sink sees no line from a normal run).
run_quietly() {
  local err
  err=$(mktemp)
  "$@" 2>"$err" || { cat "$err" >&2; rm -f "$err"; return 1; }
  if [[ -s "$err" ]]; then
    echo "$1 wrote to standard error:" >&2
    cat "$err" >&2
    rm -f "$err"
    return 1
  fi
  rm -f "$err"
}

# The Release build of the library with the benchmarks: the package below is
# installed from it (the benchmarks install nothing), and the benchmarks run
# from it further down.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_BUILD_BENCHMARKS=ON \
  -DQDR_BUILD_TESTS=OFF -DQDR_BUILD_EXAMPLES=OFF -DQDR_WERROR=ON
cmake --build build/bench -j "$JOBS"

# The package as a host uses it: install, then the example project on its own
# against the installed prefix, and its request road run (it keeps its storage
# in a temporary folder).
rm -rf build/package/prefix
cmake --install build/bench --prefix "$PWD/build/package/prefix"
cmake -S examples -B build/package/example -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$PWD/build/package/prefix"
cmake --build build/package/example -j "$JOBS"
run_quietly build/package/example/request_road

# Every installed public header compiles on its own against the package.
cmake -S scripts/header-check -B build/package/header-check -G Ninja \
  -DCMAKE_PREFIX_PATH="$PWD/build/package/prefix"
cmake --build build/package/header-check -j "$JOBS"

# A host that adds the tree with add_subdirectory (no build type, so the
# library and the host's module compile alike) and finds its own module's
# class through the registry.
cmake -S examples/embedded -B build/embedded -G Ninja -DQDR_WERROR=ON
cmake --build build/embedded -j "$JOBS" --target embedded_host
run_quietly build/embedded/embedded_host

# Each benchmark program runs once with a tiny minimum time: every benchmark compares the
# library's result with its reference's before it times them, so a broken reference aborts here.
bench_log=$(mktemp)
for bench in build/bench/bin/bench_*; do
  echo "checking $(basename "$bench")"
  "$bench" --benchmark_min_time=0.001 >/dev/null 2>"$bench_log" || { cat "$bench_log"; rm -f "$bench_log"; exit 1; }
done
rm -f "$bench_log"

if [[ -n "$(find fuzz -name '*.cpp' -print -quit)" ]] && command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQDR_SANITIZE="address;undefined;fuzzer-no-link" -DQDR_BUILD_TESTS=OFF \
    -DQDR_BUILD_EXAMPLES=OFF -DQDR_BUILD_FUZZERS=ON -DQDR_WERROR=ON
  cmake --build build/fuzz -j "$JOBS"
  for target in build/fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
    echo "fuzzing $name"
    "$target" -max_total_time=5 -timeout=10 -rss_limit_mb=2048 "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done
fi
