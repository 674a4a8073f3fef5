#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the sample games on the simulated phone with zorvik-cli and shows
# what the phone holds afterwards.
#
#   tools/demo-cli.sh [--build DIR] [GAME.jad...]   (default: every sample game)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/phone-sim.sh"
build=$repo/build
if [ "${1:-}" = --build ]; then build=$(realpath -m "${2:?--build needs a folder}"); shift 2; fi
games=("$@")
[ ${#games[@]} -gt 0 ] || games=("$repo"/app/sample/Base/games/*.jad)

bin=$build/bin
require_built demo-cli "$bin" zorvik-cli zorvik.so Zorvik.xml phone-sim

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-cli-demo-XXXXXX")
sim_pid=
cleanup() {
  stop_phone_sim
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/phone"
start_phone_sim "$bin/phone-sim" "$work/tty" "$work/phone-sim.out" \
  --root "$work/phone" --layout "$bin/Zorvik.xml" --log "$work/phone.log" ||
  { echo "demo-cli: the simulated phone did not start" >&2; exit 1; }

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
echo "\$ zorvik-cli --port $(readlink "$work/tty") install ${games[*]##*/}"
"$bin/zorvik-cli" --port "$work/tty" install "${games[@]}"
echo "\$ zorvik-cli --port $(readlink "$work/tty") ls -l /java"
"$bin/zorvik-cli" --port "$work/tty" ls -l /java
