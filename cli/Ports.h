// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli ports: which COM number is which device, and with --probe what
// answers on each, with the udev line to add for a phone's USB adapter.
#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

namespace zorvikcli {

int CmdPorts(Context& c, const std::vector<std::string>& args);

}  // namespace zorvikcli
