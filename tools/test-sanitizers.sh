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
bash tools/build.sh asan-ubsan
ctest --preset asan-ubsan -j "$jobs"

step "ThreadSanitizer: threaded tests"
# Only the test programs that hold threaded suites (the preset builds just those): a second
# full build would cost minutes more.
bash tools/build.sh tsan
# A kernel with many random mmap bits can place memory where TSan does not expect it; without
# address randomisation the layout is always one TSan knows.
setarch "$(uname -m)" -R ctest --preset tsan -j "$jobs"

step "fuzz targets, ${fuzz_seconds}s each"
bash tools/fuzz.sh "$fuzz_seconds"

step "sanitizer steps passed"
