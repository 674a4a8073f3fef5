// SPDX-License-Identifier: GPL-2.0-or-later
// One direction of a serial line: bytes go on it at the line's speed and come
// off it whole, each after its own ten bits and the line's one-way delay.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "tools/phone-sim/Pacer.h"

namespace phonesim {

class LineDirection {
 public:
  using Clock = Pacer::Clock;
  // baud 0: no speed limit; 8N1, ten bits a byte.
  LineDirection(long baud, Clock::duration latency);

  // When to take bytes for the line next, waiting of them queued: once the
  // FIFO has room for all of them or for half of it, so that it never runs
  // dry and there is no wake-up per byte.
  Clock::time_point nextMoveAt(std::size_t waiting, Clock::time_point now) const;
  // Bytes that may go on the line now.
  std::size_t room(Clock::time_point now) { return pace_.allowance(now); }
  // Bytes of the room that went on the line; drained: nothing else waits.
  void send(std::string_view bytes, bool drained);
  // Puts on the line what may go now of the bytes waiting at fd; returns
  // how many.
  std::size_t readFrom(int fd, Clock::time_point now);
  // The bytes that are whole at the far end at now, oldest first.
  std::string arrived(Clock::time_point now);
  // When to hand on bytes next: a FIFO's slice of them at once, the last
  // byte on the line always at its own time.
  std::optional<Clock::time_point> nextArrival() const;
  bool empty() const { return onLine_.empty(); }
  void clear() { onLine_.clear(); }

 private:
  // Bytes that went on the line together: the first whole at First, the
  // others one byte's time apart.
  struct Run {
    Clock::time_point first;
    std::string bytes;
  };
  Clock::time_point WholeAt(const Run& run, std::size_t index) const;

  Pacer pace_;
  Clock::duration latency_;
  std::deque<Run> onLine_;
};

}  // namespace phonesim
