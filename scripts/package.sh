#!/usr/bin/env bash
# Builds the program and makes its Debian package, tisko-notes_<version>_<arch>.deb
# (files under /usr, Depends from the shared libraries it links), and prints
# the package's path. Arguments are configure settings for scripts/build.sh:
#   bash scripts/package.sh -DTISKO_MAINTAINER="Name <address>"
# names the package's Maintainer (by default the package details' authors).
#   BUILD_DIR    the build tree (default build)
#   PACKAGE_DIR  where the package goes (default: the build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=${PACKAGE_DIR:-$BUILD_DIR}
for tool in dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null 2>&1 || { echo "package: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
BUILD_DIR=$BUILD_DIR bash scripts/build.sh "$@"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$OUT" >"$BUILD_DIR/cpack.log" 2>&1 ||
  { cat "$BUILD_DIR/cpack.log" >&2; exit 1; }
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$BUILD_DIR/cpack.log"
