// SPDX-License-Identifier: GPL-2.0-or-later
// Work that runs of a program left behind when they were killed. Each run
// names its work "<prefix><PID>-…"; a run is gone when that PID is dead or
// now belongs to another program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host {

// The PID in a work name: prefix, digits, "-"; 0 when the name is none.
pid_t WorkNamePid(const std::string& name, const std::string& prefix);
// Whether the run of program (its name as /proc/PID/comm shows it) that
// was pid is over. This process's own runs never are.
bool RunIsGone(pid_t pid, const std::string& program);
// Whether path (not followed) belongs to this user.
bool OwnedByMe(const std::string& path);
// The folders "<prefix><PID>-…" in parent that this user's gone runs of
// program left.
std::vector<std::string> DeadRunsFolders(const std::string& parent, const std::string& prefix,
                                         const std::string& program);

}  // namespace host
