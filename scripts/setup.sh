#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (skipping what is
# already there) and the page's npm dependencies. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PKGS=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libssl-dev libbrotli-dev libicu-dev libsimdjson-dev
  libgtest-dev googletest libbenchmark-dev
  webkit2gtk-driver xvfb xauth x11-utils imagemagick
  dbus dbus-x11 clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream dpkg-dev file lintian poppler-utils sqlite3
  fonts-noto-color-emoji
)
# Node may come from elsewhere than Debian (its npm then conflicts with Debian's).
command -v node >/dev/null 2>&1 || PKGS+=(nodejs)
command -v npm >/dev/null 2>&1 || PKGS+=(npm)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
