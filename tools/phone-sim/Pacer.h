// SPDX-License-Identifier: GPL-2.0-or-later
// Holds a byte stream to the speed of a serial line as a UART does: a byte
// is taken into a small FIFO, goes on the line when the one ahead of it is
// through, and is whole at the far end only after its own ten bits; a pause
// saves up nothing for later.
#pragma once

#include <chrono>
#include <cstddef>

namespace phonesim {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kFifo = 16;  // bytes, as a 16550's
  explicit Pacer(double bytesPerSecond);    // 0 = no limit

  // When the byte with nth bytes ahead of it may be taken, all of them
  // taken as soon as they may from now on.
  Clock::time_point dueAt(std::size_t nth, Clock::time_point now) const;
  Clock::time_point nextByteAt(Clock::time_point now) const { return dueAt(0, now); }
  // Bytes that may be taken now: the FIFO's room, and what the line would
  // have sent meanwhile when the sender kept bytes waiting and was served
  // late.
  std::size_t allowance(Clock::time_point now);
  // Takes bytes of the last allowance; drained: nothing else waits, so the
  // line idles until more comes.  Returns when the first of them is whole
  // at the far end; each of the others follows one byte's time later.
  Clock::time_point spend(std::size_t bytes, bool drained);
  // One byte's time on the line; zero without a limit.
  Clock::duration byteTime() const;

 private:
  // When the line starts the next byte taken at now (seconds after epoch_).
  double startAt(double now) const;

  double rate_;
  Clock::time_point epoch_;
  double freeAt_ = 0;  // seconds after epoch_ when the line is through with what it took
  bool idle_ = true;
  double takenAt_ = 0;  // when the last allowance was asked for
  std::size_t allowed_ = 0;
};

}  // namespace phonesim
