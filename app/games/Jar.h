// SPDX-License-Identifier: GPL-2.0-or-later
// Reading one member of a .jar (a zip archive) through libzip.
#pragma once

#include <optional>
#include <string>

namespace games {

// The bytes of member `name` of the archive at `jarPath`, at most maxBytes
// of them; nullopt with error set when the archive cannot be opened, has no
// such member, the member is larger than maxBytes or does not unpack whole.
std::optional<std::string> ReadJarMember(const std::string& jarPath, const std::string& name, size_t maxBytes,
                                         std::string& error);

}  // namespace games
