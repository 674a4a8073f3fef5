#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Pictures of Tellurin's windows (connected to the simulated phone, the sample
# game shown and just installed) into docs/ (or the folder given), each taken
# on a virtual X server with a window manager (Xvfb, openbox) of this
# script's own, so that they come out the same on every machine:
#
#   main-window.png, settings-window.png, about-window.png
#                                 the default light palette, 100 %
#   main-window-dark.png          a dark desktop palette (tools/lib/dark-desktop.kdeglobals)
#   main-window-150.png           light, scaled to 150 % (QT_SCALE_FACTOR=1.5)
#   main-window-200.png           dark, scaled to 200 %
#   main-window-large-font.png    dark, the desktop's font at 16 points
#   main-window-en.png            light, 100 %, on an English desktop (the others are Russian)
#
# The sample server listens on port 8642 where it can, so that its address
# reads the same each time; a picture that differs from the one already
# there only where the log's clock is drawn (under 0.05 % of its pixels) is
# left as it is.
#
#   tools/screenshots.sh [DIR] [--build DIR]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/docs
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then out=$(realpath -m "$1"); shift; fi
for tool in Xvfb openbox xdotool compare; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing;" \
    "install it with: sudo bash .ci/deps" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tellurin-shots-XXXXXX")
server_pid=
manager_pid=
cleanup() {
  for pid in $manager_pid $server_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Room for the window at 200 %.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 2>"$work/xvfb.log" &
server_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager_pid=$!
for _ in $(seq 100); do xdotool get_desktop >/dev/null 2>&1 && break; sleep 0.1; done

# The desktops: a palette, a font and a scale each; nothing of the caller's own.
mkdir -p "$work/light" "$work/dark" "$work/dark-large"
cp "$repo/tools/lib/dark-desktop.kdeglobals" "$work/dark/kdeglobals"
{ cat "$repo/tools/lib/dark-desktop.kdeglobals"; printf '\n[General]\nfont=DejaVu Sans,16,-1,5,50,0,0,0,0,0\n'; } \
  > "$work/dark-large/kdeglobals"
clean=(env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS
  -u QT_FONT_DPI -u QT_ENABLE_HIGHDPI_SCALING -u QT_AUTO_SCREEN_SCALE_FACTOR -u XDG_CURRENT_DESKTOP
  -u KDE_FULL_SESSION -u KDE_SESSION_VERSION -u GTK_THEME -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES
  LANG=ru_RU.UTF-8 "XDG_CONFIG_HOME=$work/light" QT_QPA_PLATFORM=xcb)
dark=(QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 "XDG_CONFIG_HOME=$work/dark")
# name, then the environment of its desktop.
shoot() {
  local name=$1
  shift
  "${clean[@]}" "$@" "$repo/tools/demo-tellurin.sh" --grab "$work/$name" --port 8642 "${build_args[@]}" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; echo "screenshots: the $name pictures failed" >&2; exit 1; }
}
build_args=("$@")
shoot light
shoot dark "${dark[@]}"
shoot scaled-150 QT_SCALE_FACTOR=1.5
shoot scaled-200 "${dark[@]}" QT_SCALE_FACTOR=2
shoot large-font QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 "XDG_CONFIG_HOME=$work/dark-large"
shoot english LANG=en_US.UTF-8

mkdir -p "$out"
# Takes a picture into the output folder unless the one there shows the same.
keep() {
  local from=$1 to=$out/$2 size differing
  size=$(identify -format %wx%h "$from")
  if [ -f "$to" ] && [ "$size" = "$(identify -format %wx%h "$to")" ]; then
    differing=$(compare -metric AE "$from" "$to" null: 2>&1 || true)
  fi
  if [ -n "${differing:-}" ] && [ "$((differing * 2000))" -lt "$((${size%x*} * ${size#*x}))" ]; then
    echo "screenshots: $2 unchanged"
  else
    cp "$from" "$to"
    echo "screenshots: $2 written"
  fi
}
for window in main-window settings-window about-window; do keep "$work/light/$window.png" "$window.png"; done
keep "$work/dark/main-window.png" main-window-dark.png
keep "$work/scaled-150/main-window.png" main-window-150.png
keep "$work/scaled-200/main-window.png" main-window-200.png
keep "$work/large-font/main-window.png" main-window-large-font.png
keep "$work/english/main-window.png" main-window-en.png
