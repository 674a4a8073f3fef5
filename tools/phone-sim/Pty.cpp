// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/Pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>

namespace phonesim {

namespace {
// Opens a pseudo-terminal with both ends held by this process and tells how many bytes wait in
// either direction. open() sets raw mode on the slave and makes the master non-blocking, and
// throws if the pair cannot be set up. The descriptor on /proc/locks stays open so that
// endOrphanedExclusiveMode() can look up flocks on the slave.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// The whole of a /proc file, read from its start.
std::string ReadFrom(int fd) {
  std::string text;
  char buffer[4096];
  // Reading by offset leaves the file position alone, so the same descriptor serves for every
  // check.
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Whether the locks (/proc/locks) hold an flock on the file: "1: FLOCK ADVISORY
// WRITE 1234 00:19:7 0 EOF", the file as major:minor:inode in hex, hex, decimal.
bool FlockedFile(int locks, const struct stat& file) {
  std::istringstream lines(ReadFrom(locks));
  char kind[16], id[64];
  for (std::string line; std::getline(lines, line);) {
    unsigned devMajor = 0, devMinor = 0;
    unsigned long inode = 0;
    // A waiting lock has "->" in the place of the kind, so it is not taken for a held one.
    if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %*d %63s", kind, id) != 2) continue;
    if (std::string(kind) != "FLOCK" || std::sscanf(id, "%x:%x:%lu", &devMajor, &devMinor, &inode) != 3)
      continue;
    if (devMajor == major(file.st_dev) && devMinor == minor(file.st_dev) && inode == file.st_ino) return true;
  }
  return false;
}
}  // namespace

Pty Pty::open() {
  Pty pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0) fail("posix_openpt");
  char name[PATH_MAX];
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
      ::ptsname_r(pty.master, name, sizeof name) != 0) {
    pty.close();
    fail("ptsname");
  }
  pty.path = name;
  // Keeping the slave open spares the master a hang-up when a client closes its end.
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (pty.slave < 0 || ::tcgetattr(pty.slave, &raw) != 0) {
    pty.close();
    fail("open pty slave");
  }
  ::cfmakeraw(&raw);
  ::tcsetattr(pty.slave, TCSANOW, &raw);
  ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  // May fail without harm to the line: exclusive mode is then left alone.
  pty.locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  return pty;
}

void Pty::close() {
  for (int fd : {locks, slave, master})
    if (fd >= 0) ::close(fd);
  locks = slave = master = -1;
}

// Bytes sent by the phone that the client has not read yet; 0 if the query fails.
int Pty::unread() const {
  int n = 0;
  return ::ioctl(slave, TIOCINQ, &n) == 0 ? n : 0;
}

void Pty::endOrphanedExclusiveMode() const {
  int exclusive = 0;
  struct stat file {};
  if (locks < 0 || ::ioctl(slave, TIOCGEXCL, &exclusive) != 0 || !exclusive || ::fstat(slave, &file) != 0)
    return;
  // An flock means a client still holds the port, so its exclusive mode stays.
  if (!FlockedFile(locks, file)) ::ioctl(slave, TIOCNXCL);
}

// Bytes from the client that the phone has not read yet.
std::size_t Pty::waiting() const {
  int n = 0;
  return ::ioctl(master, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace phonesim
