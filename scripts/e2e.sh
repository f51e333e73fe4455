#!/usr/bin/env bash
# Runs the end-to-end tests (e2e/*.test.mjs) against the real program. No
# display is needed: the harness (e2e/harness.mjs) starts an Xvfb display, a
# D-Bus session and WebKitWebDriver for each program it starts, and this
# script ends whatever a killed run left behind.
#   E2E_CONCURRENCY  test files run at once (default: half the CPUs, 1 to 4)
#   TISKO_BINARY     the program to test (default build/app/tisko-notes)
#   extra arguments go to node --test (e.g. a single file)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in Xvfb WebKitWebDriver dbus-daemon xwininfo node; do
  command -v "$tool" >/dev/null 2>&1 || { echo "e2e: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
[ -x "${TISKO_BINARY:-build/app/tisko-notes}" ] || bash scripts/build.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/tisko-e2e-run.XXXXXX")
export TISKO_E2E_TMP="$work" TISKO_E2E_PIDS="$work/pids"
mkdir -p "$TISKO_E2E_PIDS"
cleanup() {
  for f in "$TISKO_E2E_PIDS"/*; do
    [ -e "$f" ] || continue
    kill -KILL -- "-$(basename "$f")" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

cpus=$(nproc)
jobs=${E2E_CONCURRENCY:-$(( cpus / 2 ))}
(( jobs < 1 )) && jobs=1
(( jobs > 4 )) && [ -z "${E2E_CONCURRENCY:-}" ] && jobs=4

if [ $# -gt 0 ]; then
  node --test --test-concurrency="$jobs" "$@"
else
  node --test --test-concurrency="$jobs" e2e/
fi
