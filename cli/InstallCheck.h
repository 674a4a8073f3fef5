// SPDX-License-Identifier: GPL-2.0-or-later
// The checks zorvik-cli makes of a game before it installs it.
#pragma once

#include <optional>
#include <string>

namespace zorvikcli {

// One line saying why the suite jad + jar should not go to a phone of
// `model` (AT+CGMM text), or nullopt when it passed every check.
std::optional<std::string> InstallProblems(const std::string& jad, const std::string& jar,
                                           const std::string& model);

}  // namespace zorvikcli
