// SPDX-License-Identifier: GPL-2.0-or-later
// Phone folders taken from a model description file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

struct LayoutFolder {
  std::string path;      // the phone path: the folder's alias value
  std::string registry;  // its Java suite registry file (compile value), or empty
  bool operator==(const LayoutFolder&) const = default;
};

// The folders of the first section that serves `model`; throws
// std::runtime_error when no section does.
std::vector<LayoutFolder> layoutFolders(std::string_view descriptionText, std::string_view model);

// Creates those folders under `root`, each registry as an empty file (a phone
// with no suite installed) unless one is there; throws when a path or name is
// not the phone's or the description file cannot be read.
void createLayout(const std::filesystem::path& root, const std::filesystem::path& descriptionFile,
                  std::string_view model);

}  // namespace phonesim
