// Holds a byte stream to the speed of a serial line: no byte leaves before
// the one ahead of it has had its time on the line, and a pause saves up
// nothing for later.
#pragma once

#include <chrono>
#include <cstddef>

namespace phonesim {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Pacer(double bytesPerSecond);  // 0 = no limit

  // When the byte with nth bytes ahead of it may leave, all of them waiting
  // from now on; on an idle line the first may leave now.
  Clock::time_point dueAt(std::size_t nth, Clock::time_point now) const;
  Clock::time_point nextByteAt(Clock::time_point now) const { return dueAt(0, now); }
  // Bytes that may leave now. A byte that comes to an idle line leaves at
  // once; the ones behind it follow at the line's speed.
  std::size_t allowance(Clock::time_point now);
  // Bytes of the last allowance that left; drained: nothing else waits, so
  // the line idles until more comes.
  void spend(std::size_t bytes, bool drained);

 private:
  double rate_;
  Clock::time_point epoch_;
  double freeAt_ = 0;  // seconds after epoch_ when the line takes the next byte
  bool idle_ = true;
  std::size_t allowed_ = 0;
};

}  // namespace phonesim
