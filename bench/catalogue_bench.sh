#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Tellurin's main window with catalogues of 1,000, 10,000, 50,000 and 200,000 games
# next to the floor, each run in a process of its own on the same cores:
#   open    first paint of the tree from the start of the window, and peak
#           memory; the floor is Qt's own Windows-1251 decoder over the file
#           plus a bare QTreeWidget of the same nodes (its peak plus the
#           file's size is the memory floor), and each one's growth per
#           game from the smallest size
#   search  time per keystroke at 50,000 games; the floor is a bare
#           QTreeView over a recursively filtering QSortFilterProxyModel
#   bench/catalogue_bench.sh [build-dir] [cpus] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cpus=${2:-0-2}
runs=${3:-3}
bench_bin=$build/bench/catalogue_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target catalogue_bench first" >&2; exit 1; }
work=$(mktemp -d /tmp/catalogue-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
run() { taskset -c "$cpus" "$bench_bin" "$@" 2>/dev/null; }
field() { sed -n "s/.*\\b$1 \\([0-9.]*\\).*/\\1/p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "cpus $cpus (of $(nproc) here), median of $runs runs"
printf '%7s %9s %11s %8s %9s %10s %9s %11s %8s %17s\n' games file_kb ours_ms floor_ms ratio ours_kb floor_kb \
  "(+file)" ratio "kb/game ours:floor"
first_games= first_ok= first_floor=
for games in 1000 10000 50000 200000; do
  dir=$work/c$games
  "$bench_bin" make "$dir" "$games"
  file_kb=$(( $(stat -c %s "$dir/Javadata.xml") / 1024 ))
  ours_ms=() ours_kb=() bare_ms=() bare_kb=()
  for ((r = 0; r < runs; r++)); do
    out=$(run open ours "$dir"); ours_ms+=("$(field ms <<<"$out")"); ours_kb+=("$(field peak_kb <<<"$out")")
    out=$(run open bare "$dir"); bare_ms+=("$(field ms <<<"$out")"); bare_kb+=("$(field peak_kb <<<"$out")")
  done
  om=$(printf '%s\n' "${ours_ms[@]}" | median); bm=$(printf '%s\n' "${bare_ms[@]}" | median)
  ok=$(printf '%s\n' "${ours_kb[@]}" | median); bk=$(printf '%s\n' "${bare_kb[@]}" | median)
  floor=$((bk + file_kb))
  growth=-
  if [ -z "$first_games" ]; then
    first_games=$games first_ok=$ok first_floor=$floor
  else
    growth=$(echo "($ok - $first_ok) / ($games - $first_games)" | bc -l | xargs printf '%.3f'):$(
      echo "($floor - $first_floor) / ($games - $first_games)" | bc -l | xargs printf '%.3f')
  fi
  printf '%7d %9d %11d %8d %9.2f %10d %9d %11d %8.2f %17s\n' "$games" "$file_kb" "$om" "$bm" \
    "$(echo "$om / $bm" | bc -l)" "$ok" "$bk" "$floor" "$(echo "$ok / $floor" | bc -l)" "$growth"
done

echo
echo "search at 50,000 games, ms per keystroke (median, 90th percentile, max)"
for tool in ours bare; do
  printf '%-5s %s\n' "$tool" "$(run search "$tool" "$work/c50000")"
done
