// SPDX-License-Identifier: GPL-2.0-or-later
// Builds an update server's tree from a folder of games (see SourceTree.h):
//   OUT/Javadata.zip            the catalogue Javadata.xml, Windows-1251
//   OUT/Base/news.new           the news, Windows-1251
//   OUT/Base/dir/dir.lst        the folder pictures' names, then "<end>"
//   OUT/Base/dir/<pic>.gif      folder and model pictures
//   OUT/Base/screen/<game>.gif  screenshots, or the game's icon
//   OUT/Base/games/<game>.jad/.jar
// Every game is checked as an install would check it, for the model of the
// folder it is in; a game that fails is left out and reported.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/tellurin-catalogue/SourceTree.h"

namespace catalogue {

struct TBuildReport {
  std::vector<TSkipped> Skipped;
  std::vector<std::string> Notes;  // what was changed to fit, what is missing
  int Games = 0;
  std::vector<std::string> Written, Removed;  // relative to OUT
  size_t Unchanged = 0;
  std::string Error;  // the build could not finish
};

TBuildReport BuildCatalogue(const std::filesystem::path& src, const std::filesystem::path& out);

}  // namespace catalogue
