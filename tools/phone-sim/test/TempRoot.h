// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh folder for one test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/test/TestFiles.h"

namespace phonesim::test {

class TempRoot {
 public:
  TempRoot() { std::filesystem::create_directory(phone()); }

  // The phone's root; its parent holds files a phone path must never reach.
  std::filesystem::path phone() const { return base_ / "phone"; }
  std::filesystem::path outside() const { return base_.path(); }

 private:
  testfiles::TempDir base_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& data) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << data;
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace phonesim::test
