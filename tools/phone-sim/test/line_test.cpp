// SPDX-License-Identifier: GPL-2.0-or-later
// The line as a host program meets it: opened exclusively the way the
// plug-in opens a port, and given back when that program dies.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SimClient.h"
#include "TempRoot.h"
#include "tools/phone-sim/PhoneSim.h"

namespace phonesim::test {
namespace {

// Whether a new opener finds the terminal out of its exclusive mode.
bool ExclusiveModeEnded(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  int exclusive = 1;
  const bool ended = fd >= 0 && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
  if (fd >= 0) ::close(fd);
  return ended;
}

// A host killed while it holds the port (flock and exclusive mode, as the
// plug-in takes them) must not keep the next one out: a real port ends the
// exclusive mode at its last close.
TEST(PhoneSimLine, AHostKilledHoldingThePortLeavesItToTheNext) {
  TempRoot root;
  Options o;
  o.root = root.phone();
  PhoneSim sim(o);
  const std::string path = sim.slavePath();

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    const char held =
        fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ioctl(fd, TIOCEXCL) == 0 ? '1' : '0';
    [[maybe_unused]] const auto n = ::write(ready[1], &held, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, '1') << "the host could not take the port";
  ASSERT_EQ(::kill(host, SIGKILL), 0);
  ASSERT_EQ(::waitpid(host, nullptr, 0), host);

  // The line looks for this now and then; a minute is far beyond any load.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ExclusiveModeEnded(path) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ExclusiveModeEnded(path)) << "the dead host's exclusive mode still keeps " << path;

  SimClient next(path);
  ASSERT_TRUE(next.isOpen());
  EXPECT_EQ(next.command("AT+CGMM"), "AT+CGMM\r\n\r\nSGH-X100\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace phonesim::test
