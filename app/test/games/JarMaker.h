// SPDX-License-Identifier: GPL-2.0-or-later
// Test suites written as real files: a .jar made with libzip and its .jad.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace gamestest {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An archive with the given members (name, bytes), deflated.
inline bool MakeJar(const std::filesystem::path& path,
                    const std::vector<std::pair<std::string, std::string>>& members) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (!z) return false;
  for (const auto& [name, bytes] : members) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

// "Key: value" lines with CR LF ends.
inline std::string Lines(const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string out;
  for (const auto& [k, v] : attributes) out += k + ": " + v + "\r\n";
  return out;
}

}  // namespace gamestest
