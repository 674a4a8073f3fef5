#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tellurin-catalogue on generated folders of games (1,000 and 5,000 by
# default, in the seven models, 700 to a folder; every tenth with a PNG
# screenshot that is converted, the others with a GIF of the screen's size),
# next to `rsync -a` copying the same folder in the same run: a first build,
# then a rebuild after one game changed.  The builder flushes its tree to
# disk, rsync does not.  Lists what the rebuild wrote.
#   bench/catalogue_builder_bench.sh [build-dir] [games...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
shift || true
sizes=("$@")
[ $# -gt 0 ] || sizes=(1000 5000)
builder=$build/bin/tellurin-catalogue
[ -x "$builder" ] || { echo "no $builder: build the target tellurin-catalogue first" >&2; exit 1; }
for tool in rsync python3 convert; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

base=$(mktemp -d /tmp/catalogue-builder-bench.XXXXXX)
trap 'rm -rf "$base"' EXIT

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
row() { printf '%-22s %10s ms %10s ms %8s\n' "$1" "$2" "$3" "$(python3 -c "print('%.2f' % ($2 / max($3, 1)))")"; }

echo "$(nproc) cores for this run, all of them used by the builder (run it under taskset to use fewer)"
for games in "${sizes[@]}"; do
work=$base/$games
mkdir -p "$work"
convert -size 128x128 xc:navy "$work/shot.gif"
convert -size 240x180 gradient:red-yellow "$work/shot.png"

python3 - "$work/src" "$games" "$work/shot.gif" "$work/shot.png" <<'PY'
import os, shutil, sys, zipfile
src, n, gif, png = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
models = ["SGH-X100", "SGH-X100A", "SGH-X600", "SGH-E100", "SGH-E700", "SGH-E800", "SGH-E820"]
for i in range(n):
    folder = os.path.join(src, models[i % 7], "Folder %02d" % (i // 700))
    os.makedirs(folder, exist_ok=True)
    base = "game%05d" % i
    attrs = ("MIDlet-Name: Game %d\r\nMIDlet-Vendor: Bench\r\nMIDlet-Version: 1.0\r\n"
             "MicroEdition-Profile: MIDP-1.0\r\nMicroEdition-Configuration: CLDC-1.0\r\n" % i)
    jar = os.path.join(folder, base + ".jar")
    with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n" + attrs + "\r\n")
        z.writestr("g/Main.class", os.urandom(2000 + i % 3000))
    with open(os.path.join(folder, base + ".jad"), "w", newline="") as f:
        f.write(attrs + "MIDlet-Jar-URL: %s.jar\r\nMIDlet-Jar-Size: %d\r\n" % (base, os.path.getsize(jar)))
    shutil.copy(png if i % 10 == 0 else gif, os.path.join(folder, base + (".png" if i % 10 == 0 else ".gif")))
    with open(os.path.join(folder, base + ".txt"), "w") as f:
        f.write("Name: Игра %d\nOwner: Стенд\n\nОписание игры номер %d.\n" % (i, i))
PY

sync
t0=$(now); "$builder" -q "$work/src" "$work/out"; t1=$(now)
rsync -a "$work/src/" "$work/peer/"; t2=$(now)
first_ours=$(ms $t0 $t1) first_peer=$(ms $t1 $t2)

# One game changes: a new .jar and its .jad.
changed=$(find "$work/src" -name 'game00042.jad')
python3 - "${changed%.jad}" <<'PY'
import os, sys, zipfile
base = sys.argv[1]
attrs = ("MIDlet-Name: Game 42\r\nMIDlet-Vendor: Bench\r\nMIDlet-Version: 1.1\r\n"
         "MicroEdition-Profile: MIDP-1.0\r\nMicroEdition-Configuration: CLDC-1.0\r\n")
with zipfile.ZipFile(base + ".jar", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n" + attrs + "\r\n")
    z.writestr("g/Main.class", os.urandom(3333))
with open(base + ".jad", "w", newline="") as f:
    f.write(attrs + "MIDlet-Jar-URL: game00042.jar\r\nMIDlet-Jar-Size: %d\r\n" % os.path.getsize(base + ".jar"))
PY
# Every write goes to a new file renamed into place, so a file written
# again has a new inode (copies keep their source's time, not a new one).
inodes() { (cd "$work/out" && find . -type f ! -name .tellurin-catalogue -printf '%i %P\n' | sort); }
inodes > "$work/before"
sync
t0=$(now); "$builder" -q "$work/src" "$work/out"; t1=$(now)
rsync -a "$work/src/" "$work/peer/"; t2=$(now)
again_ours=$(ms $t0 $t1) again_peer=$(ms $t1 $t2)

echo
echo "$games games ($(find "$work/src" -type f | wc -l) files, $(du -sh "$work/src" | cut -f1))"
printf '%-22s %13s %13s %8s\n' "" "catalogue" "rsync -a" "ratio"
row "first build" "$first_ours" "$first_peer"
row "rebuild, one changed" "$again_ours" "$again_peer"
inodes > "$work/after"
echo "files the rebuild wrote (besides its state file):"
comm -13 "$work/before" "$work/after" | cut -d' ' -f2- | sed 's/^/  /'
rm -rf "$work"
done
