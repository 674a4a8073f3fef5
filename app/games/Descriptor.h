// SPDX-License-Identifier: GPL-2.0-or-later
// A MIDlet suite's descriptor: the .jad file, or the manifest
// (META-INF/MANIFEST.MF) inside its .jar.  Both are "Key: value" lines;
// a line that begins with one blank continues the line before it (the blank
// is dropped), and in a manifest a blank line ends the main section.  Text
// is UTF-8; a file that is not well-formed UTF-8 is read as Windows-1251, as
// old descriptors were written.  Values come out as UTF-8.
//
// Nothing here throws: bad input gives an error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace games {

// Descriptors larger than this are refused (real ones are a few KiB).
inline constexpr size_t kMaxDescriptorBytes = 64 * 1024;

enum class TDescriptorKind { Jad, Manifest };

// One "MIDlet-<n>: name, icon, class" entry.
struct TMidletEntry {
  int Number = 0;
  std::string Name, Icon, Class;
};

class TDescriptor {
 public:
  // Attributes in file order; a repeated key keeps its first value.
  std::vector<std::pair<std::string, std::string>> Attributes;
  bool FromWindows1251 = false;

  // The value of a key (case-sensitive), or nullopt when absent.
  std::optional<std::string> Find(std::string_view key) const;
  // The value, or "" when absent.
  std::string Value(std::string_view key) const;

  std::string Name() const { return Value("MIDlet-Name"); }
  std::string Vendor() const { return Value("MIDlet-Vendor"); }
  std::string Version() const { return Value("MIDlet-Version"); }
  std::string Description() const { return Value("MIDlet-Description"); }
  std::string Icon() const { return Value("MIDlet-Icon"); }
  std::string JarUrl() const { return Value("MIDlet-Jar-URL"); }
  std::string Profile() const { return Value("MicroEdition-Profile"); }
  std::string Configuration() const { return Value("MicroEdition-Configuration"); }
  // MIDlet-1, MIDlet-2, ... up to the first number that is missing.
  std::vector<TMidletEntry> Midlets() const;
};

struct TDescriptorResult {
  std::optional<TDescriptor> Descriptor;
  std::string Error;  // set when Descriptor is empty
};

// Parses descriptor text.
TDescriptorResult ParseDescriptor(std::string_view bytes, TDescriptorKind kind);
// Reads and parses a .jad file.
TDescriptorResult ReadJad(const std::string& path);
// Reads and parses the manifest of a .jar file.
TDescriptorResult ReadManifest(const std::string& jarPath);

// MIDlet-Jar-Size as a number; nullopt when absent or not a plain decimal
// number (error says which).
std::optional<int64_t> JarSize(const TDescriptor& d, std::string& error);

}  // namespace games
