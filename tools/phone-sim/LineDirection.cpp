// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/LineDirection.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace phonesim {

namespace {
// Eight bytes: how far ahead nextMoveAt looks when taking bytes and nextArrival when handing them
// on.
constexpr std::size_t kSlice = Pacer::kFifo / 2;
}

// Ten bits a byte turn 115200 baud into 11520 bytes a second; 0 stays 0, which Pacer takes as no
// limit.
LineDirection::LineDirection(long baud, Clock::duration latency)
    : pace_(static_cast<double>(baud) / 10), latency_(latency) {}

LineDirection::Clock::time_point LineDirection::nextMoveAt(std::size_t waiting, Clock::time_point now) const {
  // Nothing waiting counts as one byte, so the subtraction cannot wrap; 3 waiting ask for
  // dueAt(2), 100 for dueAt(7).
  return pace_.dueAt(std::clamp<std::size_t>(waiting, 1, kSlice) - 1, now);
}

void LineDirection::send(std::string_view bytes, bool drained) {
  // Called even when there are no bytes, because spend also settles whether the line idles; it
  // uses up the allowance that room() last worked out.
  const Clock::time_point first = pace_.spend(bytes.size(), drained) + latency_;
  if (bytes.empty()) return;
  // A run that follows on without a gap joins the last one (whose byte
  // times, rounded up, may put it a little later, never sooner).
  const auto joinAt = onLine_.empty() ? first : WholeAt(onLine_.back(), onLine_.back().bytes.size());
  // At 10000 baud a byte takes 1 ms: 8 bytes whole from 1 ms on make joinAt 9 ms, so bytes first
  // whole at 9 ms join that run, while those due at 12 ms start their own.
  if (!onLine_.empty() && joinAt >= first && joinAt - first < std::chrono::microseconds(1))
    onLine_.back().bytes.append(bytes);
  else
    onLine_.push_back({first, std::string(bytes)});
}

std::size_t LineDirection::readFrom(int fd, Clock::time_point now) {
  char buf[4096];
  const std::size_t want = std::min(sizeof buf, room(now));
  const ssize_t n = ::read(fd, buf, want);
  const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
  int left = 0;
  // A short read or a failed ioctl counts as drained; otherwise a line served late would be
  // credited for time in which nothing was waiting.
  send(std::string_view(buf, got), got < want || ::ioctl(fd, FIONREAD, &left) != 0 || left == 0);
  return got;
}

LineDirection::Clock::time_point LineDirection::WholeAt(const Run& run, std::size_t index) const {
  return run.first + static_cast<Clock::rep>(index) * pace_.byteTime();
}

std::string LineDirection::arrived(Clock::time_point now) {
  std::string out;
  while (!onLine_.empty()) {
    Run& run = onLine_.front();
    std::size_t whole = 0;
    while (whole < run.bytes.size() && WholeAt(run, whole) <= now) ++whole;
    out.append(run.bytes, 0, whole);
    if (whole < run.bytes.size()) {
      // The bytes left keep their own times: with 3 of 8 taken, the run now starts when its fourth
      // byte is whole.
      run.first = WholeAt(run, whole);
      run.bytes.erase(0, whole);
      break;
    }
    onLine_.pop_front();
  }
  return out;
}

std::optional<LineDirection::Clock::time_point> LineDirection::nextArrival() const {
  if (onLine_.empty()) return std::nullopt;
  const Run& run = onLine_.front();
  // The subtraction cannot wrap, as send adds no empty run and arrived removes used-up ones; 3
  // bytes wait for the third, 20 for the eighth.
  return WholeAt(run, std::min(run.bytes.size(), kSlice) - 1);
}

}  // namespace phonesim
