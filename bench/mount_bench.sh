#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copying a 300 KB file in and out through zorvik-mount against zorvik-cli
# put/get, on the same simulated phone and the same paced 115200 bit/s line in
# one run; then `ls -l` of a 2000-file folder ten times, counting the listings
# that crossed the line in the phone's command log, and a warm `ls -l` of it
# against the same folder on the local disk.
#   bench/mount_bench.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$build/bin
. "$here/../tools/lib/phone-sim.sh"
require_built mount_bench.sh "$bin" phone-sim zorvik-cli zorvik-mount zorvik.so Zorvik.xml
[ -e /dev/fuse ] || { echo "mount_bench.sh: no /dev/fuse" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mount-bench.XXXXXX")
mount_pid=
cleanup() {
  if [ -n "$mount_pid" ]; then
    fusermount3 -u "$work/mnt" 2>/dev/null || true
    wait "$mount_pid" 2>/dev/null || true
  fi
  stop_phone_sim
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/phone" "$work/mnt" "$work/pc" "$work/cache"
export XDG_CACHE_HOME=$work/cache
start_phone_sim "$bin/phone-sim" "$work/cable" "$work/sim.out" --root "$work/phone" \
  --layout "$bin/Zorvik.xml" --baud 115200 --log "$work/sim.log"
head -c 307200 /dev/urandom > "$work/pc/a.bin"
cp "$work/pc/a.bin" "$work/pc/b.bin"

seconds() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.3f", d / 1e9 }'
}

cli=("$bin/zorvik-cli" --port "$work/cable")
cli_put=$(seconds "${cli[@]}" put "$work/pc/a.bin" /Other)
cli_get=$(seconds "${cli[@]}" get /Other/a.bin "$work/pc/a.back")
cmp "$work/pc/a.bin" "$work/pc/a.back"

"$bin/zorvik-mount" --port "$work/cable" -f "$work/mnt" 2>"$work/mount.log" &
mount_pid=$!
for _ in $(seq 200); do mountpoint -q "$work/mnt" && break; sleep 0.05; done
mountpoint -q "$work/mnt" || { cat "$work/mount.log" >&2; exit 1; }
ls "$work/mnt/Other" >/dev/null
mount_in=$(seconds cp "$work/pc/b.bin" "$work/mnt/Other/")
# a.bin was put by zorvik-cli, so the mount has no copy of it yet.
mount_out=$(seconds cp "$work/mnt/Other/a.bin" "$work/pc/a.mount")
cmp "$work/pc/a.bin" "$work/pc/a.mount"
cmp "$work/pc/b.bin" "$work/phone/a/Other/b.bin"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
printf 'Line: 115200 bit/s (simulated phone), file 307200 bytes, cores: %s\n' "$(nproc)"
printf '%-22s %10s %10s %8s\n' "" "zorvik-cli" "mount" "ratio"
printf '%-22s %9.2fs %9.2fs %8.4f\n' "copy in (put / cp)" "$cli_put" "$mount_in" "$(ratio "$mount_in" "$cli_put")"
printf '%-22s %9.2fs %9.2fs %8.4f\n' "copy out (get / cp)" "$cli_get" "$mount_out" "$(ratio "$mount_out" "$cli_get")"

for i in $(seq 2000); do printf '%d' "$i" > "$work/phone/a/Pictures/p$i.dat"; done
before=$(grep -c '^AT+FSDL="/a/Pictures"' "$work/sim.log" || true)
for _ in $(seq 10); do ls -l "$work/mnt/Pictures" >/dev/null; done
after=$(grep -c '^AT+FSDL="/a/Pictures"' "$work/sim.log" || true)
printf 'ls -l of a 2000-file folder, 10 times: %d listing(s) on the line\n' "$((after - before))"

# A warm ls -l through the mount against one of the same files on the local
# disk: the best of five runs each, taken in turns.
best() { awk 'NR == 1 || $1 < m { m = $1 } END { printf "%.4f", m }'; }
mount_runs= local_runs=
for _ in $(seq 5); do
  mount_runs+="$(seconds ls -l "$work/mnt/Pictures")"$'\n'
  local_runs+="$(seconds ls -l "$work/phone/a/Pictures")"$'\n'
done
mount_ls=$(printf '%s' "$mount_runs" | best)
local_ls=$(printf '%s' "$local_runs" | best)
printf '%-22s %10s %10s %8s\n' "" "local" "mount" "ratio"
printf '%-22s %9.4fs %9.4fs %8.4f\n' "warm ls -l, 2000 files" "$local_ls" "$mount_ls" "$(ratio "$mount_ls" "$local_ls")"
