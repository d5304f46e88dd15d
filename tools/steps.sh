# shellcheck shell=bash
# Shared by the test scripts: run_step NAME COMMAND... runs one step to its end, whatever the
# steps before it did, and keeps its result and time; steps_summary prints one line per step and
# returns non-zero when any step failed. Sourced, not run.
step_names=()
step_results=()
step_seconds=()

run_step() {
  local name=$1
  shift
  printf '\n== %s (%s)\n' "$name" "$(date +%T)"
  local started=$SECONDS status=0
  # A subshell, so a step's own set -e or exit ends that step only.
  ("$@") || status=$?
  step_names+=("$name")
  step_seconds+=($((SECONDS - started)))
  if ((status == 0)); then step_results+=(passed); else step_results+=("FAILED (status $status)"); fi
  return 0
}

# run_step_after EARLIER NAME COMMAND...: as run_step, but only when step EARLIER passed (tests
# must not run a stale build); otherwise the step counts as failed, marked not run.
run_step_after() {
  local earlier=$1 i
  shift
  for i in "${!step_names[@]}"; do
    if [[ ${step_names[i]} == "$earlier" && ${step_results[i]} != passed ]]; then
      printf '\n== %s: not run, since "%s" failed\n' "$1" "$earlier"
      step_names+=("$1")
      step_seconds+=(0)
      step_results+=("NOT RUN")
      return 0
    fi
  done
  run_step "$@"
}

steps_summary() {
  local i failed=0 width=0
  for i in "${!step_names[@]}"; do ((${#step_names[i]} > width)) && width=${#step_names[i]}; done
  printf '\n== summary\n'
  for i in "${!step_names[@]}"; do
    printf '%-*s  %-18s %4dm%02ds\n' "$width" "${step_names[i]}" "${step_results[i]}" \
      $((step_seconds[i] / 60)) $((step_seconds[i] % 60))
    [[ ${step_results[i]} == passed ]] || failed=$((failed + 1))
  done
  if ((failed)); then
    printf '%d of %d steps failed\n' "$failed" "${#step_names[@]}"
    return 1
  fi
  printf 'all %d steps passed\n' "${#step_names[@]}"
}
