// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli backup and restore: every file of every folder of the phone
// into a PC folder with a manifest, and back.
#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

namespace zorvikcli {

int CmdBackup(Context& c, const std::vector<std::string>& args);
int CmdRestore(Context& c, const std::vector<std::string>& args);

}  // namespace zorvikcli
