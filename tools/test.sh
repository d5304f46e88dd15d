#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test with ctest; then
# the sanitizer builds and bounded fuzzing. Each flavour is a preset of CMakePresets.json.
# Every step runs even when one before it failed, so one failure hides no other; the summary at
# the end gives each step's result and time, and the exit status is non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
source tools/steps.sh
export FUZZ_SECONDS=${FUZZ_SECONDS:-45}

run_step "install dependencies" bash tools/install-deps.sh
run_step "formatting" bash tools/check-format.sh
run_step "build" bash tools/build.sh default
run_step_after "build" "tests" ctest --preset default
run_step "AddressSanitizer + UBSan: whole suite" bash tools/test-sanitizers.sh asan
run_step "ThreadSanitizer: threaded tests" bash tools/test-sanitizers.sh tsan
run_step "fuzz targets, ${FUZZ_SECONDS}s each" bash tools/test-sanitizers.sh fuzz
steps_summary
