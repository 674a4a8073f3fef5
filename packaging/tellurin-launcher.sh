#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Starts Tellurin in the user's data folder, $XDG_DATA_HOME/tellurin
# (~/.local/share/tellurin by default), which the program uses as its program
# folder.  A missing or empty data folder is first filled with the sample
# catalogue; one that holds anything is left as it is.  Arguments go to the
# program unchanged; --help and --version are answered without the folder.
set -eu

self=$(readlink -f "$0")
prefix=$(dirname "$(dirname "$self")")
program=$prefix/lib/tellurin/tellurin
sample=$prefix/share/tellurin/sample

fail() {
  echo "tellurin: $*" >&2
  exit 1
}

# Relative or empty values of XDG_DATA_HOME do not count, as the XDG rules say.
case ${XDG_DATA_HOME:-} in
  /*) data_home=$XDG_DATA_HOME ;;
  *) [ -n "${HOME:-}" ] || fail "neither XDG_DATA_HOME nor HOME is set"
     data_home=$HOME/.local/share ;;
esac
data=$data_home/tellurin

is_empty_folder() {
  [ -d "$1" ] && [ -z "$(ls -A "$1")" ]
}

# The sample is copied into a scratch folder beside the data folder and moved
# into place whole, so a failed copy never leaves a half-seeded folder behind.
seed() {
  mkdir -p "$data_home" || fail "cannot create $data_home"
  scratch=$(mktemp -d "$data_home/.tellurin-seed.XXXXXX") || fail "cannot write to $data_home"
  if ! cp -R "$sample/." "$scratch/"; then
    rm -rf "$scratch"
    fail "cannot copy the sample catalogue into $data_home"
  fi
  chmod 755 "$scratch"
  rmdir "$data" 2>/dev/null || true
  if ! mv -T "$scratch" "$data"; then
    rm -rf "$scratch"
    fail "cannot create $data"
  fi
}

[ -x "$program" ] || fail "$program is missing"
# The help and the version need no data folder: nothing is made for them.
for arg in "$@"; do
  case $arg in
    -h|--help|--help-all|--version) exec "$program" "$@" ;;
  esac
done
if [ -e "$data" ] && [ ! -d "$data" ]; then
  fail "$data is not a folder"
elif [ ! -e "$data" ] || is_empty_folder "$data"; then
  if [ -d "$sample" ]; then seed; else mkdir -p "$data" || fail "cannot create $data"; fi
fi
# Files named relative to the caller's folder are found there.
TELLURIN_CALLER_DIR=$PWD
export TELLURIN_CALLER_DIR
cd "$data" || fail "cannot enter $data"
exec "$program" "$@"
