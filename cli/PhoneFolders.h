// What zorvik-cli knows of the phone's folders: their listings (without the
// plug-in's pseudo entries), remote patterns, the kinds the model description
// gives them, and which names the phone can hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace zorvikcli {

struct PhoneEntry {
  std::string name;
  std::uint32_t size = 0;
  bool folder = false;
};

// The entries of a phone folder, without ".." and the Java folder's command
// entry; none when the phone cannot be reached.
std::optional<std::vector<PhoneEntry>> ListPhoneFolder(const std::string& folder);

// "/java" + "a.jar" -> "/java/a.jar"; "/" + "a" -> "/a".
std::string JoinPhonePath(const std::string& folder, const std::string& name);
// "/java/a.jar" -> "/java"; "/a" -> "/".
std::string PhoneFolderOf(const std::string& path);

// A last path component with *, ? or [ in it is a pattern, matched by the
// host against the folder's listing.
bool IsPattern(const std::string& path);
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The rules of the model description file for one folder.
struct FolderKind {
  bool picture = false;  // ext="ani": phone pictures
  bool melody = false;   // ext="mel"
  bool java = false;     // a Java suite registry (compile=)
  bool readOnly = false;
  // "picture, read-only"; empty for a plain folder.
  std::string Describe() const;
};

// Folder path -> kind, from the section of the model description file (beside
// the plug-in) that serves model; empty when the file or section is missing.
std::map<std::string, FolderKind> ModelFolderKinds(const std::string& modelFile, const std::string& model);

// Why the phone cannot hold a file name (a double quote or a line break in
// it; with asStored, also a length the plug-in would have to shorten), or
// none when it can.
std::optional<std::string> PhoneNameProblem(const std::string& name, bool asStored);
// The refusal of such a name, one line whatever the name holds.
int RefuseName(const std::string& name, const std::string& problem);

}  // namespace zorvikcli

namespace zorvikcli {

struct PhoneFile {
  std::string path;
  std::uint32_t size = 0;
};

// Every file under a phone folder, its sub-folders first-to-last in listing
// order; none when the phone cannot be reached. An entry whose name cannot be
// a PC file name inside the target folder ("..", a slash) is left out with
// a line and counted in outcome.
std::optional<std::vector<PhoneFile>> PhoneFilesUnder(const std::string& folder, Outcome& outcome);

// Whether a name from the phone's listing can be stored on the PC as one
// file name inside a folder (no slash, not "." or "..").
bool StorableOnPc(const std::string& name);
// The line for an entry that is not; returns its code.
int LeaveOut(const std::string& folder, const std::string& name);

}  // namespace zorvikcli
