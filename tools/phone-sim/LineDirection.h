// One direction of a serial line: bytes go on it at the line's speed and come
// off it after the line's one-way delay.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tools/phone-sim/Pacer.h"

namespace phonesim {

class LineDirection {
 public:
  using Clock = Pacer::Clock;
  // baud 0: no speed limit; 8N1, ten bits a byte.
  LineDirection(long baud, Clock::duration latency);

  // When to put bytes on the line next, waiting of them queued: the first at
  // its time, then in batches of about a millisecond (no byte before its time,
  // and no wake-up per byte), the last of them at its own time.
  Clock::time_point nextMoveAt(std::size_t waiting, Clock::time_point now) const;
  // Bytes that may go on the line now.
  std::size_t room(Clock::time_point now) { return pace_.allowance(now); }
  // Bytes of the room that went on at now; drained: nothing else waits.
  void send(std::string_view bytes, Clock::time_point now, bool drained);
  // Puts on the line what may go now of the bytes waiting at fd; returns
  // how many.
  std::size_t readFrom(int fd, Clock::time_point now);
  // The bytes whose delay is over at now, oldest first.
  std::string arrived(Clock::time_point now);
  // When the oldest byte on the line comes off it.
  std::optional<Clock::time_point> nextArrival() const;
  bool empty() const { return onLine_.empty(); }
  void clear() { onLine_.clear(); }

 private:
  Pacer pace_;
  Clock::duration latency_;
  std::deque<std::pair<Clock::time_point, std::string>> onLine_;  // arrival time, bytes
};

}  // namespace phonesim
