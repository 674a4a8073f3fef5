// SPDX-License-Identifier: GPL-2.0-or-later
#include "games/Descriptor.h"

#include <fstream>

#include "games/Jar.h"
#include "platform/CodePage.h"

namespace games {

namespace {

constexpr std::string_view kManifestMember = "META-INF/MANIFEST.MF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and is valid just as long as that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The lines of a text, with CR LF, LF or CR as line ends.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one line end, while true blank lines are kept: "a\r\n\r\nb" gives "a", ""
    // and "b". ParseDescriptor needs the empty one to find the end of a manifest's main section.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Takes a last line without a line end. Text that does end in one yields no extra empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Where(TDescriptorKind kind, size_t line) {
  return std::string(kind == TDescriptorKind::Jad ? "descriptor" : "manifest") + " line " +
         std::to_string(line);
}

TDescriptorResult Failure(std::string error) { return {std::nullopt, std::move(error)}; }

// The file's bytes, or nullopt with error set; a file larger than any
// descriptor is not read further than that.
std::optional<std::string> ReadLimitedFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  // One byte over the limit, so that ParseDescriptor can tell a file that is too large from one
  // that just fits.
  std::string bytes(kMaxDescriptorBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case here; just
  // bad() means a real read error.
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::optional<std::string> TDescriptor::Find(std::string_view key) const {
  for (const auto& [k, v] : Attributes)
    if (k == key) return v;
  return std::nullopt;
}

// Absent and empty look the same here; use Find where the difference matters.
std::string TDescriptor::Value(std::string_view key) const { return Find(key).value_or(std::string()); }

// Each value is split at its first two commas: "Snake, /s.png, game.Snake" gives the name "Snake",
// the icon "/s.png" and the class "game.Snake". With "Snake,,game.Snake" the icon is empty. Fields
// missing at the end stay empty, and the third takes all that is left, commas included.
std::vector<TMidletEntry> TDescriptor::Midlets() const {
  std::vector<TMidletEntry> out;
  for (int n = 1;; ++n) {
    auto value = Find("MIDlet-" + std::to_string(n));
    if (!value) break;
    TMidletEntry e;
    e.Number = n;
    std::string_view rest = *value;
    std::string* fields[] = {&e.Name, &e.Icon, &e.Class};
    for (size_t f = 0; f < 3; ++f) {
      size_t comma = f < 2 ? rest.find(',') : std::string_view::npos;
      *fields[f] = std::string(Trim(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    out.push_back(std::move(e));
  }
  return out;
}

TDescriptorResult ParseDescriptor(std::string_view bytes, TDescriptorKind kind) {
  if (bytes.size() > kMaxDescriptorBytes)
    return Failure("too large for a descriptor (" + std::to_string(bytes.size()) + " bytes, at most " +
                   std::to_string(kMaxDescriptorBytes) + ")");
  if (bytes.find('\0') != std::string_view::npos) return Failure("not a text file (it holds NUL bytes)");
  // The byte order mark must go before the lines are split, or it would become part of the first
  // key and that key would never be found.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  TDescriptor d;
  std::string text;
  // The whole text is converted at once, so the lines and attributes below are UTF-8 whichever way
  // the file was written.
  if (platform::Utf8Valid(bytes)) {
    text = std::string(bytes);
  } else {
    text = platform::Cp1251ToUtf8(bytes);
    d.FromWindows1251 = true;
  }
  // Index of the attribute a continuation line extends; -1 when that
  // attribute was a repeated key (its continuation is dropped with it).
  std::optional<long> last;
  size_t number = 0;
  for (std::string_view line : SplitLines(text)) {
    ++number;
    if (line.empty()) {
      if (kind == TDescriptorKind::Manifest) break;  // end of the main section
      // A .jad may have blank lines between attributes, but a continuation can't reach across one:
      // it is then an error.
      last.reset();
      continue;
    }
    // Tested before the colon search, since a continuation may itself hold a colon. A line of
    // blanks alone also lands here, as it isn't empty.
    if (line.front() == ' ') {
      if (!last) return Failure(Where(kind, number) + " continues no attribute");
      if (*last >= 0) d.Attributes[static_cast<size_t>(*last)].second.append(line.substr(1));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Failure(Where(kind, number) + " is not \"Key: value\"");
    std::string_view key = line.substr(0, colon);
    if (key.empty()) return Failure(Where(kind, number) + " has no key before ':'");
    // The cast matters: where char is signed, the bytes of non-ASCII UTF-8 letters are negative
    // and would pass for control characters.
    for (char c : key)
      if (IsBlank(c) || static_cast<unsigned char>(c) < 0x20)
        return Failure(Where(kind, number) + ": the key \"" + std::string(key) + "\" holds a blank");
    if (d.Find(key)) {
      last = -1;
      continue;
    }
    // Just the leading blanks go now. A trailing one may belong between two words of a continued
    // value: "a " followed by the line "  b" must not lose its spacing. The end is trimmed after
    // the loop, when all continuations are joined.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    d.Attributes.emplace_back(std::string(key), std::string(value));
    last = static_cast<long>(d.Attributes.size() - 1);
  }
  for (auto& attribute : d.Attributes) attribute.second = std::string(Trim(attribute.second));
  return {std::move(d), {}};
}

TDescriptorResult ReadJad(const std::string& path) {
  std::string error;
  auto bytes = ReadLimitedFile(path, error);
  if (!bytes) return Failure(error);
  TDescriptorResult r = ParseDescriptor(*bytes, TDescriptorKind::Jad);
  // Parse errors know just the line, so the path is added here; errors from ReadLimitedFile
  // already name it.
  if (!r.Descriptor) r.Error = path + ": " + r.Error;
  return r;
}

TDescriptorResult ReadManifest(const std::string& jarPath) {
  std::string error;
  auto bytes = ReadJarMember(jarPath, std::string(kManifestMember), kMaxDescriptorBytes, error);
  if (!bytes) return Failure(error);
  TDescriptorResult r = ParseDescriptor(*bytes, TDescriptorKind::Manifest);
  if (!r.Descriptor) r.Error = jarPath + ": " + r.Error;
  return r;
}

std::optional<int64_t> JarSize(const TDescriptor& d, std::string& error) {
  auto value = d.Find("MIDlet-Jar-Size");
  if (!value) {
    error = "no MIDlet-Jar-Size";
    return std::nullopt;
  }
  // Digits alone are accepted, so signs and inner blanks are refused. Eighteen digits reach
  // 999999999999999999, which fits in 64 bits, so std::stoll below can't throw.
  if (value->empty() || value->size() > 18 || value->find_first_not_of("0123456789") != std::string::npos) {
    error = "MIDlet-Jar-Size is not a number: \"" + *value + "\"";
    return std::nullopt;
  }
  return std::stoll(*value);
}

}  // namespace games
