#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# them under ctest, runs the tests of the locked parts again under ThreadSanitizer,
# installs the library and builds and runs the example host project against the
# installed package, then gives each fuzz target a short bounded run. Warnings
# are errors in every build here (QDR_WERROR). With QDR_CLEAN_ROOM=1
# (scripts/clean-room.sh) only the ASan stage runs.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQDR_SANITIZE="address;undefined" -DQDR_WERROR=ON
cmake --build build/asan -j "$JOBS"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 300

if [[ "${QDR_CLEAN_ROOM:-}" == 1 ]]; then
  exit 0
fi

# The tests that exercise the library's locks run again under ThreadSanitizer.
TSAN_TARGETS=(test_variant test_rtti test_intl test_sync test_containers test_memory test_serializerxml test_variantinfo
  test_types test_Scheduler test_time)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQDR_SANITIZE=thread \
  -DQDR_BUILD_EXAMPLES=OFF -DQDR_WERROR=ON
cmake --build build/tsan -j "$JOBS" --target "${TSAN_TARGETS[@]}"
for target in "${TSAN_TARGETS[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/support/tsan.supp" "build/tsan/bin/$target" --gtest_brief=1
done

# The package as a host uses it: install, then the example project on its own
# against the installed prefix, and its request road run with private storage.
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_BUILD_TESTS=OFF \
  -DQDR_BUILD_EXAMPLES=OFF -DQDR_WERROR=ON
cmake --build build/package -j "$JOBS"
rm -rf build/package/prefix
cmake --install build/package --prefix "$PWD/build/package/prefix"
cmake -S examples -B build/package/example -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$PWD/build/package/prefix"
cmake --build build/package/example -j "$JOBS"
storage=$(mktemp -d)
XDG_DATA_HOME="$storage" XDG_CACHE_HOME="$storage" XDG_CONFIG_HOME="$storage" \
  build/package/example/request_road
rm -rf "$storage"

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
