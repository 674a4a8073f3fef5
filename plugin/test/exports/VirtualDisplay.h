// SPDX-License-Identifier: GPL-2.0-or-later
// A real X server of a test's own (Xvfb) for the plug-in's windows.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace zorvik_test {

#ifdef __SANITIZE_ADDRESS__
// The X keyboard library that the toolkit loads reads past a string with
// strndup, which AddressSanitizer's strict string checks report.
inline constexpr bool kXkbTripsSanitizer = true;
#else
inline constexpr bool kXkbTripsSanitizer = false;
#endif

// An X server started with the object and ended with it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The server must neither hold the test's output open nor outlive it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    for (size_t got = 0; got + 1 < sizeof number;) {
      const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (number[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (number[0] >= '0' && number[0] <= '9') name_ = ":" + std::string(number, strcspn(number, "\n"));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace zorvik_test
