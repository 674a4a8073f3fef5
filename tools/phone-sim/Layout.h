// Phone folders taken from a model description file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

// The phone paths (alias values) of the folders of the first section that
// serves `model`; throws std::runtime_error when no section does.
std::vector<std::string> layoutFolders(std::string_view descriptionText, std::string_view model);

// Creates those folders under `root`; throws when a path is not a phone path
// or the description file cannot be read.
void createLayout(const std::filesystem::path& root, const std::filesystem::path& descriptionFile,
                  std::string_view model);

}  // namespace phonesim
