// SPDX-License-Identifier: GPL-2.0-or-later
// The file operations of the plug-in: copying single files between the PC and
// the phone with the folder rules of the model description (read-only
// folders, picture and melody conversion, numbered melody names), deleting and
// renaming phone files, the pseudo entries and the suite registry rebuild.
//
// They run with the export lock held (ExportsFileOps.cpp). Results are the
// interface's file result codes (FS_FILE_*). Local files are never left
// half-written and work files never outlive a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fsplugin.h"

namespace zorvik {

// A name that the host passes in its own string and that the plug-in may
// change. The host's string may be exactly as long as its text, so a new name
// is written into it only when it fits the bytes it held (text and NUL).
class THostName {
 public:
  explicit THostName(char* Text);
  const std::string& Original() const { return Original_; }
  // Writes Name with its NUL when it fits; otherwise the host's text stays.
  bool WriteBack(const std::string& Name);

 private:
  char* Text_;
  std::string Original_;
};

// Phone file RemoteName to the local file LocalName (which learns the name of
// a converted file): 0, 1 (local file exists, no overwrite flag), 2 (not on
// the phone, or listed with size 0), 3 (transfer or local file failed), 5.
int32_t GetFile(const std::string& RemoteName, THostName& LocalName, int32_t CopyFlags);

// Local file LocalName to the phone path RemoteName (which learns the final
// phone path): 0, 1 (phone file exists, no overwrite flag), 4 (read-only
// folder, no melody slot, local file or transfer failed), 5.
int32_t PutFile(const std::string& LocalName, THostName& RemoteName, int32_t CopyFlags);

// FS_TRUE when the phone confirmed the deletion.
FsBool DeleteFile(const std::string& RemoteName);

// Copies OldName to NewName through the PC and, with Move, erases OldName
// after a successful copy: 0, 1, 2, 3 (download failed), 4 (upload failed), 5.
int32_t RenMovFile(const std::string& OldName, const std::string& NewName, bool Move, bool OverWrite);

// The pseudo entries: "/" with "properties" and "/ [Настройка]" with "open"
// show the settings dialog, the Java folder's compile entry with "open"
// rebuilds its suite registry. 0 when the entry was handled, 1 otherwise.
int32_t ExecuteFile(const std::string& RemoteName, const std::string& Verb);

// Enters "/java" on the phone and rebuilds its suite registry; AddHidden keeps
// registry entries of suites that the listing does not show as such.
void CompileJava(bool AddHidden);

}  // namespace zorvik
