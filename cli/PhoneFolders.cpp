// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/PhoneFolders.h"

#include <fnmatch.h>
#include <limits.h>

#include <fstream>
#include <sstream>

#include "FileMan/FileMan.h"
#include "FileMan/Paths.h"
#include "FileMan/PhoneNames.h"
#include "binding/PluginBinding.h"
#include "cli/CliSupport.h"

namespace zorvikcli {

std::string Shown(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", u);
    out += code;
  }
  return out;
}

// An unopened listing gives none, while an opened folder without entries gives an empty vector;
// callers have to tell the two apart.
std::optional<std::vector<PhoneEntry>> ListPhoneFolder(const std::string& folder) {
  FsFindData data{};
  FsHandle h = PhoneFindFirst(folder, data);
  if (h == FS_INVALID_HANDLE) return std::nullopt;
  std::vector<PhoneEntry> entries;
  while (PhoneFindNext(h, data)) {
    std::string name = data.cFileName;
    if (name == ".." || name == kCompileEntryName) continue;
    entries.push_back({name, data.nFileSizeLow, (data.dwFileAttributes & FS_ATTR_DIRECTORY) != 0});
  }
  PhoneFindClose(h);
  return entries;
}

std::string JoinPhonePath(const std::string& folder, const std::string& name) {
  return (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + name;
}

std::string PhoneFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Slash position 0 is handled apart because substr would return an empty string for "/a"; a path
  // without a slash also gives "/".
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool IsPattern(const std::string& path) {
  return RemoteBaseName(path).find_first_of("*?[") != std::string::npos;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  // Without flags the match is case-sensitive and "*" also matches a leading dot.
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

std::string Describe(const FolderKind& kind) {
  std::string text;
  auto add = [&text](bool on, const char* word) {
    if (on) text += (text.empty() ? "" : ", ") + std::string(word);
  };
  add(kind.picture, "picture");
  add(kind.melody, "melody");
  add(kind.registry, "Java");
  add(kind.readOnly, "read-only");
  add(kind.pimsOnly, "PIMS mode only");
  return text;
}

std::map<std::string, FolderKind> ModelFolderKinds(const std::string& modelFile, const std::string& model) {
  std::map<std::string, FolderKind> kinds;
  std::ifstream in(modelFile, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (!inSection && !model.empty() && line.find("<filemanager") != std::string::npos)
      inSection = GetAttrValue(line, "model").find(model) != std::string::npos;
    if (!inSection) continue;
    if (line.find("</filemanager") != std::string::npos) break;
    if (line.find("<dir ") == std::string::npos) continue;
    const FolderKind kind = host::FolderRuleOf(line);
    kinds[kind.path] = kind;
  }
  return kinds;
}

std::optional<std::string> PhoneNameProblem(const std::string& name, bool asStored) {
  if (name.empty()) return "an empty name";
  if (!IsSafeCommandText(name)) return "a double quote or a line break";
  if (!asStored) return std::nullopt;
  const TPhoneNameLength length = PhoneNameLength(name);
  if (length.Bytes > length.Limit) return "longer than " + std::to_string(length.Limit) + " bytes";
  return std::nullopt;
}

int RefuseName(const std::string& name, const std::string& problem) {
  return Fail(kExitUsage, "the phone cannot hold this name (" + problem + "): " + Shown(name));
}

}  // namespace zorvikcli

namespace zorvikcli {

bool StorableOnPc(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.size() <= NAME_MAX;
}

bool IsEscapedName(const std::string& name) { return PhoneEntryName(name) != name; }

bool NameTally::Admit(const std::string& folder, const std::string& name) {
  const std::string path = JoinPhonePath(folder, name);
  if (!StorableOnPc(name)) {
    LeaveOut(path, name.size() > NAME_MAX ? "a name longer than a PC file name may be"
                                          : "not a name the PC can store");
    return false;
  }
  if (IsEscapedName(name)) {
    ++escaped_;
    std::fprintf(stderr, "zorvik-cli: %s: the phone's name holds bytes a PC name cannot, kept escaped\n",
                 Shown(path).c_str());
  }
  return true;
}

void NameTally::LeaveOut(const std::string& path, const std::string& why) {
  ++leftOut_;
  Fail(kExitIncomplete, "left out, " + why + ": " + Shown(path));
}

int NameTally::Close(int code) const {
  if (escaped_ > 0)
    std::fprintf(stderr, "zorvik-cli: %d name%s kept escaped (%%XX is a byte of the phone's name)\n",
                 escaped_, escaped_ == 1 ? "" : "s");
  if (leftOut_ == 0) return code;
  Fail(kExitIncomplete, "incomplete: " + std::to_string(leftOut_) + " file" + (leftOut_ == 1 ? "" : "s") +
                            " of the phone left out");
  return code == kExitOk ? kExitIncomplete : code;
}

std::optional<std::vector<PhoneFile>> PhoneFilesUnder(const std::string& folder, NameTally& tally) {
  auto entries = ListPhoneFolder(folder);
  if (!entries) return std::nullopt;
  std::vector<PhoneFile> files;
  for (const auto& e : *entries) {
    if (!tally.Admit(folder, e.name)) continue;
    const std::string path = JoinPhonePath(folder, e.name);
    if (!e.folder) {
      files.push_back({path, e.size});
      continue;
    }
    auto inner = PhoneFilesUnder(path, tally);
    if (!inner) return std::nullopt;
    files.insert(files.end(), inner->begin(), inner->end());
  }
  return files;
}

}  // namespace zorvikcli
