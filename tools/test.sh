#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test with ctest; then
# the sanitizer builds and bounded fuzzing. Each flavour is a preset of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/check-format.sh
bash tools/build.sh default
ctest --preset default
FUZZ_SECONDS=45 bash tools/test-sanitizers.sh
