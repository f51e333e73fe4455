#!/usr/bin/env bash
# Checks that the native sources are laid out as .clang-format says; prints
# the files that are not. Fix them with:
#   git ls-files 'native/*.cpp' 'native/*.h' 'bench/*.cpp' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "lint: clang-format is missing (run scripts/setup.sh)" >&2; exit 1; }
mapfile -t files < <(git ls-files 'native/*.cpp' 'native/*.h' 'bench/*.cpp')
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "lint: not laid out as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "lint: ${#files[@]} native files laid out as .clang-format says"
