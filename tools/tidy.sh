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
# By default the program's own code. The tests need GCC for now: some build aggregates with
# parentheses, which clang 14 cannot compile.
((${#files[@]})) || mapfile -t files < <(git ls-files 'Source/*.cpp')
# GCC-only flags the clang front end refuses, left out of a copy of the compile commands.
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
sed 's/ -fno-gnu-unique//g' "$build/compile_commands.json" >"$commands/compile_commands.json"
run-clang-tidy -quiet -p "$commands" -j "$(nproc)" "${files[@]/#/$PWD/}"
