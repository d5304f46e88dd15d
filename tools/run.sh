#!/usr/bin/env bash
# Installs what is missing, builds the program and starts its live view on the default endpoint
# 236.12.12.12:60608, with a demonstration sender feeding it.
#
# The default endpoint is a multicast group. Here multicast may only run inside a private network
# namespace, so both programs start in one of their own, with multicast routed over its loopback:
# nothing leaves this machine. On a stage network, run the program directly instead:
#   build/bin/virda2-livelink --connect 236.12.12.12:60608
# Extra arguments are passed to the live view (for example -v).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VIRDA2_BUILD_DIR:-build}
endpoint=236.12.12.12:60608

# One line per stage, kept up to date every second on a terminal (elapsed time, and the build's
# [done/total] count), so the first configure and build, which take a minute or two, never look
# like a hang. A stage's full output goes to a log, shown only when the stage fails.
log=$(mktemp "${TMPDIR:-/tmp}/virda2-run.XXXXXX")
trap 'rm -f "$log"' EXIT
stage() {
  local label=$1 started=$SECONDS pid status=0 count
  shift
  "$@" >"$log" 2>&1 &
  pid=$!
  if [ -t 1 ]; then
    while kill -0 "$pid" 2>/dev/null; do
      count=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)
      printf '\rrun.sh: %s ... %ds %s\033[K' "$label" $((SECONDS - started)) "$count"
      sleep 1
    done
  else
    printf 'run.sh: %s ...\n' "$label"
  fi
  wait "$pid" || status=$?
  if ((status != 0)); then
    [ -t 1 ] && printf '\n'
    tail -n 40 "$log" >&2
    echo "run.sh: $label failed (status $status); the lines above are its last output" >&2
    exit "$status"
  fi
  if [ -t 1 ]; then printf '\rrun.sh: %s ... done in %ds\033[K\n' "$label" $((SECONDS - started)); fi
}

echo "run.sh: starting; the first build takes a few minutes, later ones seconds"
# Not through stage: installing may ask for a password.
echo "run.sh: checking the packages"
bash tools/install-deps.sh
stage "configuring" cmake --preset default -B "$build_dir"
stage "building" cmake --build "$build_dir" --target virda2-livelink VIRDA2LiveLink -j "$(nproc)"
bin="$PWD/$build_dir/bin/virda2-livelink"
rm -f "$log"
echo "run.sh: starting the live view and the demonstration sender on $endpoint"

if [ "$(id -u)" -eq 0 ]; then unshare_cmd=(unshare -n); else unshare_cmd=(unshare -rn); fi
if ! "${unshare_cmd[@]}" true 2>/dev/null; then
  echo "run.sh: cannot make a private network namespace here (${unshare_cmd[*]});" >&2
  echo "run.sh: on a network where multicast is allowed, run: $bin --connect $endpoint" >&2
  exit 1
fi

exec "${unshare_cmd[@]}" bash -c '
  set -u
  bin=$1 endpoint=$2; shift 2
  # With a source address, so the sender shows as 127.0.0.1 rather than 0.0.0.0.
  ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 || exit 1
  "$bin" send "$endpoint" >/dev/null 2>&1 &
  sender=$!
  "$bin" --connect "$endpoint" "$@"
  status=$?
  kill -TERM "$sender" 2>/dev/null
  wait "$sender" 2>/dev/null
  exit $status
' run.sh "$bin" "$endpoint" "$@"
