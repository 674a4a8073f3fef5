#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole-base update (mode 3) of a 1000-game catalogue when nothing
# changed on the server, next to `wget -N` fetching the same files from the
# same nginx in one run.  Counts requests and connections from nginx's
# access log ($connection) and times both; ends with the medians and their
# ratio.  Run it under taskset to fix the cores, e.g.
#   BENCH_WRAP="taskset -c 0-2" taskset -c 0-2 bench/update_bench.sh build 5000
#   bench/update_bench.sh [build-dir] [games] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
games=${2:-1000}
runs=${3:-3}
bench_bin=$build/bench/update_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target update_bench first" >&2; exit 1; }
command -v wget >/dev/null || { echo "wget is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/update-bench.XXXXXX)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- the server tree ------------------------------------------------------
www=$work/www
mkdir -p "$www/Base/dir" "$www/Base/screen" "$www/Base/games" "$work/stage"
python3 - "$work/stage/Javadata.xml" "$www" "$games" <<'PY'
import os, random, sys
xml, www, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(7)
lines = ['<model name="SGH-X100" disp="128" desc="bench" vers="1.0" pic="x100">',
         '<folder name="Games" desc="" pic="games">']
for i in range(n):
    f = 'game%04d' % i
    lines += ['<game name="Game %d">' % i, '<size="%d">' % (1000 + i), '<file="%s">' % f,
              '<screen="%s.gif">' % f, '<owner="bench">', '<desc="game %d">' % i, '</game>']
    for rel, size in (('Base/screen/%s.gif' % f, random.randint(300, 3000)),
                      ('Base/games/%s.jad' % f, random.randint(150, 400)),
                      ('Base/games/%s.jar' % f, random.randint(5000, 40000))):
        with open(os.path.join(www, rel), 'wb') as out:
            out.write(os.urandom(size))
lines += ['</folder>', '<end>']
with open(xml, 'w', encoding='cp1251', newline='\r\n') as out:
    out.write('\n'.join(lines) + '\n')
PY
(cd "$work/stage" && zip -q "$www/Javadata.zip" Javadata.xml)
printf 'news\r\n' > "$www/Base/news.new"

# --- nginx on a free loopback port ------------------------------------------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<EOF
master_process off;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  log_format b '\$connection \$request_method \$uri \$status';
  access_log $work/access.log b;
  client_body_temp_path $work/t1; proxy_temp_path $work/t2; fastcgi_temp_path $work/t3;
  uwsgi_temp_path $work/t4; scgi_temp_path $work/t5;
  default_type application/octet-stream;
  keepalive_requests 100000;
  server { listen 127.0.0.1:$port; root $www; }
}
EOF
/usr/sbin/nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.02
done
url=http://127.0.0.1:$port/

# --- the program folder and wget's folder, both up to date ------------------
prog=$work/prog
mkdir -p "$prog"
cp -a "$www/Base" "$prog/"
cp -a "$work/stage/Javadata.xml" "$prog/"
mirror=$work/mirror
mkdir -p "$mirror"
cp -a "$www/Base" "$www/Javadata.zip" "$mirror/"
{
  echo "${url}Javadata.zip"
  echo "${url}Base/news.new"
  for ((i = 0; i < games; i++)); do
    f=$(printf 'game%04d' "$i")
    echo "${url}Base/screen/$f.gif"
  done
  for ((i = 0; i < games; i++)); do
    f=$(printf 'game%04d' "$i")
    echo "${url}Base/games/$f.jad"
    echo "${url}Base/games/$f.jar"
  done
} > "$work/list.txt"

# Log lines since a mark: requests and distinct connections.
mark() { wc -l < "$work/access.log"; }
count() {
  tail -n +"$(($1 + 1))" "$work/access.log" |
    awk '{ r++; c[$1] = 1; m[$2]++ } END { n = 0; for (k in c) n++;
      printf "%d %d GET=%d HEAD=%d\n", r, n, m["GET"], m["HEAD"] }'
}
now_ms() { date +%s%3N; }

printf '%-8s %4s %9s %12s %s\n' tool run requests connections "ms (methods)"
ours_ms=() wget_ms=()
for ((run = 1; run <= runs; run++)); do
  m=$(mark)
  t0=$(now_ms)
  out=$(${BENCH_WRAP:-} "$bench_bin" --server "$url" --folder "$prog" --mode 3)
  t1=$(now_ms)
  read -r requests conns methods < <(count "$m")
  printf '%-8s %4d %9d %12d %s (%s) [%s]\n' tellurin "$run" "$requests" "$conns" "$((t1 - t0))" "$methods" "$out"
  ours_ms+=("$((t1 - t0))")

  m=$(mark)
  t0=$(now_ms)
  (cd "$mirror" && wget -q -N -nH -x -i "$work/list.txt")
  t1=$(now_ms)
  read -r requests conns methods < <(count "$m")
  printf '%-8s %4d %9d %12d %s (%s)\n' wget "$run" "$requests" "$conns" "$((t1 - t0))" "$methods"
  wget_ms+=("$((t1 - t0))")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
om=$(median "${ours_ms[@]}")
wm=$(median "${wget_ms[@]}")
printf 'median of %d: tellurin %d ms, wget -N %d ms, ratio %.2f\n' "$runs" "$om" "$wm" "$(echo "$om / $wm" | bc -l)"
