#!/usr/bin/env bash
# Configures and builds one flavour of the project through its preset (CMakePresets.json):
#   build.sh [PRESET|DIR] [extra cmake arguments...]
# PRESET is default, asan-ubsan, tsan, fuzz or bench; the folder names build, build-asan,
# build-tsan, build-fuzz and build-bench stand for them too. Without one: default.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
case $preset in
  build) preset=default ;;
  build-asan) preset=asan-ubsan ;;
  build-tsan) preset=tsan ;;
  build-fuzz) preset=fuzz ;;
  build-bench) preset=bench ;;
esac
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
