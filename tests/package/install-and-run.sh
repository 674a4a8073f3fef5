#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package, unpacks it into a scratch root and runs the
# installed programs from there, with no display: zorvik-cli against the
# simulated phone, and Tellurin through its launcher, which seeds a fresh data
# folder; Tellurin then loads the plug-in beside it and installs a sample game
# on the phone.
#
#   install-and-run.sh CPACK-CONFIG PHONE-SIM
set -euo pipefail
source "$(dirname "$0")/../../tools/lib/phone-sim.sh"

config=${1:?usage: install-and-run.sh CPACK-CONFIG PHONE-SIM}
phone_sim=${2:?usage: install-and-run.sh CPACK-CONFIG PHONE-SIM}
game_node='SGH-X100/Аркады/Тетра'
# The programs run on a Russian desktop, as in every test: they speak its language.
export LANG=ru_RU.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES
game_file=tetra

work=$(mktemp -d "${TMPDIR:-/tmp}/package-test-XXXXXX")
sim_pid=
cleanup() {
  stop_phone_sim
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a command with its output kept in $work/last.out; shows it on failure.
run() {
  if ! "$@" >"$work/last.out" 2>&1; then
    cat "$work/last.out" >&2
    fail "$* exited with an error"
  fi
}

echo "== building the package"
run cpack --config "$config" -B "$work/out"
debs=("$work"/out/*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one .deb, found: ${debs[*]}"; fi
deb=${debs[0]}
dpkg -I "$deb"

echo "== unpacking into a scratch root"
run dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
libexec=$usr/lib/tellurin
for f in "$libexec/tellurin" "$libexec/zorvik.so" "$libexec/zorvik.wfx" "$libexec/Zorvik.xml" \
         "$libexec/zorvik-cli" "$usr/bin/tellurin" "$usr/bin/zorvik-cli" "$usr/lib/udev/rules.d/60-zorvik.rules" \
         "$libexec/zorvik-mount" "$usr/bin/zorvik-mount" "$usr/share/man/man1/zorvik-mount.1.gz" \
         "$usr/share/man/man1/tellurin.1.gz" "$usr/lib/systemd/user/zorvik-mount@.service" \
         "$usr/bin/zorvik-send" "$usr/share/kio/servicemenus/zorvik-send.desktop"; do
  [ -e "$f" ] || fail "the package lacks ${f#"$work/root"}"
done

echo "== dependencies: the package of every library the programs link"
# Depends as bare package names, one per line (versions and alternatives dropped).
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n' | sed 's/(.*)//; s/:any//; s/ //g' | sed '/^$/d')
grep -qx fuse3 <<<"$depends" || fail "Depends lacks fuse3, which zorvik-mount needs for fusermount3"
for elf in "$libexec/tellurin" "$libexec/zorvik-cli" "$libexec/zorvik.so" "$libexec/zorvik-mount"; do
  for lib in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    owners=$(dpkg -S "*/$lib" 2>/dev/null | sed 's/: .*//' | tr ',' '\n' | sed 's/:.*//; s/ //g' | sort -u)
    [ -n "$owners" ] || fail "${elf##*/} needs $lib, which no installed package holds"
    found=0
    for p in $owners; do grep -qx "$p" <<<"$depends" && found=1; done
    [ $found = 1 ] || fail "${elf##*/} needs $lib from ${owners//$'\n'/ or }, which Depends does not name"
  done
done

dpkg-deb -f "$deb" Recommends | grep -q zenity || fail "Recommends lacks zenity, which shows zorvik-send's progress"

# Every name in Depends is a package apt can satisfy here.
run apt-get install --simulate "$deb"

echo "== desktop entry and AppStream metadata, under one reverse-DNS id"
app_id=org.tellurin.Tellurin
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
run desktop-file-validate "$desktop"
run appstreamcli validate --no-net "$metainfo"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
# The project has no web site: the metainfo names no web address, and its licence is the one the sources carry.
! grep -Eq 'https?://' "$metainfo" || fail "the metainfo names a web address: $(grep -Eo 'https?://[^<]*' "$metainfo")"
grep -q '<project_license>GPL-2.0-or-later</project_license>' "$metainfo" || fail "the metainfo's project_license is not GPL-2.0-or-later"
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$usr/bin/$exec_cmd" ] || fail "Exec=$exec_cmd is not a program in /usr/bin"
icons=("$usr"/share/icons/hicolor/*/apps/"$icon".*)
[ -f "${icons[0]}" ] || fail "Icon=$icon has no file under /usr/share/icons/hicolor"
run desktop-file-validate "$usr/share/kio/servicemenus/zorvik-send.desktop"

echo "== the mount's user unit runs the package's zorvik-mount"
unit=$usr/lib/systemd/user/zorvik-mount@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == "/usr/bin/zorvik-mount "* ]] || fail "the unit's ExecStart is not the package's zorvik-mount: $exec_start"

echo "== the file manager opens .jad and .jar files with Tellurin, handing it their paths"
grep -qx 'Exec=tellurin %F' "$desktop" || fail "Exec does not hand Tellurin the opened files: $(grep '^Exec=' "$desktop")"
run update-desktop-database "$usr/share/applications"
for type in text/vnd.sun.j2me.app-descriptor application/java-archive application/x-java-archive; do
  # As a file manager asks: the installed entries first, the program found on PATH.
  PATH=$usr/bin:$PATH XDG_DATA_DIRS=$usr/share XDG_DATA_HOME=$work/no-data XDG_CONFIG_HOME=$work/no-config \
    gio mime "$type" >"$work/last.out" 2>&1 || true
  grep -q "^[[:space:]]*$app_id.desktop\$" "$work/last.out" ||
    { cat "$work/last.out" >&2; fail "Tellurin is not offered for $type"; }
done

# A fresh user: no data folder yet, no display, settings and work files in the scratch folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
unset XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$work/phone"

# The phone sits on the port that the sample settings name ("COM1" -> com1),
# linked where the plug-in looks when its own folder has no ports/ link.
sample=$usr/share/tellurin/sample
port=$(sed -n '/^\[Connection\]/{n;p;}' "$sample/Tellurin.ini" | tr -d '\r:' | tr '[:upper:]' '[:lower:]')
[[ $port =~ ^com[0-9]+$ ]] || fail "the sample settings name no COM port (got '$port')"
link=$XDG_CONFIG_HOME/zorvik/ports/$port
mkdir -p "$(dirname "$link")"
start_phone_sim "$phone_sim" "$link" "$work/phone-sim.out" \
  --root "$work/phone" --model SGH-X100 --layout "$libexec/Zorvik.xml" ||
  fail "phone-sim made no pseudo-terminal"
pty=$(readlink "$link")

echo "== copyright and changelog where Debian keeps them"
doc=$usr/share/doc/tellurin
[ -f "$doc/copyright" ] || fail "the package has no $doc/copyright"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "the copyright file is not in Debian's format"
grep -q '^License: GPL-2.0-or-later$' "$doc/copyright" || fail "the copyright file does not give GPL-2.0-or-later"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not a gzip file"

echo "== one version: the package, its changelog, the metainfo, both programs and the plug-in"
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^tellurin (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's last entry is $changelog_version, the package $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
# Asked from a shell with no display and no stand-in window system.
run env -u QT_QPA_PLATFORM "$libexec/tellurin" --version
grep -qx "Tellurin $version" "$work/last.out" || { cat "$work/last.out"; fail "tellurin --version is not $version"; }
grep -qx "Модуль: Zorvik v$version by Zemby" "$work/last.out" || { cat "$work/last.out"; fail "the plug-in's version is not $version"; }
run env -u QT_QPA_PLATFORM "$libexec/tellurin" --help
grep -q -- '^ *-h, --help ' "$work/last.out" && grep -q -- '^ *--version ' "$work/last.out" ||
  { cat "$work/last.out"; fail "tellurin --help printed no usage"; }
run "$usr/bin/zorvik-cli" --version
grep -qx "zorvik-cli $version" "$work/last.out" || { cat "$work/last.out"; fail "zorvik-cli --version is not $version"; }

echo "== zorvik-cli from /usr/bin (a link) finds the plug-in beside the real program"
run "$usr/bin/zorvik-cli" --help
grep -q '^Usage: zorvik-cli' "$work/last.out" || fail "zorvik-cli --help printed no usage"
run "$usr/bin/zorvik-cli" --port "$pty" info
cat "$work/last.out"
grep -q 'SGH-X100' "$work/last.out" || fail "zorvik-cli info did not report the phone's model"

echo "== zorvik-mount from /usr/bin finds the model description beside the real program"
run "$usr/bin/zorvik-mount" --help
grep -q '^Usage: zorvik-mount' "$work/last.out" || fail "zorvik-mount --help printed no usage"
if [ -e /dev/fuse ]; then
  mkdir -p "$work/mnt"
  # In the foreground, so the port is free again for Tellurin once it has ended.
  "$usr/bin/zorvik-mount" --port "$pty" -f "$work/mnt" >"$work/mount.out" 2>&1 &
  mount_pid=$!
  for _ in $(seq 600); do
    mountpoint -q "$work/mnt" && break
    kill -0 "$mount_pid" 2>/dev/null || break
    sleep 0.1
  done
  ls "$work/mnt" >"$work/mnt.ls" 2>&1 || true
  fusermount3 -u "$work/mnt" 2>/dev/null || kill "$mount_pid" 2>/dev/null || true
  wait "$mount_pid" || { cat "$work/mount.out" >&2; fail "zorvik-mount ended with an error"; }
  grep -qx java "$work/mnt.ls" || { cat "$work/mnt.ls" "$work/mount.out" >&2; fail "the mount showed no java folder"; }

  echo "== the user unit's own command line mounts the phone in the home folder until SIGTERM"
  # As systemd runs it for the port: %f the device, %h the home folder.
  read -ra command <<<"$exec_start"
  command=("${command[@]//%f/$pty}")
  command=("${command[@]//%h/$HOME}")
  command[0]=$work/root${command[0]}
  "${command[@]}" >"$work/unit-mount.out" 2>&1 &
  mount_pid=$!
  folder="$HOME/SGH-X100 354000000000001"
  for _ in $(seq 600); do
    [ -d "$folder/java" ] && break
    kill -0 "$mount_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -d "$folder/java" ] || { cat "$work/unit-mount.out" >&2; fail "the unit's command line showed no $folder/java"; }
  kill -TERM "$mount_pid"
  wait "$mount_pid" || { cat "$work/unit-mount.out" >&2; fail "zorvik-mount ended with an error on SIGTERM"; }
  [ ! -e "$folder" ] || fail "the mount's folder $folder stayed after it"
fi

echo "== zorvik-send from /usr/bin finds zorvik-cli beside it"
printf 'sent\n' >"$work/sent.txt"
run env -u DISPLAY "$usr/bin/zorvik-send" --port "$pty" "$work/sent.txt"
cmp -s "$work/sent.txt" "$(find "$work/phone" -name sent.txt | head -n 1)" || fail "zorvik-send put no sent.txt in /Other"

echo "== Tellurin through its launcher: seeds the data folder, installs $game_node"
data=$HOME/.local/share/tellurin
run "$usr/bin/tellurin" --auto-install "$game_node"
cat "$work/last.out"
cmp -s "$sample/Javadata.xml" "$data/Javadata.xml" || fail "the data folder was not seeded with the sample"
java=$(find "$work/phone" -type d -name java | head -n 1)
[ -n "$java" ] || fail "the simulated phone has no java folder"
for ext in jad jar; do
  on_phone=0
  for f in "$java"/*; do cmp -s "$sample/Base/games/$game_file.$ext" "$f" && on_phone=1; done
  [ $on_phone = 1 ] || fail "$game_file.$ext did not reach the phone's java folder"
done

echo "== an install that fails ends the unattended run with a failure"
rm "$data/Base/games/$game_file.jar"
if "$usr/bin/tellurin" --auto-install "$game_node" >"$work/last.out" 2>&1; then
  cat "$work/last.out" >&2
  fail "tellurin --auto-install exited 0 although the game's .jar was missing"
fi
grep -q '^error: ' "$work/last.out" || { cat "$work/last.out" >&2; fail "the failed install showed no error"; }

echo "== a data folder that holds anything is used as it is"
export XDG_DATA_HOME=$work/own-data
mkdir -p "$XDG_DATA_HOME/tellurin"
echo 'kept' >"$XDG_DATA_HOME/tellurin/notes.txt"
"$usr/bin/tellurin" --quit >"$work/last.out" 2>&1 || true
[ "$(cat "$XDG_DATA_HOME/tellurin/notes.txt")" = kept ] || fail "the user's file was changed"
[ ! -e "$XDG_DATA_HOME/tellurin/Javadata.xml" ] || fail "a folder in use was seeded over"
# Tellurin made its Base folders in its current folder, so the launcher entered the data folder.
[ -d "$XDG_DATA_HOME/tellurin/Base/games" ] || { cat "$work/last.out" >&2; fail "Tellurin did not run in the data folder"; }

echo "PASS"
