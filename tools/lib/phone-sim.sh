# SPDX-License-Identifier: GPL-2.0-or-later
# Shell helpers for the scripts that run the simulated phone; source this file.

# start_phone_sim PROGRAM LINK OUT [ARGS...]: starts the phone-sim PROGRAM in
# the background with its pseudo-terminal linked at LINK and its output in OUT,
# sets sim_pid, and waits up to 10 s for the link. Fails (showing OUT when the
# program ended) if no link appeared.
start_phone_sim() {
  local program=$1 link=$2 out=$3
  shift 3
  "$program" --link "$link" "$@" >"$out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -L "$link" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || { cat "$out" >&2; return 1; }
    sleep 0.1
  done
  [ -L "$link" ]
}

# stop_phone_sim: ends the phone started by start_phone_sim, if any.
stop_phone_sim() {
  if [ -n "${sim_pid:-}" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}

# require_built SCRIPT BIN FILES...: exits with a clear line unless every FILE
# is in the build's BIN folder.
require_built() {
  local script=$1 bin=$2
  shift 2
  for f in "$@"; do
    [ -e "$bin/$f" ] || { echo "$script: $bin/$f is missing; build first:" \
      "cmake -S . -B build -G Ninja && cmake --build build" >&2; exit 1; }
  done
}
