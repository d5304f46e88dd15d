#!/usr/bin/env bash
# The CI's sanitizer steps, after the plain build and tests:
#   1. the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan);
#   2. the threaded tests (names ending in "Threaded") under ThreadSanitizer (build-tsan);
#   3. every fuzz target for FUZZ_SECONDS seconds each (default 45) under ASan + UBSan.
# Any sanitizer report fails the step that saw it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-45}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "AddressSanitizer + UndefinedBehaviorSanitizer: whole suite"
bash tools/build.sh build-asan -DVIRDA2_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "ThreadSanitizer: threaded tests"
# Only the test programs that hold threaded suites: a second full build would cost minutes more.
cmake -S . -B build-tsan -G Ninja -DVIRDA2_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target PlatformTests ModuleTests
# A kernel with many random mmap bits can place memory where TSan does not expect it; without
# address randomisation the layout is always one TSan knows.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R Threaded --no-tests=error

step "fuzz targets, ${fuzz_seconds}s each"
bash tools/fuzz.sh "$fuzz_seconds"

step "sanitizer steps passed"
