#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the sample update server's tree in DIR with tellurin-catalogue, from
# a games folder laid out from this sample: the sample's games, pictures and
# texts, plus the game "Гонки" (racer), whose files only the server has.  A
# second news line makes the server's news differ from the sample's, so an
# update asks about it.
#   app/sample/make-server.sh DIR
# The builder is $TELLURIN_CATALOGUE, else tellurin-catalogue on the PATH,
# else build/bin/tellurin-catalogue of this checkout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
www=$(realpath -m "${1:?usage: make-server.sh DIR}")
builder=${TELLURIN_CATALOGUE:-$(command -v tellurin-catalogue || echo "$here/../../build/bin/tellurin-catalogue")}
[ -x "$builder" ] || { echo "make-server.sh: no tellurin-catalogue at $builder; build first" >&2; exit 1; }

src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
games=$here/Base/games pics=$here/Base/dir shots=$here/Base/screen

# folder DIR PICTURE KEY: VALUE...: a model or folder with its picture and folder.txt.
folder() {
  local dir=$src/$1 picture=$2
  shift 2
  mkdir -p "$dir"
  [ -z "$picture" ] || cp "$pics/$picture.gif" "$dir/folder.gif"
  printf '%s\n' "$@" > "$dir/folder.txt"
}
# game DIR FILE SAMPLE NAME OWNER DESCRIPTION: the sample suite SAMPLE as FILE.
game() {
  local dir=$src/$1 file=$2 sample=$3
  cp -p "$games/$sample.jad" "$dir/$file.jad"
  cp -p "$games/$sample.jar" "$dir/$file.jar"
  cp -p "$shots/$sample.gif" "$dir/$file.gif"
  printf 'Name: %s\nOwner: %s\n\n%s\n' "$4" "$5" "$6" > "$dir/$file.txt"
}

folder SGH-X100 x100 "Desc: Игры для телефона SGH-X100: экран 128 на 128 точек, MIDP 1.0." \
  "Version: 2005.06.01" "Pic: x100" "Disp: 128"
folder SGH-X100/Аркады arcade "Desc: Быстрые игры, в которых всё решает реакция." "Pic: arcade"
game SGH-X100/Аркады tetra tetra "Тетра" "Игорь Петров" \
  "Падающие фигуры нужно укладывать в ровные ряды. Заполненный ряд исчезает, а скорость с каждым уровнем растёт."
game SGH-X100/Аркады snake3d snake3d "Змейка 3D" "Анна" \
  "Змейка ползёт по коробке и растёт с каждым яблоком. Не врежься в стену и в собственный хвост!"
game SGH-X100/Аркады racer snake3d "Гонки" "Сергей" \
  "Гонки по ночному городу. Файлы игры есть только на сервере обновлений."
folder SGH-X100/Головоломки puzzle "Desc: Игры для тех, кто любит подумать." "Pic: puzzle"
game SGH-X100/Головоломки chess chess "Шахматы" "Клуб любителей шахмат" \
  "Шахматы для одного игрока: компьютер играет честно и никогда не торопится."
folder SGH-E700 "" "Desc: Игры для телефона SGH-E700: экран 128 на 160 точек." "Version: 2005.06.01" "Pic: e700"
folder SGH-E700/Разное "" "Desc: Всё, что не вошло в другие разделы." "Pic: misc"
cp "$pics/news.gif" "$pics/template.gif" "$src/"
{ iconv -f WINDOWS-1251 -t UTF-8 "$here/Base/news.new"
  printf '\nНа сервере обновлений есть игра «Гонки».\n'
} > "$src/news.txt"

"$builder" --quiet "$src" "$www"
