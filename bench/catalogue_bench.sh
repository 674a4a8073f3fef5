#!/usr/bin/env bash
# Tellurin's main window with catalogues of 1,000, 10,000 and 50,000 games
# next to the floor, each run in a process of its own on the same cores:
#   open    first paint of the tree from the start of the window, and peak
#           memory; the floor is Qt's own Windows-1251 decoder over the file
#           plus a bare QTreeWidget of the same nodes (its peak plus the
#           file's size is the memory floor)
#   search  time per keystroke at the largest size; the floor is a bare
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

echo "cpus $cpus, median of $runs runs"
printf '%7s %9s %11s %8s %9s %10s %9s %11s %8s\n' games file_kb ours_ms floor_ms ratio ours_kb floor_kb "(+file)" ratio
for games in 1000 10000 50000; do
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
  printf '%7d %9d %11d %8d %9.2f %10d %9d %11d %8.2f\n' "$games" "$file_kb" "$om" "$bm" \
    "$(echo "$om / $bm" | bc -l)" "$ok" "$bk" "$((bk + file_kb))" "$(echo "$ok / ($bk + $file_kb)" | bc -l)"
done

echo
echo "search at 50,000 games, ms per keystroke (median, 90th percentile, max)"
for tool in ours bare; do
  printf '%-5s %s\n' "$tool" "$(run search "$tool" "$work/c50000")"
done
