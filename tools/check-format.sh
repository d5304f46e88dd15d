#!/usr/bin/env bash
# Reformats a copy of every C++ source and header with .clang-format and shows how it differs;
# fails when any file would change (tools/format.sh reformats them in place).
#   check-format.sh [--list]   --list: only the names of the files that would change
set -euo pipefail
cd "$(dirname "$0")/.."
list=false
[ "${1:-}" = "--list" ] && list=true
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
changed=()
while IFS= read -r -d '' file; do
  mkdir -p "$copy/$(dirname "$file")"
  # Formatted as if in place, so .clang-format and include sorting see the real path.
  clang-format --style=file --assume-filename="$file" <"$file" >"$copy/$file"
  if ! cmp -s "$file" "$copy/$file"; then
    changed+=("$file")
    $list || diff -u "$file" "$copy/$file" --label "$file" --label "$file (formatted)" || true
  fi
done < <(git ls-files -z '*.cpp' '*.h')
if ((${#changed[@]})); then
  $list && printf '%s\n' "${changed[@]}"
  echo "check-format: ${#changed[@]} file(s) differ from .clang-format; run tools/format.sh" >&2
  exit 1
fi
echo "check-format: every file matches .clang-format"
