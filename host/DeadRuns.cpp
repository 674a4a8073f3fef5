// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/DeadRuns.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace host {

// Finds the folders that killed runs of a program left in a parent directory. DeadRunsFolders
// takes the PID out of each entry's name, asks whether that run is over, and only then checks the
// owner and that the entry is a real folder. A name without a PID yields 0, which RunIsGone
// refuses, so foreign entries drop out with no test of their own.
pid_t WorkNamePid(const std::string& name, const std::string& prefix) {
  if (name.rfind(prefix, 0) != 0) return 0;
  const std::size_t dash = name.find('-', prefix.size());
  // Nine digits at most: 999999999 still fits a 32-bit pid_t, so the sum below cannot overflow.
  if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9) return 0;
  pid_t pid = 0;
  for (std::size_t i = prefix.size(); i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

bool RunIsGone(pid_t pid, const std::string& program) {
  if (pid <= 0 || pid == getpid()) return false;
  // Signal 0 delivers nothing and only probes. EPERM means the process exists, so ESRCH alone
  // proves it gone; otherwise the name decides, as the PID may have been reused.
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name)) return false;  // cannot tell: leave it
  return name != program;
}

bool OwnedByMe(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && st.st_uid == getuid();
}

std::vector<std::string> DeadRunsFolders(const std::string& parent, const std::string& prefix,
                                         const std::string& program) {
  std::error_code ec;
  std::vector<std::string> left;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // symlink_status does not follow links, so a link to a folder is not listed.
    if (RunIsGone(WorkNamePid(name, prefix), program) && OwnedByMe(it->path().string()) &&
        it->symlink_status(ec).type() == fs::file_type::directory)
      left.push_back(it->path().string());
  }
  return left;
}

}  // namespace host
