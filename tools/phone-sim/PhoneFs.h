// SPDX-License-Identifier: GPL-2.0-or-later
// The phone's file system, kept in a folder on disk: phone paths and names
// map to entries under the root and can never reach outside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

struct PhoneEntry {
  std::string name;  // UTF-8, as on disk
  bool folder = false;
  std::uintmax_t size = 0;
  std::time_t modified = 0;
};

// A name the phone can store: valid UTF-8, not "." or "..", none of the
// characters / \ : " and no control characters.
bool isPhoneName(std::string_view name);

// The phone keeps at most this many bytes of a file name; a longer name loses
// the end of its base (never inside a UTF-8 sequence), the extension stays.
inline constexpr std::size_t kMaxNameBytes = 43;
std::string cutPhoneName(std::string_view name);

class PhoneFs {
 public:
  explicit PhoneFs(std::filesystem::path root);

  // An existing folder named by a phone path ("", "/", "/java", "\\a\\b" ...),
  // always taken from the root.
  std::optional<std::filesystem::path> folder(std::string_view phonePath) const;
  bool enter(std::string_view phonePath);
  bool create(std::string_view phonePath) const;  // with its parents
  void reset();                                   // back to the root
  const std::filesystem::path& current() const { return current_; }

  // The path of a file named `name` in the current folder. Names that are no
  // phone names, left by firmware or an earlier program, are served too; on
  // disk "/", "%" and the names "." and ".." are kept as %2F, %25 and %2E.
  std::optional<std::filesystem::path> fileHere(std::string_view name) const;

  // Folder contents sorted by name, under the phone's names (every name but
  // the hidden partial files).
  static std::vector<PhoneEntry> list(const std::filesystem::path& dir);

  // Prefix of the hidden partial files of unfinished uploads.
  static constexpr std::string_view kPartPrefix = ".phonesim-";

 private:
  std::optional<std::filesystem::path> resolve(std::string_view phonePath) const;

  std::filesystem::path root_;
  std::filesystem::path current_;
};

}  // namespace phonesim
