#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Tries zorvik.so inside Debian's Double Commander on a virtual display, with
# the simulated phone on COM1: adds the plug-in to the file manager's settings,
# opens it (the plug-in's first-use settings dialog is confirmed), copies the
# sample game "tetra" into /java and opens " [Компилировать Java]".  Ends with
# an error unless both game files reached the phone and its suite registry
# names the game.  Pictures of the settings dialog and of the file manager go
# into docs/ (or --out DIR).
#
#   tools/doublecmd-check.sh [--build DIR] [--out DIR] [--keep]
#
# Needs doublecmd-gtk, xdotool, Xvfb and ImageMagick (apt-get install -y
# doublecmd-gtk xdotool xvfb imagemagick) and a build (build/bin by default).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/phone-sim.sh"
build=$repo/build
out=$repo/docs
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "${2:?--build needs a folder}"); shift ;;
    --out) out=$(realpath -m "${2:?--out needs a folder}"); shift ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "doublecmd-check: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bin=$build/bin
require_built doublecmd-check "$bin" zorvik.so Zorvik.xml phone-sim
for tool in doublecmd xdotool Xvfb import; do
  command -v "$tool" >/dev/null || { echo "doublecmd-check: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/doublecmd-check-XXXXXX")
pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  stop_phone_sim
  if [ $keep = 1 ] || [ $status != 0 ]; then echo "doublecmd-check: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "doublecmd-check: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "doublecmd-check: screen in $work/failure.png" >&2
  exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  for _ in $(seq $((limit * 5))); do
    "$@" && return 0
    sleep 0.2
  done
  fail "gave up waiting for $what"
}

phone_saw() { grep -qF "$1" "$work/phone.log" 2>/dev/null; }
window_named() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# The screen without the empty part of the virtual display.
snapshot() { import -window root png:- | convert png:- -trim +repage "$1"; }
# Lets the host repaint before a picture or the next key.
settle() { sleep 1; }

# The plug-in in a folder of its own, with the phone's pseudo-terminal as COM1.
# No Zorvik.ini yet, so the first listing shows the settings dialog.
mkdir -p "$work/plugin/ports" "$work/phone" "$work/games" "$work/dc" "$out"
cp "$bin/zorvik.so" "$bin/Zorvik.xml" "$work/plugin/"
cp "$repo/app/sample/Base/games/tetra.jad" "$repo/app/sample/Base/games/tetra.jar" "$work/games/"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
unset WAYLAND_DISPLAY

start_phone_sim "$bin/phone-sim" "$work/plugin/ports/com1" "$work/phone-sim.out" \
  --root "$work/phone" --layout "$bin/Zorvik.xml" --log "$work/phone.log" ||
  fail "gave up waiting for the simulated phone"

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 10 "the virtual display" test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# The file manager's settings: the plug-in added, a fixed window.
cat >"$work/dc/doublecmd.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<doublecmd DCVersion="1.0.10" ConfigVersion="13">
  <MainWindow>
    <Position Save="False">
      <Left>0</Left>
      <Top>0</Top>
      <Width>1024</Width>
      <Height>700</Height>
      <Maximized>False</Maximized>
    </Position>
  </MainWindow>
  <Plugins>
    <WfxPlugins>
      <WfxPlugin Enabled="True">
        <Name>Zorvik</Name>
        <Path>$work/plugin/zorvik.so</Path>
      </WfxPlugin>
    </WfxPlugins>
  </Plugins>
</doublecmd>
EOF
doublecmd --config-dir="$work/dc" -L "$work/games" -R "$work/games" >"$work/doublecmd.log" 2>&1 &
pids+=($!)
wait_for 30 "Double Commander's window" window_named '^Double Commander'
main=$(xdotool search --onlyvisible --name '^Double Commander' | head -n 1)
settle

# Positions in the window, which sits at 0,0 with the settings above.
right_drive_button=(560 63)   # "//": the list of file-system plug-ins
right_list=(800 400)
left_list=(260 400)
click() { xdotool mousemove "$1" "$2" click 1; }

echo "== opening the plug-in"
click "${right_drive_button[@]}"
settle
click "${right_list[@]}"
xdotool key Home Down Return
wait_for 30 "the plug-in's settings dialog" window_named '^Настройки$'
settle
snapshot "$out/doublecmd-settings.png"
dialog=$(xdotool search --onlyvisible --name '^Настройки$' | head -n 1)
# "ОК" stands at (8, 172, 73 x 32) of the 168-pixel-wide design; the dialog
# scales that design to its font, so the click scales with its width.
dialog_width=$(xdotool getwindowgeometry --shell "$dialog" | sed -n 's/^WIDTH=//p')
read -r ok_x ok_y < <(awk -v w="$dialog_width" 'BEGIN { s = w / 168; printf "%d %d\n", 44 * s, 188 * s }')
xdotool mousemove --window "$dialog" "$ok_x" "$ok_y" click 1
wait_for 30 "the phone's root listing" phone_saw 'AT+FSDL="/a"'
settle

echo "== entering /java"
click "${right_list[@]}"
xdotool key Home Down Return
wait_for 30 "the listing of /java" phone_saw 'AT+FSDL="/a/java"'
settle

echo "== copying the game into /java"
click "${left_list[@]}"
xdotool key ctrl+a F5
settle
xdotool key Return
java=$(find "$work/phone" -type d -name java | head -n 1)
[ -n "$java" ] || fail "the simulated phone has no java folder"
on_phone() { cmp -s "$work/games/tetra.$1" "$java/tetra_suite.$1"; }
wait_for 30 "tetra.jad on the phone" on_phone jad
wait_for 30 "tetra.jar on the phone" on_phone jar
settle

echo "== opening \" [Компилировать Java]\""
# The host lists the pseudo entry first of the files, right after "..".
click "${right_list[@]}"
xdotool key Home Down Return
registry_names_game() { grep -q tetra "$java/suitesList.utf" 2>/dev/null; }
wait_for 30 "the rebuilt suite registry" registry_names_game
settle
# An error box of the host would be a second named window.
for w in $(xdotool search --onlyvisible --name '.'); do
  [ "$w" = "$main" ] || fail "the host shows a window \"$(xdotool getwindowname "$w")\""
done
snapshot "$out/doublecmd.png"

xdotool windowfocus --sync "$main" key alt+x
echo "== the phone's java folder"
ls -l "$java"
echo "doublecmd-check: done; pictures in $out"
