#!/usr/bin/env bash
# The CI's sanitizer steps, after the plain build and tests:
#   1. the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan);
#   2. the threaded tests (names ending in "Threaded") under ThreadSanitizer (build-tsan);
#   3. every fuzz target for FUZZ_SECONDS seconds each (default 45) under ASan + UBSan.
# Any sanitizer report fails the step that saw it; every step runs even when one before it
# failed, and a summary gives each one's result and time.
#   test-sanitizers.sh [asan|tsan|fuzz]   (one step; without one, all three)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-45}

# LeakSanitizer's end-of-process check stops the threads from a tracer that can crash on its own:
# the process then ends with "LeakSanitizer has encountered a fatal error", the runtime's failure,
# not a leak report. Dynamic TLS in a library loaded with dlopen set it off here (the module held
# one thread_local; it holds none now). Should the runtime fail so again, the tests that failed
# only that way run once more; any other failure fails the step as it stands.
run_asan_suite() {
  ctest --preset asan-ubsan -j "$jobs" && return 0
  local temporary=build-asan/Testing/Temporary
  local -a failed=() runtime=()
  mapfile -t failed < <(sed -n 's/^[0-9]*://p' "$temporary/LastTestsFailed.log")
  mapfile -t runtime < <(awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = substr($0, index($0, " Testing: ") + 10); fatal = 0 }
    /LeakSanitizer has encountered a fatal error/ { fatal = 1 }
    /^Test Failed/ && fatal { print name }' "$temporary/LastTest.log" | sort -u)
  local name
  for name in "${failed[@]}"; do
    if ! printf '%s\n' "${runtime[@]}" | grep -qxF -- "$name"; then return 1; fi
  done
  ((${#failed[@]} > 0)) || return 1
  printf '\n== LeakSanitizer itself failed in %d test(s); running them once more\n' "${#failed[@]}"
  local pattern
  pattern=$(printf '%s\n' "${failed[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|')
  ctest --preset asan-ubsan -R "^(${pattern})\$"
}

asan_step() {
  # Not with set -e, which a caller testing the status turns off: a failed build must not let
  # the suite run on what an earlier build left.
  bash tools/build.sh asan-ubsan && run_asan_suite
}

tsan_step() {
  # Only the test programs that hold threaded suites (the preset builds just those): a second
  # full build would cost minutes more.
  bash tools/build.sh tsan || return
  # A kernel with many random mmap bits can place memory where TSan does not expect it; without
  # address randomisation the layout is always one TSan knows.
  setarch "$(uname -m)" -R ctest --preset tsan -j "$jobs"
}

fuzz_step() { bash tools/fuzz.sh "$fuzz_seconds"; }

case ${1:-all} in
  asan) asan_step ;;
  tsan) tsan_step ;;
  fuzz) fuzz_step ;;
  all)
    run_step "AddressSanitizer + UBSan: whole suite" asan_step
    run_step "ThreadSanitizer: threaded tests" tsan_step
    run_step "fuzz targets, ${fuzz_seconds}s each" fuzz_step
    steps_summary
    ;;
  *)
    echo "usage: test-sanitizers.sh [asan|tsan|fuzz]" >&2
    exit 2
    ;;
esac
