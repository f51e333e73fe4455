#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native layout
# and page lint checks, the native unit tests (ctest), the page's pure logic
# (node --test) and the end-to-end tests that drive the real program in its
# window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --all
status=0
bash scripts/lint.sh || status=1
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
# A short run of every fuzz target (clang, ASan + UBSan) over its seeds.
bash scripts/fuzz.sh || status=1
if compgen -G "tests/page/*.test.mjs" >/dev/null; then
  node --test tests/page/ || status=1
fi
if compgen -G "e2e/*.test.mjs" >/dev/null; then
  bash scripts/e2e.sh || status=1
fi
exit $status
