// SPDX-License-Identifier: GPL-2.0-or-later
// The PC end of the simulated phone's line for tests: a raw pseudo-terminal
// read and written with plain system calls.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/test/TestFiles.h"

namespace phonesim::test {

class SimClient {
 public:
  explicit SimClient(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd_, TCSANOW, &raw);
    ::tcflush(fd_, TCIOFLUSH);
  }
  ~SimClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  void write(std::string_view bytes) {
    ASSERT_TRUE(testfiles::WriteFully(fd_, bytes)) << "write to the phone failed";
  }
  void line(std::string_view text) { write(std::string(text) + "\r\n"); }

  // Everything up to and including `marker`; whatever came when the line
  // went quiet or dropped, or after the guard time, otherwise.
  std::string readUntil(std::string_view marker) {
    while (buffer_.find(marker) == std::string::npos && fill()) {
    }
    const std::size_t at = buffer_.find(marker);
    const std::size_t end = at == std::string::npos ? buffer_.size() : at + marker.size();
    std::string taken = buffer_.substr(0, end);
    buffer_.erase(0, end);
    return taken;
  }

  // Exactly `n` bytes, or fewer when the line went quiet or dropped.
  std::string readExactly(std::size_t n) {
    while (buffer_.size() < n && fill()) {
    }
    std::string taken = buffer_.substr(0, n);
    buffer_.erase(0, taken.size());
    return taken;
  }

  // Sends a command and collects its reply up to the final "OK" or "ERROR" line.
  std::string command(std::string_view text) {
    line(text);
    std::string reply;
    while (reply.find("\r\nOK\r\n") == std::string::npos &&
           reply.find("\r\nERROR\r\n") == std::string::npos) {
      const std::string more = readUntil("\r\n");
      if (more.empty()) break;
      reply += more;
    }
    return reply;
  }

  // True once the far end has dropped the line.
  bool hungUp() {
    while (fill()) {
    }
    return dropped_;
  }

 private:
  bool fill(int waitMs = kGuardMs) {
    if (dropped_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      dropped_ = true;
      return false;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  static constexpr int kGuardMs = 3000;
  int fd_ = -1;
  std::string buffer_;
  bool dropped_ = false;
};

}  // namespace phonesim::test
