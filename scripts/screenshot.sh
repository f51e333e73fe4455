#!/usr/bin/env bash
# Makes a screenshot of the program's window under Xvfb:
#   bash scripts/screenshot.sh [out.png]        (default: screenshot.png)
# The program starts on a fresh temporary data directory (or on
# TISKO_DATA_ROOT, a directory holding home/, data/ and cache/, to show
# existing data), in its own Xvfb display and D-Bus session; once its window
# is mapped the script captures it with ImageMagick's import until the page
# has painted and two captures in a row agree (at most WAIT seconds, default
# 60), writes the last one, and ends everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshot.png}
bin=${TISKO_BINARY:-build/app/tisko-notes}
wait_s=${WAIT:-60}
[ -x "$bin" ] || bash scripts/build.sh

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tisko-shot.XXXXXX")
root=${TISKO_DATA_ROOT:-$tmp}
mkdir -p "$root/home" "$root/data" "$root/cache"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

exec 3> >(cat > "$tmp/display")
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$tmp/display")"

dbus-daemon --session --nofork --nopidfile --print-address=1 > "$tmp/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/bus" ] && break; sleep 0.05; done

DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$tmp/bus")" NO_AT_BRIDGE=1 \
  HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
  "$bin" > "$tmp/program.log" 2>&1 &
pids+=($!)

wid=""
for _ in $(seq 200); do
  wid=$(DISPLAY="$display" xwininfo -root -children 2>/dev/null | awk '/"Tisko Notes"/ {print $1; exit}')
  [ -n "$wid" ] && DISPLAY="$display" xwininfo -id "$wid" | grep -q IsViewable && break
  wid=""
  sleep 0.05
done
if [ -z "$wid" ]; then
  echo "screenshot: the window did not appear" >&2
  cat "$tmp/program.log" >&2
  exit 1
fi
# Painted: more than a few colours, and the same picture twice in a row (up
# to a blinking text caret).
end=$(( $(date +%s) + wait_s ))
DISPLAY="$display" import -window "$wid" "$tmp/prev.png"
while :; do
  sleep 0.3
  DISPLAY="$display" import -window "$wid" "$tmp/shot.png"
  colours=$(identify -format %k "$tmp/shot.png" 2>/dev/null || echo 0)
  changed=$(compare -metric AE "$tmp/prev.png" "$tmp/shot.png" null: 2>&1 || true)
  if [ "$colours" -gt 8 ] && [ "${changed%%.*}" -lt 64 ] 2>/dev/null; then break; fi
  [ "$(date +%s)" -ge "$end" ] && break
  mv "$tmp/shot.png" "$tmp/prev.png"
done
cp "$tmp/shot.png" "$out"
echo "$out"
