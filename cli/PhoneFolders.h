// SPDX-License-Identifier: GPL-2.0-or-later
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
#include "host/FolderRules.h"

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
using FolderKind = host::FolderRule;
// "picture, read-only"; empty for a plain folder.
std::string Describe(const FolderKind& kind);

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

// The names from the phone that a PC cannot hold as they stand, in one run:
// those the plug-in lists escaped (each "%XX" a byte of the phone's name),
// which are fetched under that name, and those left out (a name longer than
// a PC name may be, or one the backup keeps for itself). Each is printed as
// it is met; the run's end says how many.
class NameTally {
 public:
  // Whether the entry can be stored under its listed name; when not, prints
  // the line that leaves it out.
  bool Admit(const std::string& folder, const std::string& name);
  void LeaveOut(const std::string& path, const std::string& why);
  int Escaped() const { return escaped_; }
  // The closing line of a run that left files out, and kExitIncomplete, or
  // code as it is when nothing was left out and code is a failure already.
  int Close(int code) const;

 private:
  int escaped_ = 0;
  int leftOut_ = 0;
};

// Every file under a phone folder, its sub-folders first-to-last in listing
// order; none when the phone cannot be reached. An entry whose name cannot be
// a PC file name is left out through tally.
std::optional<std::vector<PhoneFile>> PhoneFilesUnder(const std::string& folder, NameTally& tally);

// Whether a name from the phone's listing can be stored on the PC as one
// file name inside a folder (no slash, not "." or "..", not too long).
bool StorableOnPc(const std::string& name);
// A name the plug-in lists escaped: its phone name differs.
bool IsEscapedName(const std::string& name);
// A name for the terminal: control bytes as \xNN.
std::string Shown(const std::string& name);

}  // namespace zorvikcli
