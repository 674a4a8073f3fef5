// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/PhoneFs.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace phonesim {
namespace fs = std::filesystem;

namespace {

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is malformed.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  unsigned minimum = 0;
  unsigned code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    len = 2;
    // The smallest code that needs this length, so that longer spellings are refused: C0 AF would
    // decode to 0x2F, a "/", which is below 0x80.
    minimum = 0x80;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    minimum = 0x800;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    minimum = 0x10000;
    code = lead & 0x07;
  } else
    return 0;
  // A sequence cut off by the end of the text is refused before any byte past it is read.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    code = (code << 6) | (c & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}

bool isUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// The longest prefix of a valid UTF-8 text that fits `bytes` bytes.
std::string_view utf8Prefix(std::string_view s, std::size_t bytes) {
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t len = utf8SequenceLength(s, end);
    // Only whole sequences count: with 42 bytes taken and a limit of 43, a three-byte character is
    // left out and the result is 42 bytes.
    if (end + len > bytes) break;
    end += len;
  }
  return s.substr(0, end);
}

// Splits a phone path into its parts; nothing when a part is not a phone name.
std::optional<std::vector<std::string>> pathParts(std::string_view phonePath) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The last part ends at the text's size, which puts start one past it and ends the loop. Empty
  // parts are dropped, so "/java/" gives just "java", and "" or "/" gives no parts, meaning the
  // root.
  while (start <= phonePath.size()) {
    std::size_t end = phonePath.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = phonePath.size();
    const std::string_view part = phonePath.substr(start, end - start);
    if (!part.empty()) {
      // One bad part refuses the whole path. As ".." is no phone name, a path cannot climb above
      // the root.
      if (!isPhoneName(part)) return std::nullopt;
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// A disk cannot hold "/" in a name, nor a name "." or "..": such names, and
// every "%" so that the way back is one, are kept as %XX.
std::string diskName(std::string_view name) {
  // Dots are coded only when they are the whole name: ".." becomes "%2E%2E", while "a.b" stays as
  // it is.
  const bool dotName = name == "." || name == "..";
  std::string disk;
  for (char c : name) {
    if (c == '/' || c == '%' || (dotName && c == '.')) {
      constexpr const char* hex = "0123456789ABCDEF";
      disk += '%';
      disk += hex[static_cast<unsigned char>(c) >> 4];
      disk += hex[static_cast<unsigned char>(c) & 15];
    } else {
      disk += c;
    }
  }
  return disk;
}

std::string nameOnPhone(std::string_view disk) {
  std::string name;
  for (std::size_t i = 0; i < disk.size(); ++i) {
    const std::string_view code = disk.substr(i, 3);
    // Only the three codes that diskName writes are decoded, and each once: "%252F" gives "%2F"
    // and "%41" stays "%41". Near the end substr returns fewer characters, which match no code.
    const char decoded = code == "%2F" ? '/' : code == "%25" ? '%' : code == "%2E" ? '.' : '\0';
    name += decoded ? decoded : disk[i];
    if (decoded) i += 2;
  }
  return name;
}

// A name that firmware or an earlier program may have left in a folder:
// anything a quoted argument can carry. New names must be phone names.
bool isHeldName(std::string_view name) {
  // The explicit length 4 keeps the NUL in the set; without it the text would end before it.
  return !name.empty() && !name.starts_with(PhoneFs::kPartPrefix) &&
         name.find_first_of(std::string_view("\"\r\n\0", 4)) == std::string_view::npos;
}

}  // namespace

bool isPhoneName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.starts_with(PhoneFs::kPartPrefix)) return false;
  const bool badChar = std::any_of(name.begin(), name.end(), [](char c) {
    // Unsigned, so that bytes from 0x80 up, which belong to UTF-8 sequences, do not look like
    // negative numbers and pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '"';
  });
  return !badChar && isUtf8(name);
}

std::string cutPhoneName(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  // An extension that fills the limit by itself leaves no room for a base, so the name is cut as
  // plain text.
  if (ext.size() >= kMaxNameBytes) return std::string(utf8Prefix(name, kMaxNameBytes));
  const std::string_view base = name.substr(0, name.size() - ext.size());
  // For a 50-byte base and ".jpg" the base keeps at most 39 bytes, making 43 in all. A name
  // without a dot has an empty extension and is cut at its end.
  return std::string(utf8Prefix(base, kMaxNameBytes - ext.size())) + std::string(ext);
}

// current_ copies root_, not the parameter, which has been moved from by then; this needs root_ to
// be declared first.
PhoneFs::PhoneFs(fs::path root) : root_(std::move(root)), current_(root_) {}

std::optional<fs::path> PhoneFs::resolve(std::string_view phonePath) const {
  const auto parts = pathParts(phonePath);
  if (!parts) return std::nullopt;
  fs::path dir = root_;
  // A part holds no slash, so /= appends it; an absolute part would replace the path built so far.
  for (const auto& part : *parts) dir /= part;
  return dir;
}

std::optional<fs::path> PhoneFs::folder(std::string_view phonePath) const {
  auto dir = resolve(phonePath);
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec)) return std::nullopt;
  return dir;
}

bool PhoneFs::create(std::string_view phonePath) const {
  const auto dir = resolve(phonePath);
  std::error_code ec;
  if (dir) fs::create_directories(*dir, ec);
  // Judged by what is there afterwards, as create_directories returns false for a folder that
  // already exists.
  return dir && fs::is_directory(*dir, ec);
}

bool PhoneFs::enter(std::string_view phonePath) {
  const auto dir = folder(phonePath);
  // A failed enter leaves the current folder as it was.
  if (dir) current_ = *dir;
  return dir.has_value();
}

void PhoneFs::reset() { current_ = root_; }

std::optional<fs::path> PhoneFs::fileHere(std::string_view name) const {
  if (!isHeldName(name)) return std::nullopt;
  // The name is coded first, so one with "/" in it stays a single entry of the current folder.
  // Whether the file exists is left to the caller.
  return current_ / diskName(name);
}

std::vector<PhoneEntry> PhoneFs::list(const fs::path& dir) {
  std::vector<PhoneEntry> entries;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    PhoneEntry entry;
    entry.name = nameOnPhone(item.path().filename().string());
    // Checked on the decoded name, by the same rule as fileHere, so partial uploads stay hidden
    // and each listed name is one that fileHere accepts.
    if (!isHeldName(entry.name)) continue;
    entry.folder = item.is_directory(ec);
    if (!entry.folder) entry.size = item.file_size(ec);
    if (ec) continue;  // vanished while listing
    const auto written = item.last_write_time(ec);
    // An entry whose time cannot be read is still listed, with modified left at 0.
    if (!ec) {
      entry.modified = std::chrono::system_clock::to_time_t(
          std::chrono::time_point_cast<std::chrono::system_clock::duration>(
              std::chrono::file_clock::to_sys(written)));
    }
    entries.push_back(std::move(entry));
  }
  // The directory iterator promises no order; this one goes by bytes, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const PhoneEntry& a, const PhoneEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace phonesim
