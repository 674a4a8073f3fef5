/*
 * Lists phone folders through the plug-in's find calls, builds and matches phone paths, reads
 * folder rules from the model description, and judges names in both directions. PhoneFilesUnder
 * builds on ListPhoneFolder and calls itself for each sub-folder, passing one Outcome down so that
 * skipped entries at any depth count in the same run. PhoneNameProblem covers names going to the
 * phone, StorableOnPc names coming from it. The matching error lines go through Shown, which keeps
 * them on one line.
 */
#include "cli/PhoneFolders.h"

#include <fnmatch.h>

#include <fstream>
#include <sstream>

#include "FileMan/FileMan.h"
#include "FileMan/PhoneNames.h"
#include "binding/PluginBinding.h"
#include "cli/CliSupport.h"

namespace zorvikcli {

namespace {

std::string Shown(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  return out;
}

}  // namespace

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

std::string FolderKind::Describe() const {
  std::string text;
  auto add = [&text](bool on, const char* word) {
    if (on) text += (text.empty() ? "" : ", ") + std::string(word);
  };
  add(picture, "picture");
  add(melody, "melody");
  add(java, "Java");
  add(readOnly, "read-only");
  return text;
}

// Scans line by line for the first section whose model attribute contains model as a substring,
// collects its dir lines and stops at the section's end. An empty model opens no section, since it
// would be found in every attribute.
std::map<std::string, FolderKind> ModelFolderKinds(const std::string& modelFile, const std::string& model) {
  std::map<std::string, FolderKind> kinds;
  std::ifstream in(modelFile, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so a CR line ending has to be removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (!inSection && !model.empty() && line.find("<filemanager") != std::string::npos)
      inSection = GetAttrValue(line, "model").find(model) != std::string::npos;
    if (!inSection) continue;
    if (line.find("</filemanager") != std::string::npos) break;
    if (line.find("<dir ") == std::string::npos) continue;
    const std::string ext = GetAttrValue(line, "ext");
    // compile and readonly count as set when they have any non-empty value. A later line for the
    // same folder replaces the earlier one.
    kinds[GetAttrValue(line, "name")] = {ext == "ani", ext == "mel", !GetAttrValue(line, "compile").empty(),
                                         !GetAttrValue(line, "readonly").empty()};
  }
  return kinds;
}

// The quote and line break test applies in both modes; the length test runs only with asStored,
// where a shortened name would differ from the one asked for.
std::optional<std::string> PhoneNameProblem(const std::string& name, bool asStored) {
  if (name.empty()) return "an empty name";
  if (name.find_first_of("\"\r\n") != std::string::npos) return "a double quote or a line break";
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

// The name becomes a single path component on the PC; "a/b" would land in a sub-folder and ".." in
// the parent.
bool StorableOnPc(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int LeaveOut(const std::string& folder, const std::string& name) {
  return Fail(kExitRead, "left out, not a name the PC can store: " + Shown(JoinPhonePath(folder, name)));
}

std::optional<std::vector<PhoneFile>> PhoneFilesUnder(const std::string& folder, Outcome& outcome) {
  auto entries = ListPhoneFolder(folder);
  if (!entries) return std::nullopt;
  std::vector<PhoneFile> files;
  for (const auto& e : *entries) {
    if (!StorableOnPc(e.name)) {
      outcome.Add(LeaveOut(folder, e.name));
      continue;
    }
    const std::string path = JoinPhonePath(folder, e.name);
    if (!e.folder) {
      files.push_back({path, e.size});
      continue;
    }
    auto inner = PhoneFilesUnder(path, outcome);
    // Losing the listing of one sub-folder discards everything gathered so far, so a caller does
    // not mistake a partial list for the whole folder.
    if (!inner) return std::nullopt;
    // Inserted where the sub-folder stood: a listing of a, folder d holding x, then b gives /a,
    // /d/x, /b.
    files.insert(files.end(), inner->begin(), inner->end());
  }
  return files;
}

}  // namespace zorvikcli
