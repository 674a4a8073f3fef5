// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileMan/UploadMark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "platform/Paths.h"

namespace {

std::string Device;
int MarkFd = -1;  // open while an upload of this process is on the line

// One mark per device node, whatever link or COM number led to it; empty
// when the device is not there.
std::string MarkPath() {
  struct stat St {};
  if (Device.empty() || stat(Device.c_str(), &St) != 0 || !S_ISCHR(St.st_mode)) return {};
  return platform::UserCacheDir() + "upload-on-line-" + std::to_string(major(St.st_rdev)) + "-" +
         std::to_string(minor(St.st_rdev));
}

}  // namespace

void UseUploadMarkFor(const std::string& Path) {
  // A mark found here is another program's, or one this program's upload
  // left when its session went: it stays for the connect to judge.
  if (MarkFd >= 0) ::close(MarkFd);
  MarkFd = -1;
  Device = Path;
}

void MarkUploadData() {
  if (MarkFd < 0) {
    const std::string Path = MarkPath();
    if (!Path.empty()) MarkFd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  }
  if (MarkFd >= 0) ::futimens(MarkFd, nullptr);
}

void ClearUploadMark() {
  if (MarkFd >= 0) ::close(MarkFd);
  MarkFd = -1;
  if (const std::string Path = MarkPath(); !Path.empty()) ::unlink(Path.c_str());
}

bool UploadMarkYoungerThan(int64_t AgeMs) {
  struct stat St {};
  const std::string Path = MarkPath();
  if (Path.empty() || stat(Path.c_str(), &St) != 0) return false;
  const auto Touched =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(St.st_mtim.tv_sec) + std::chrono::nanoseconds(St.st_mtim.tv_nsec)));
  const auto Age = std::chrono::system_clock::now() - Touched;
  if (Age < std::chrono::milliseconds(AgeMs)) return true;
  ::unlink(Path.c_str());  // stale: the phone gave that upload up long ago
  return false;
}
