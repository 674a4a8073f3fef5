#!/usr/bin/env bash
# Runs Tellurin on the simulated phone with the sample catalogue.
#
#   tools/demo-tellurin.sh                  with a display: the window opens, connected
#                                           to the phone, the game "Тетра" shown; close
#                                           it to see what landed on the phone.
#                                           Without a display: the same as --auto-install.
#   tools/demo-tellurin.sh --auto-install [NODE]
#                                           headless (under Xvfb when there is no display):
#                                           connect, install NODE (default the sample game
#                                           "SGH-X100/Аркады/Тетра"), disconnect, and print
#                                           the window's log and the phone's Java folder.
#   tools/demo-tellurin.sh --grab DIR       pictures of the main, settings and About
#                                           windows into DIR (used by tools/screenshots.sh).
#
# Options: --build DIR (default build/), --keep (leave the temporary folders).
# A temporary folder holds the phone's disk, a copy of build/bin (tellurin, zorvik.so,
# Zorvik.xml) with ports/com3 linked to the phone's pseudo-terminal, and the program
# folder made from app/sample.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
mode=window
node='SGH-X100/Аркады/Тетра'
grab_dir=
keep=0

while [ $# -gt 0 ]; do
  case $1 in
    --auto-install)
      mode=auto
      if [ $# -gt 1 ] && [ "${2#--}" = "$2" ]; then node=$2; shift; fi ;;
    --grab) mode=grab; grab_dir=$(realpath -m "${2:?--grab needs a folder}"); shift ;;
    --build) build=$(realpath -m "${2:?--build needs a folder}"); shift ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo-tellurin: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bin=$build/bin
for f in tellurin zorvik.so Zorvik.xml phone-sim; do
  [ -e "$bin/$f" ] || { echo "demo-tellurin: $bin/$f is missing; build first:" \
    "cmake -S . -B build -G Ninja && cmake --build build" >&2; exit 1; }
done

has_display=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then has_display=1; fi
if [ "$mode" = window ] && [ $has_display = 0 ]; then
  echo "demo-tellurin: no display, running the headless flow (--auto-install)"
  mode=auto
fi
run=()
if [ $has_display = 0 ] || [ "$mode" = grab ]; then
  command -v xvfb-run >/dev/null || { echo "demo-tellurin: xvfb-run is missing;" \
    "install it with: sudo bash .ci/deps" >&2; exit 1; }
  run=(xvfb-run -a -s "-screen 0 1280x1024x24")
  export QT_QPA_PLATFORM=xcb
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tellurin-demo-XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ $keep = 1 ]; then echo "demo-tellurin: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The plug-in keeps its settings next to itself; the program's password key
# and the plug-in's work files stay in the temporary folder too.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$work/bin/ports" "$work/phone" "$work/program"
cp "$bin/tellurin" "$bin/zorvik.so" "$bin/Zorvik.xml" "$work/bin/"
cp -r "$repo/app/sample/Javadata.xml" "$repo/app/sample/history.txt" \
  "$repo/app/sample/Base" "$work/program/"
# The sample settings with the phone on COM3 (all lines are ASCII, so they
# read the same in Windows-1251).
printf '%s\r\n' '[Update Server]' 'http://127.0.0.1:8080/' 1 1 '' \
  '[Proxy Settings]' 0 '' '' '' '' '' '[Connection]' COM3 115200 1 > "$work/program/Tellurin.ini"

"$bin/phone-sim" --root "$work/phone" --layout "$bin/Zorvik.xml" \
  --link "$work/bin/ports/com3" --log "$work/phone.log" > "$work/phone-sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -L "$work/bin/ports/com3" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/phone-sim.out" >&2; exit 1; }
  sleep 0.1
done
[ -L "$work/bin/ports/com3" ] || { echo "demo-tellurin: the simulated phone did not start" >&2; exit 1; }
echo "demo-tellurin: simulated phone on $(readlink "$work/bin/ports/com3") as COM3"

args=(--select "$node" --connect)
case $mode in
  auto) args=(--auto-install "$node") ;;
  grab) args+=(--install --grab "$grab_dir" --quit) ;;
esac
status=0
(cd "$work/program" && "${run[@]}" "$work/bin/tellurin" "${args[@]}") || status=$?

# What the phone holds now: its Java folder and the suites its registry names.
java=$(find "$work/phone" -type d -name java | head -n 1)
if [ -n "$java" ]; then
  echo "== the phone's Java folder"
  (cd "$java" && for f in *; do [ -f "$f" ] && printf '%8d  %s\n' "$(stat -c %s "$f")" "$f"; done) || true
  if [ -f "$java/suitesList.utf" ]; then
    echo "== registered suites (suitesList.utf)"
    mapfile -t bytes < <(od -An -v -tu1 "$java/suitesList.utf" | tr -s ' ' '\n' | sed '/^$/d')
    i=0
    while [ $((i + 1)) -lt ${#bytes[@]} ]; do
      n=$(( bytes[i] * 256 + bytes[i + 1] ))
      name=$(dd if="$java/suitesList.utf" bs=1 skip=$((i + 2)) count=$n 2>/dev/null)
      echo "  $name"
      i=$((i + 2 + n))
    done
  fi
fi
exit $status
