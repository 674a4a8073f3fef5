// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's input: a folder tree
//   SRC/news.txt                  news (optional)
//   SRC/<picture>                 pictures for the folder-picture list (news, template, ...)
//   SRC/<model>/folder.txt        Key: value lines: Desc, Pic, Disp, Version (optional)
//   SRC/<model>/folder.<picture>  the model's picture (optional)
//   SRC/<model>/<folder>/...      folders, with folder.txt and folder.<picture> too,
//                                 and folders inside them
//   .../<game>.jad + <game>.jar   a game; beside it optionally <game>.<picture>
//                                 (screenshot) and <game>.txt (description)
// Names are UTF-8; entries are taken in byte order of their names.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

namespace fs = std::filesystem;

struct TSkipped {
  std::string Path;  // relative to SRC
  std::string Reason;
};

struct TSourceGame {
  std::string File;  // the .jad's name without extension
  fs::path Jad, Jar;
  std::optional<fs::path> Screenshot, Text;
};

struct TSourceFolder {
  std::string Name;  // the folder's own name
  fs::path Dir;
  std::map<std::string, std::string> Meta;  // folder.txt
  std::optional<fs::path> Picture;
  std::vector<TSourceFolder> Folders;
  std::vector<TSourceGame> Games;
};

struct TSourceTree {
  std::optional<fs::path> News;
  std::vector<fs::path> Pictures;
  std::vector<TSourceFolder> Models;
  std::vector<TSkipped> Skipped;  // files that are none of the above
};

TSourceTree ScanSource(const fs::path& src);

// True for the extensions of pictures the builder reads (".png", ".GIF").
bool IsPictureFile(const fs::path& path);

// What a game's text file says: "Name: ..." and "Owner: ..." lines at its
// top (up to a blank line) and the description after them; a file that
// does not begin so is all description.  UTF-8, or Windows-1251.
struct TGameText {
  std::string Name, Owner, Description;
};
TGameText ReadGameText(const fs::path& path);

}  // namespace catalogue
