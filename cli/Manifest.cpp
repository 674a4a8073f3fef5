// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Manifest.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace zorvikcli {

namespace {
constexpr const char* kFirstLine = "zorvik-cli backup 1";

// A phone path whose copy stays inside the backup folder: "/" and names
// that are neither empty, "." nor "..".
bool InsideBackup(const std::string& phonePath) {
  if (phonePath.size() < 2 || phonePath[0] != '/') return false;
  // Running up to and including size() makes a trailing slash yield one last empty part, so "/a/"
  // is refused, as are "/a//b" and "/a/../b".
  for (std::size_t at = 1; at <= phonePath.size();) {
    const std::size_t end = std::min(phonePath.find('/', at), phonePath.size());
    const std::string part = phonePath.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}
}  // namespace

std::optional<Manifest> Manifest::Load(const std::string& folder, std::string& error) {
  const fs::path path = fs::path(folder) / kManifestName;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "no backup in " + folder + " (no " + kManifestName + ")";
    return std::nullopt;
  }
  Manifest m;
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) {
    error = "not a backup manifest: " + path.string();
    return std::nullopt;
  }
  for (int number = 2; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    // Takes the remainder of the line after the leading blanks, so phone paths and model names may
    // contain spaces.
    auto rest = [&] {
      std::string value;
      std::getline(fields >> std::ws, value);
      return value;
    };
    if (key == "model")
      m.model = rest();
    else if (key == "serial")
      m.serial = rest();
    else if (key == "time")
      m.time = rest();
    else if (key == "file") {
      ManifestFile f;
      std::string crc;
      fields >> f.size >> crc >> f.time;
      std::string phonePath = rest();
      char* end = nullptr;
      f.crc = static_cast<std::uint32_t>(std::strtoul(crc.c_str(), &end, 16));
      // eof() holds only when the fields parsed and the path ran to the end of the line; a size
      // that is not a number stops the stream early and fails here. The CRC needs eight
      // characters, all used up by strtoul.
      if (!fields.eof() || !InsideBackup(phonePath) || crc.size() != 8 || *end) {
        error = path.string() + ": line " + std::to_string(number) + " is not a file line";
        return std::nullopt;
      }
      // If a path occurs twice, the later line wins.
      m.files[phonePath] = f;
    } else if (!key.empty()) {
      error = path.string() + ": line " + std::to_string(number) + " is not understood";
      return std::nullopt;
    }
  }
  return m;
}

bool Manifest::Save(const std::string& folder, std::string& error) const {
  std::ostringstream out;
  out << kFirstLine << "\nmodel " << model << "\nserial " << serial << "\ntime " << time << "\n";
  for (const auto& [phonePath, f] : files) {
    char crc[9];
    // Zero padding is required, since Load refuses a CRC of any other width: 0x1f is written as
    // 0000001f. The ninth byte holds the terminator.
    std::snprintf(crc, sizeof crc, "%08x", f.crc);
    out << "file " << f.size << " " << crc << " " << f.time << " " << phonePath << "\n";
  }
  return platform::WriteFileAtomically((fs::path(folder) / kManifestName).string(), out.str(), {}, &error);
}

std::optional<std::uint32_t> FileCrc(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<char> buffer(64 * 1024);
  // The last, short block makes read fail but still delivers bytes, hence the gcount test. A file
  // of 100 KiB gives 64 KiB, then 36 KiB, then nothing; an empty file gives CRC 0.
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(in.gcount()));
  if (in.bad()) return std::nullopt;
  return static_cast<std::uint32_t>(crc);
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace zorvikcli
