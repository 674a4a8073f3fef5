#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Draws the sample catalogue's GIF pictures with ImageMagick (folder pictures,
# the three fallbacks, and animated game screenshots), 128 x 128 each.
# The outputs are checked in; run this to remake them.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert   # ImageMagick itself, not a wrapper earlier on PATH
dir=Base/dir screen=Base/screen
mkdir -p "$dir" "$screen"

# Folder pictures: a coloured tile with a simple emblem.
"$IM" -size 128x128 gradient:'#2a5caa-#0b1f44' -fill '#d8e4ff' -stroke '#ffffff' -strokewidth 3 \
  -draw 'roundrectangle 38,14 90,114 10,10' -fill '#0b1f44' -draw 'rectangle 46,26 82,78' \
  -fill '#ffffff' -draw 'circle 64,98 64,104' "$dir/x100.gif"
"$IM" -size 128x128 gradient:'#b03030-#3a0a0a' -fill '#ffd040' -stroke '#ffffff' -strokewidth 2 \
  -draw 'polygon 64,16 78,50 114,50 85,72 96,108 64,86 32,108 43,72 14,50 50,50' "$dir/arcade.gif"
"$IM" -size 128x128 gradient:'#2f8f4f-#0a3a1a' -stroke '#ffffff' -strokewidth 2 \
  -fill '#f0f0f0' -draw 'rectangle 24,24 64,64' -fill '#40c0ff' -draw 'rectangle 64,24 104,64' \
  -fill '#ffd040' -draw 'rectangle 24,64 64,104' -fill '#ff6060' -draw 'rectangle 64,64 104,104' \
  "$dir/puzzle.gif"
"$IM" -size 128x128 xc:'#e8e8e8' -fill none -stroke '#909090' -strokewidth 4 \
  -draw 'roundrectangle 16,28 112,108 8,8' -draw 'line 16,44 112,44' -fill '#909090' \
  -draw 'rectangle 16,20 56,28' "$dir/template.gif"
"$IM" -size 128x128 xc:'#fff8e0' -fill '#ffffff' -stroke '#806020' -strokewidth 3 \
  -draw 'rectangle 20,18 108,110' -strokewidth 2 \
  -draw 'line 32,40 96,40' -draw 'line 32,56 96,56' -draw 'line 32,72 96,72' -draw 'line 32,88 76,88' \
  "$dir/news.gif"

# The screenshot fallback: a crossed-out frame.
"$IM" -size 128x128 xc:'#202020' -fill none -stroke '#a0a0a0' -strokewidth 3 \
  -draw 'rectangle 20,20 108,108' -stroke '#c04040' -draw 'line 20,20 108,108' -draw 'line 108,20 20,108' \
  "$screen/noscr.gif"

# Animated screenshots: a block falling down a well, a snake moving along.
frames=()
for y in 8 28 48 68 88; do
  f=$(mktemp --suffix=.gif); frames+=("$f")
  "$IM" -size 128x128 xc:'#101030' -fill '#3050ff' -draw 'rectangle 0,108 127,127' \
    -fill '#ff9020' -draw "rectangle 48,$y 80,$((y + 16))" -fill '#20c060' \
    -draw 'rectangle 8,92 40,108' -draw 'rectangle 88,92 120,108' "$f"
done
"$IM" -delay 30 -loop 0 "${frames[@]}" "$screen/tetra.gif"
rm -f "${frames[@]}"

frames=()
for x in 10 30 50 70; do
  f=$(mktemp --suffix=.gif); frames+=("$f")
  "$IM" -size 128x128 xc:'#0a2a0a' -fill '#60ff60' \
    -draw "rectangle $x,60 $((x + 40)),72" -fill '#ff4040' -draw 'circle 110,66 110,72' "$f"
done
"$IM" -delay 25 -loop 0 "${frames[@]}" "$screen/snake3d.gif"
rm -f "${frames[@]}"

"$IM" -size 128x128 pattern:checkerboard -fill '#ffffff' -stroke '#000000' -strokewidth 2 \
  -draw 'circle 48,48 48,60' -fill '#000000' -draw 'circle 80,80 80,92' "$screen/chess.gif"
