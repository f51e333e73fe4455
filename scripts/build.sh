#!/usr/bin/env bash
# Configures and builds the program (and with it the embedded page): what
# `cmake --install` and scripts/package.sh take. With --all, as the test
# command and the benchmarks need it, the unit tests and the benchmarks too.
# Fetches the page's npm packages (npm ci) when they are missing or older
# than package-lock.json.
#   BUILD_DIR   the build tree (default build)
#   BUILD_TYPE  the CMake build type (default RelWithDebInfo)
# -DNAME=VALUE settings go to the configure step (and stay in the tree), such
# as -DTISKO_MAINTAINER="Name <address>" for the Debian package. A tree once
# configured with --all keeps its tests; without --all only the program is
# built in it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
all=0
settings=()
for arg in "$@"; do
  case $arg in
    --all) all=1 ;;
    -D?*) settings+=("$arg") ;;
    *) echo "usage: bash scripts/build.sh [--all] [-DNAME=VALUE...]" >&2; exit 2 ;;
  esac
done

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
options=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
if (( all )); then options+=(-DTISKO_TESTS=ON -DTISKO_BENCH=ON); fi
cmake -S . -B "$BUILD_DIR" "${options[@]}" "${settings[@]}" >/dev/null
if (( all )); then
  cmake --build "$BUILD_DIR" -j"$(nproc)"
else
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target tisko-notes
fi
