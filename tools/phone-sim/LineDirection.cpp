/*
 * Bytes wait for their turn with the pacer, then sit in a queue stamped with the time they went on
 * plus the latency. Callers ask nextMoveAt() when to act, put bytes on through send() or
 * readFrom(), and take them off with arrived().
 */
#include "tools/phone-sim/LineDirection.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace phonesim {

LineDirection::LineDirection(long baud, Clock::duration latency)
    : pace_(static_cast<double>(baud) / 10), latency_(latency) {}

namespace {
constexpr auto kBatch = std::chrono::milliseconds(1);
}

LineDirection::Clock::time_point LineDirection::nextMoveAt(std::size_t waiting, Clock::time_point now) const {
  const Clock::time_point first = pace_.nextByteAt(now);
  if (waiting <= 1 || first <= now) return first;
  // At 115200 baud a byte takes about 0.087 ms: with 5 waiting the last is due 0.35 ms after the
  // first, so that time wins; with 100 waiting the batch limit of 1 ms does.
  return std::min(pace_.dueAt(waiting - 1, now), first + kBatch);
}

void LineDirection::send(std::string_view bytes, Clock::time_point now, bool drained) {
  // Comes before the empty check, so that a send of nothing still tells the pacer whether the line
  // went idle.
  pace_.spend(bytes.size(), drained);
  if (bytes.empty()) return;
  const Clock::time_point at = now + latency_;
  if (!onLine_.empty() && onLine_.back().first == at)
    onLine_.back().second.append(bytes);
  else
    onLine_.emplace_back(at, std::string(bytes));
}

std::size_t LineDirection::readFrom(int fd, Clock::time_point now) {
  char buf[4096];
  const std::size_t want = std::min(sizeof buf, room(now));
  const ssize_t n = ::read(fd, buf, want);
  const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
  int left = 0;
  // A short or failed read counts as drained; after a full one FIONREAD tells whether more is
  // queued.
  send(std::string_view(buf, got), now, got < want || ::ioctl(fd, FIONREAD, &left) != 0 || left == 0);
  return got;
}

std::string LineDirection::arrived(Clock::time_point now) {
  std::string out;
  while (!onLine_.empty() && onLine_.front().first <= now) {
    out += onLine_.front().second;
    onLine_.pop_front();
  }
  return out;
}

std::optional<LineDirection::Clock::time_point> LineDirection::nextArrival() const {
  if (onLine_.empty()) return std::nullopt;
  return onLine_.front().first;
}

}  // namespace phonesim
