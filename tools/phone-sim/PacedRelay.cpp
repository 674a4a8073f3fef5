// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/PacedRelay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>

#include "tools/phone-sim/LineDirection.h"
#include "tools/phone-sim/Pty.h"
#include "tools/phone-sim/WakeTimer.h"

namespace phonesim {

namespace {
// Bytes held for an end that does not read before the line stops taking more.
constexpr std::size_t kBacklog = 1 << 16;
}  // namespace

// The serving thread does all the moving; callers on other threads read only the paths, set before
// it starts, and the atomic counts.
struct PacedRelay::Impl {
  Impl(long baud, std::chrono::milliseconds latency)
      : ends{Pty::open(), Pty::open()}, lines{{baud, latency}, {baud, latency}} {
    wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread = std::thread([this] { Serve(); });
  }
  ~Impl() {
    // Any count written makes the eventfd readable, which ends Serve at its next poll. The join
    // must come before the closes, or the thread could poll descriptors that are closed or already
    // reused.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
    thread.join();
    ::close(wake);
    for (Pty& end : ends) end.close();
  }

  // lines[d] carries what end d sends to the other end.
  void Serve() {
    using Clock = LineDirection::Clock;
    for (;;) {
      auto now = Clock::now();
      WakeTimer timer(now);
      const auto wakeAt = [&](Clock::time_point when) { timer.at(when); };
      pollfd fds[3] = {{wake, POLLIN, 0}, {ends[0].master, 0, 0}, {ends[1].master, 0, 0}};
      for (int d = 0; d < 2; ++d) {
        delivered[d] += lines[d].arrived(now);
        if (!delivered[d].empty()) fds[2 - d].events |= POLLOUT;
        if (const auto at = lines[d].nextArrival()) wakeAt(*at);
        // With 65536 bytes undelivered this direction asks for no more input, so the sender's
        // bytes stay in its terminal until the other end reads.
        if (delivered[d].size() >= kBacklog) continue;
        const std::size_t waiting = ends[d].waiting();
        // With nothing waiting, POLLIN reports the first byte to come. With bytes waiting too
        // early it stays off and a timer is set instead, since the poll would return at once and
        // the loop would spin.
        if (waiting == 0 || now >= lines[d].nextMoveAt(waiting, now))
          fds[1 + d].events |= POLLIN;
        else
          wakeAt(lines[d].nextMoveAt(waiting, now));
      }
      // An interrupted poll is no error: the next pass works out events and times afresh.
      if (::ppoll(fds, 3, timer.timeout(), nullptr) < 0 && errno != EINTR) {
        std::perror("paced relay: poll");
        return;
      }
      if (fds[0].revents != 0) return;
      // Read again after the sleep, so that the allowance and the byte times count from when the
      // bytes are really taken.
      now = Clock::now();
      for (int d = 0; d < 2; ++d) {
        if (fds[1 + d].revents & POLLIN)
          sent[d] += static_cast<long long>(lines[d].readFrom(ends[d].master, now));
        if (fds[2 - d].revents & POLLOUT) {
          const ssize_t n = ::write(ends[1 - d].master, delivered[d].data(), delivered[d].size());
          // The terminal may take only part; the rest, or everything after a failed write, stays
          // in order for a later pass.
          if (n > 0) delivered[d].erase(0, static_cast<std::size_t>(n));
        }
      }
    }
  }

  Pty ends[2];
  LineDirection lines[2];
  std::string delivered[2];  // off lines[d], waiting for the other end's terminal
  std::atomic<long long> sent[2] = {0, 0};
  int wake = -1;
  std::thread thread;  // last: starts once everything else is in place
};

PacedRelay::PacedRelay(long baud, std::chrono::milliseconds latency)
    : impl_(std::make_unique<Impl>(baud, latency)) {}

PacedRelay::~PacedRelay() = default;

std::string PacedRelay::endA() const { return impl_->ends[0].path; }
std::string PacedRelay::endB() const { return impl_->ends[1].path; }
long long PacedRelay::sentByA() const { return impl_->sent[0]; }

}  // namespace phonesim
