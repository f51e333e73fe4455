#!/usr/bin/env bash
# Configures and builds the native program (and with it the embedded page),
# with its unit tests and benchmarks. Fetches the page's npm packages
# (npm ci) when they are missing or older than package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  command -v npm >/dev/null 2>&1 || { echo "build: npm is missing (run scripts/setup.sh)" >&2; exit 1; }
  npm ci --no-audit --no-fund
fi

# A tree configured from another source folder (the layout before the root
# CMakeLists.txt) cannot be reconfigured from this one: start it anew.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd)" "$BUILD_DIR/CMakeCache.txt"; then
  rm -rf "$BUILD_DIR"
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTISKO_TESTS=ON -DTISKO_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
