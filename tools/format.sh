#!/usr/bin/env bash
# Reformats every C++ source and header of the project in place with .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format -i --style=file
