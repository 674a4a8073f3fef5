#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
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
#   tools/demo-tellurin.sh --auto-update    headless: the catalogue update ("Обновить базу",
#                                           whole base) from the sample update server, then
#                                           the window's log and the game files now present.
#   tools/demo-tellurin.sh --grab DIR       pictures of the main, settings and About
#                                           windows into DIR, on the display there is (its
#                                           palette, fonts and scale), else under Xvfb
#                                           (tools/screenshots.sh gives it one of its own).
#
# Options: --build DIR (default build/), --keep (leave the temporary folders),
# --port N (the update server on loopback port N when it is free, else on any).
# A temporary folder holds the phone's disk, a copy of build/bin (tellurin, zorvik.so,
# Zorvik.xml) with ports/com3 linked to the phone's pseudo-terminal, the program
# folder made from app/sample, and the sample update server's tree
# (app/sample/make-server.sh), served by nginx on a free loopback port; the
# program's settings point at it, so "Обновить базу" works in the window too.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/phone-sim.sh"
build=$repo/build
mode=window
node='SGH-X100/Аркады/Тетра'
grab_dir=
keep=0
wanted_port=0

while [ $# -gt 0 ]; do
  case $1 in
    --auto-install)
      mode=auto
      if [ $# -gt 1 ] && [ "${2#--}" = "$2" ]; then node=$2; shift; fi ;;
    --auto-update) mode=update ;;
    --grab) mode=grab; grab_dir=$(realpath -m "${2:?--grab needs a folder}"); shift ;;
    --build) build=$(realpath -m "${2:?--build needs a folder}"); shift ;;
    --keep) keep=1 ;;
    --port) wanted_port=${2:?--port needs a number}; shift ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo-tellurin: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bin=$build/bin
require_built demo-tellurin "$bin" tellurin zorvik.so Zorvik.xml phone-sim tellurin-catalogue

has_display=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then has_display=1; fi
if [ "$mode" = window ] && [ $has_display = 0 ]; then
  echo "demo-tellurin: no display, running the headless flow (--auto-install)"
  mode=auto
fi
run=()
if [ $has_display = 0 ]; then
  command -v xvfb-run >/dev/null || { echo "demo-tellurin: xvfb-run is missing;" \
    "install it with: sudo bash .ci/deps" >&2; exit 1; }
  run=(xvfb-run -a -s "-screen 0 1280x1024x24")
  export QT_QPA_PLATFORM=xcb
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tellurin-demo-XXXXXX")
sim_pid=
nginx_pid=
cleanup() {
  for pid in $sim_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ $keep = 1 ]; then echo "demo-tellurin: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The plug-in keeps its settings next to itself; the program's password key
# and the plug-in's work files stay in the temporary folder too. The
# desktop's colour scheme and font (kdeglobals) come along.
desktop_config=${XDG_CONFIG_HOME:-$HOME/.config}
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$work/bin/ports" "$work/phone" "$work/program" "$XDG_CONFIG_HOME"
if [ -f "$desktop_config/kdeglobals" ]; then cp "$desktop_config/kdeglobals" "$XDG_CONFIG_HOME/"; fi
cp "$bin/tellurin" "$bin/zorvik.so" "$bin/Zorvik.xml" "$work/bin/"
cp -r "$repo/app/sample/Javadata.xml" "$repo/app/sample/history.txt" \
  "$repo/app/sample/Base" "$work/program/"

# The sample update server.
TELLURIN_CATALOGUE=$bin/tellurin-catalogue "$repo/app/sample/make-server.sh" "$work/www"
mkdir -p "$work/nginx"
port=$(python3 -c '
import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])' "$wanted_port")
cat > "$work/nginx/nginx.conf" <<CONF
master_process off;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fcgi; uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$nginx_pid" 2>/dev/null || { cat "$work/nginx/error.log" >&2; exit 1; }
  sleep 0.1
done
server=http://127.0.0.1:$port/
echo "demo-tellurin: sample update server at $server"

# The sample settings: that server, whole-base updates with folder pictures,
# the phone on COM3 (all lines are ASCII, so they read the same in
# Windows-1251).
printf '%s\r\n' '[Update Server]' "$server" 3 1 '' \
  '[Proxy Settings]' 0 '' '' '' '' '' '[Connection]' COM3 115200 1 > "$work/program/Tellurin.ini"

start_phone_sim "$bin/phone-sim" "$work/bin/ports/com3" "$work/phone-sim.out" \
  --root "$work/phone" --layout "$bin/Zorvik.xml" --log "$work/phone.log" ||
  { echo "demo-tellurin: the simulated phone did not start" >&2; exit 1; }
echo "demo-tellurin: simulated phone on $(readlink "$work/bin/ports/com3") as COM3"

args=(--select "$node" --connect)
case $mode in
  auto) args=(--auto-install "$node") ;;
  grab) args+=(--install --grab "$grab_dir" --quit) ;;
  update) args=(--update --quit) ;;
esac
status=0
(cd "$work/program" && "${run[@]}" "$work/bin/tellurin" "${args[@]}") || status=$?

if [ "$mode" = update ]; then
  echo "== the program folder's game files"
  (cd "$work/program/Base/games" && for f in *; do printf '%8d  %s\n' "$(stat -c %s "$f")" "$f"; done)
  exit $status
fi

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
