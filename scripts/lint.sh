#!/usr/bin/env bash
# Checks that the native sources are laid out as .clang-format says, and that
# the page's modules and their tests, the end-to-end tests and the benchmarks
# (e2e/, bench/) are laid out as Prettier says and pass ESLint
# (eslint.config.js); prints what does not. Fix the layouts with:
#   git ls-files 'native/*.cpp' 'native/*.h' 'bench/*.cpp' | xargs clang-format -i
#   node_modules/.bin/prettier --write src/page tests/page 'e2e/**/*.mjs' 'bench/**/*.mjs' eslint.config.js
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

command -v clang-format >/dev/null || { echo "lint: clang-format is missing (run scripts/setup.sh)" >&2; exit 1; }
mapfile -t files < <(git ls-files 'native/*.cpp' 'native/*.h' 'bench/*.cpp')
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "lint: not laid out as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  status=1
else
  echo "lint: ${#files[@]} native files laid out as .clang-format says"
fi

[ -x node_modules/.bin/prettier ] || { echo "lint: Prettier is missing (run scripts/setup.sh)" >&2; exit 1; }
scripts=(src/page tests/page 'e2e/**/*.mjs' 'bench/**/*.mjs' eslint.config.js)
if node_modules/.bin/prettier --check --log-level warn "${scripts[@]}"; then
  echo "lint: the page's modules and tests, the end-to-end tests and the benchmarks laid out as Prettier says"
else
  echo "lint: not laid out as Prettier says (files above)" >&2
  status=1
fi

[ -x node_modules/.bin/eslint ] || { echo "lint: ESLint is missing (run scripts/setup.sh)" >&2; exit 1; }
if node_modules/.bin/eslint "${scripts[@]}"; then
  echo "lint: the page's modules and tests, the end-to-end tests and the benchmarks pass ESLint"
else
  status=1
fi
exit $status
