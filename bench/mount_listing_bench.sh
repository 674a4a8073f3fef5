#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The first `ls -l` through zorvik-mount of a 2,000-file folder the mount has
# never seen (every entry gets a new time, which the mount keeps) next to
# the first one of a later mount that knows all their times; both fetch the
# listing from the same simulated phone on an unpaced line.  Three rounds,
# each with a fresh cache; then the modes of the times file and its folder.
#   bench/mount_listing_bench.sh [build-dir] [files]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
files=${2:-2000}
bin=$build/bin
. "$here/../tools/lib/phone-sim.sh"
require_built mount_listing_bench.sh "$bin" phone-sim zorvik-mount zorvik.so Zorvik.xml
[ -e /dev/fuse ] || { echo "mount_listing_bench.sh: no /dev/fuse" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mount-listing-bench.XXXXXX")
mount_pid=
unmount() {
  if [ -n "$mount_pid" ]; then
    fusermount3 -u "$work/mnt" 2>/dev/null || true
    wait "$mount_pid" 2>/dev/null || true
    mount_pid=
  fi
}
cleanup() {
  unmount
  stop_phone_sim
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/phone" "$work/mnt"
start_phone_sim "$bin/phone-sim" "$work/cable" "$work/sim.out" --root "$work/phone" \
  --layout "$bin/Zorvik.xml"
mkdir -p "$work/phone/a/Pictures"
for i in $(seq "$files"); do printf '%d' "$i" > "$work/phone/a/Pictures/p$i.dat"; done

mount_phone() {
  "$bin/zorvik-mount" --port "$work/cable" -f "$work/mnt" 2>"$work/mount.log" &
  mount_pid=$!
  for _ in $(seq 200); do mountpoint -q "$work/mnt" && break; sleep 0.05; done
  mountpoint -q "$work/mnt" || { cat "$work/mount.log" >&2; exit 1; }
}
# Seconds the first `ls -l` of the folder takes in a new mount.
first_listing() {
  local t0 t1
  mount_phone
  t0=$(date +%s%N)
  [ "$(ls -l "$work/mnt/Pictures" | grep -c '\.dat$')" = "$files" ] || { echo "short listing" >&2; exit 1; }
  t1=$(date +%s%N)
  unmount
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.3f", d / 1e9 }'
}

printf 'ls -l of %d files, first listing of a mount, unpaced line, cores: %s\n' "$files" "$(nproc)"
printf '%-8s %14s %14s %8s\n' "" "times known" "times new" "ratio"
for round in 1 2 3; do
  export XDG_CACHE_HOME=$work/cache$round
  new=$(first_listing)
  known=$(first_listing)
  printf '%-8s %13ss %13ss %8s\n' "round $round" "$known" "$new" \
    "$(awk -v a="$new" -v b="$known" 'BEGIN { printf "%.2f", a / b }')"
done
times=$(ls "$XDG_CACHE_HOME"/zorvik/times-*)
printf 'times file %s entries, mode %s; its folder mode %s\n' "$(wc -l < "$times")" \
  "$(stat -c %a "$times")" "$(stat -c %a "$XDG_CACHE_HOME/zorvik")"
