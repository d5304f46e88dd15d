#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the project's sources, using the compile commands of a
# configured build (default: build/, from `cmake --preset default`).
#   tidy.sh [BUILD_DIR] [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: no $build/compile_commands.json; configure with cmake --preset default" >&2; exit 2; }
files=("$@")
((${#files[@]})) || mapfile -t files < <(git ls-files 'Source/*.cpp' 'Tests/*.cpp')
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]/#/$PWD/}"
