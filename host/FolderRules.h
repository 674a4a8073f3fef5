// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of a phone folder, as the model description file's <dir> line
// gives them.
#pragma once

#include <string>

namespace host {

struct FolderRule {
  std::string path;       // "/", "/java", ...
  bool picture = false;   // ext="ani": phone pictures
  bool melody = false;    // ext="mel"
  int maxFiles = 0;       // melody slots (maxfiles=); 0: no limit
  bool registry = false;  // holds the Java suite registry (compile=)
  bool readOnly = false;  // readonly=
  bool pimsOnly = false;  // mode="PIMS": a folder only in PIMS mode, a plain entry else
};

// The rule of one <dir ...> line.
FolderRule FolderRuleOf(const std::string& dirLine);

}  // namespace host
