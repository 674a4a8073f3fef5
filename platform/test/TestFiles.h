// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: a temporary folder removed at the end, and a real
// pseudo-terminal pair (the test holds the master, the code under test opens
// the slave like a serial device).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace testfiles {

// Writes all of bytes to fd: a signal (a fuzzer's alarm, a profiler) may
// interrupt the write, and a terminal may take only part of it.
inline bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Files of this process may not grow beyond bytes while it lives (root is
// held to the limit too); SIGXFSZ is ignored, so a write past it fails
// instead of ending the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit old_ {};
  struct sigaction previous_ {};
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvik-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string() + "/"; }  // with a trailing "/"
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to p, creating its folders.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pseudo-terminal: master() is the far end of the line (the "phone").
class Pty {
 public:
  Pty() {
    int slave = -1;
    char name[128];
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) std::abort();
    slavePath_ = name;
    // The test keeps no slave descriptor: the code under test opens its own.
    // While no one has the slave open, the master reads EIO; keep one until a
    // port opens, then release it so that the port's hang-up can be seen.
    keeper_ = slave;
    termios t{};
    tcgetattr(master_, &t);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
  }
  ~Pty() {
    CloseMaster();
    ReleaseKeeper();
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int master() const { return master_; }
  void ReleaseKeeper() {
    if (keeper_ >= 0) close(keeper_);
    keeper_ = -1;
  }
  // Hangs the line up: the port's side sees POLLHUP / EIO.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  bool Send(const std::string& bytes) const { return WriteFully(master_, bytes); }
  // Reads exactly n bytes, giving up after limitMs without progress.
  std::string Receive(size_t n, int limitMs = 20000) const {
    std::string out;
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, limitMs) <= 0) break;
      char buf[4096];
      ssize_t got = read(master_, buf, std::min(sizeof buf, n - out.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
  // True when nothing is waiting to be read at the master.
  bool Quiet() const {
    pollfd p{master_, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

 private:
  int master_ = -1;
  int keeper_ = -1;
  std::string slavePath_;
};

// Number of threads of this process.
inline int ThreadCount() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

// The thread count once it has come down to expected, or after 5 s. A joined
// thread is still listed in /proc for a moment while the kernel reaps it, so a
// count taken right after a join may be one too high; a thread that really
// stays is still there after the wait.
inline int ThreadCountOnceSettled(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int n = ThreadCount();
  while (n > expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadCount();
  }
  return n;
}

// Runs one short-lived thread and waits until the kernel has reaped it: a
// sanitizer starts its own helper thread with the first thread a test makes.
inline void StartAndReapOneThread() {
  pid_t tid = 0;
  std::thread([&tid] { tid = gettid(); }).join();
  const std::string entry = "/proc/self/task/" + std::to_string(tid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace testfiles
