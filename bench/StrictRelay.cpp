// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/StrictRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <system_error>

#include "tools/phone-sim/Pty.h"

namespace bench {

namespace {

constexpr std::size_t kFifo = 16;
constexpr std::size_t kSlice = 8;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// One direction: bytes read from `from`, written to `to` when whole.
class Wire {
 public:
  Wire(long baud, int from, int to) : baud_(baud), from_(from), to_(to) {}

  // Time when byte n of the current train (from 0) has had its ten bits.
  int64_t WholeAt(int64_t n) const { return trainStart_ + ((n + 1) * 10'000'000'000 + baud_ - 1) / baud_; }
  int64_t LineFree() const { return trainBytes_ == 0 ? trainStart_ : WholeAt(trainBytes_ - 1); }

  std::size_t InFifo(int64_t now) const {
    return std::size_t(
        std::count_if(onLine_.begin(), onLine_.end(), [&](const auto& b) { return b.first > now; }));
  }
  static std::size_t Waiting(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? std::size_t(n) : 0;
  }

  // Sets what to wait for: input, output, a time.
  void Plan(int64_t now, pollfd& in, pollfd& out, int64_t& wakeAt) {
    if (!whole_.empty()) out.events |= POLLOUT;
    if (!onLine_.empty()) {
      const std::size_t last = std::min(onLine_.size(), kSlice) - 1;
      wakeAt = std::min(wakeAt, onLine_[last].first);
    }
    const std::size_t room = kFifo - InFifo(now);
    const std::size_t waiting = Waiting(from_);
    if (waiting == 0) {
      senderWaited_ = false;
      if (room > 0) in.events |= POLLIN;  // the first byte is taken the moment it comes
      return;
    }
    const std::size_t want = std::min(waiting, kSlice);
    if (room >= want) {
      in.events |= POLLIN;
      return;
    }
    // Taken once the FIFO has room for want of them: the sender waits meanwhile.
    senderWaited_ = true;
    const std::size_t busy = kFifo - want;  // bytes still in the FIFO at that moment
    std::size_t seen = 0;
    for (auto it = onLine_.rbegin(); it != onLine_.rend(); ++it)
      if (++seen == busy + 1) {
        wakeAt = std::min(wakeAt, it->first);
        break;
      }
  }

  void Take(int64_t now) {
    const std::size_t room = kFifo - std::min(kFifo, InFifo(now));
    if (room == 0) return;
    char buf[kFifo];
    const ssize_t n = ::read(from_, buf, room);
    if (n <= 0) return;
    // A sender kept waiting loses no line time to this thread's lateness.
    if (!senderWaited_ && LineFree() < now) {
      trainStart_ = now;
      trainBytes_ = 0;
    }
    for (ssize_t i = 0; i < n; ++i) onLine_.emplace_back(WholeAt(trainBytes_++), buf[i]);
    senderWaited_ = Waiting(from_) > 0;
  }

  void Deliver(int64_t now) {
    while (!onLine_.empty() && onLine_.front().first <= now) {
      whole_ += onLine_.front().second;
      onLine_.pop_front();
    }
    if (whole_.empty()) return;
    const ssize_t n = ::write(to_, whole_.data(), whole_.size());
    if (n > 0) whole_.erase(0, std::size_t(n));
  }

 private:
  long baud_;
  int from_, to_;
  int64_t trainStart_ = 0, trainBytes_ = 0;
  bool senderWaited_ = false;
  std::deque<std::pair<int64_t, char>> onLine_;  // when whole, the byte
  std::string whole_;                            // whole, not yet written
};

}  // namespace

// A process of its own, so that the CPU time of the benchmark's process is
// the host's alone; it ends with its parent.
struct StrictRelay::Impl {
  Impl(const std::string& farEnd, long baud) : near(phonesim::Pty::open()) {
    far = ::open(farEnd.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (far < 0) Fail("open the far end");
    termios t{};
    if (::tcgetattr(far, &t) != 0) Fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(far, TCSANOW, &t) != 0) Fail("tcsetattr");
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(0);
      Serve(baud);
      ::_exit(1);
    }
    ::close(far);
    near.close();
  }
  ~Impl() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  void Serve(long baud) {
    Wire wires[2] = {Wire(baud, near.master, far), Wire(baud, far, near.master)};  // near to far, back
    for (;;) {
      int64_t now = NowNs();
      pollfd fds[2] = {{near.master, 0, 0}, {far, 0, 0}};
      int64_t wakeAt = INT64_MAX;
      wires[0].Plan(now, fds[0], fds[1], wakeAt);
      wires[1].Plan(now, fds[1], fds[0], wakeAt);
      timespec timeout{};
      const timespec* wait = nullptr;
      if (wakeAt != INT64_MAX) {
        const int64_t ns = std::max<int64_t>(0, wakeAt - now);
        timeout = {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        wait = &timeout;
      }
      if (::ppoll(fds, 2, wait, nullptr) < 0 && errno != EINTR) {
        std::perror("strict relay: poll");
        return;
      }
      now = NowNs();
      if (fds[0].revents & POLLIN) wires[0].Take(now);
      if (fds[1].revents & POLLIN) wires[1].Take(now);
      wires[0].Deliver(now);
      wires[1].Deliver(now);
    }
  }

  phonesim::Pty near;
  int far = -1;
  pid_t pid = -1;
};

StrictRelay::StrictRelay(const std::string& farEnd, long baud)
    : impl_(std::make_unique<Impl>(farEnd, baud)) {}
StrictRelay::~StrictRelay() = default;
std::string StrictRelay::nearEnd() const { return impl_->near.path; }

}  // namespace bench
