#!/usr/bin/env bash
# Draws the application icon (a green rounded square with a white note page,
# its ruled lines and a small padlock) at 256 px and scales it down to the
# other sizes. Run again only to change the picture; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#10b981' -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill '#ffffff' -draw 'roundrectangle 64,40 192,216 14,14' \
  -stroke '#9ca3af' -strokewidth 8 \
  -draw 'line 88,84 168,84' -draw 'line 88,112 168,112' -draw 'line 88,140 136,140' \
  -stroke none -fill '#065f46' -draw 'roundrectangle 132,164 196,216 8,8' \
  -fill none -stroke '#065f46' -strokewidth 9 -draw 'arc 142,128 186,184 180,360' \
  -stroke none -fill '#ffffff' -draw 'circle 164,188 164,196' \
  -depth 8 PNG32:256x256.png
convert 256x256.png -resize 128x128 -depth 8 PNG32:128x128.png
convert 256x256.png -resize 32x32 -depth 8 PNG32:32x32.png
