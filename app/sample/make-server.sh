#!/usr/bin/env bash
# Builds the sample update server's tree in DIR from this folder: the
# catalogue archive, the news, the folder pictures with their list, the
# screenshots and the game files, plus the game "Гонки" (racer), whose files
# only the server has.  A second news line makes the server's news differ
# from the sample's, so an update asks about it.
#   app/sample/make-server.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
www=$(realpath -m "${1:?usage: make-server.sh DIR}")
mkdir -p "$www/Base/dir" "$www/Base/screen" "$www/Base/games"
(cd "$here" && rm -f "$www/Javadata.zip" && zip -q "$www/Javadata.zip" Javadata.xml)
{ cat "$here/Base/news.new"
  printf '\r\nНа сервере обновлений есть игра «Гонки».\r\n' | iconv -f UTF-8 -t WINDOWS-1251
} > "$www/Base/news.new"
cp "$here"/Base/dir/*.gif "$www/Base/dir/"
cp "$here"/Base/screen/*.gif "$www/Base/screen/"
cp "$here"/Base/games/* "$www/Base/games/"
cp "$here/Base/games/snake3d.jad" "$www/Base/games/racer.jad"
cp "$here/Base/games/snake3d.jar" "$www/Base/games/racer.jar"
cp "$here/Base/screen/snake3d.gif" "$www/Base/screen/racer.gif"
(cd "$www/Base/dir" && for f in *.gif; do printf '%s\r\n' "${f%.gif}"; done; printf '<end>\r\n') \
  > "$www/Base/dir/dir.lst"
