// SPDX-License-Identifier: GPL-2.0-or-later
// The --port argument of the hosts: a COM number ("3", "COM3", "com3:") or a
// serial device path.
#pragma once

#include <optional>
#include <string>

namespace host {

// A path ("/dev/ttyACM0", "./tty"): anything with a slash.
bool IsDevicePath(const std::string& port);
// The COM number 1..255 that port names, in any letter case and with or
// without a trailing ":"; none for a path or anything else.
std::optional<int> ComNumber(const std::string& port);
// The line for a port argument that is neither.
std::string BadPortText(const std::string& port);

}  // namespace host
