// SPDX-License-Identifier: GPL-2.0-or-later
// The manifest of a backup folder: the phone it was made of and, for each
// file, its phone path, size, CRC-32 and the time it was fetched.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zorvikcli {

struct ManifestFile {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string time;  // when the file was fetched, UTC
};

struct Manifest {
  std::string model;
  std::string serial;
  std::string time;                           // when the backup last ran, UTC
  std::map<std::string, ManifestFile> files;  // by phone path

  // The manifest of folder; none when it has none or it cannot be read
  // (error says which).
  static std::optional<Manifest> Load(const std::string& folder, std::string& error);
  // Writes it through a work file renamed into place, so an interrupted run
  // leaves the previous manifest or this one, never a part.
  bool Save(const std::string& folder, std::string& error) const;
};

// The file name of a manifest in its backup folder.
inline constexpr const char* kManifestName = "zorvik-backup.manifest";

// CRC-32 of a local file; none when it cannot be read.
std::optional<std::uint32_t> FileCrc(const std::string& path);
// Now as "2026-12-22T11:50:00Z".
std::string UtcNow();

}  // namespace zorvikcli
