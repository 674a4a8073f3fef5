// Holds a byte stream to the speed of a serial line.
#pragma once

#include <chrono>
#include <cstddef>

namespace phonesim {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Pacer(double bytesPerSecond);  // 0 = no limit

  std::size_t allowance(Clock::time_point now);  // bytes that may pass now
  void spend(std::size_t bytes);
  Clock::time_point nextByteAt() const;          // when allowance() becomes non-zero

 private:
  double rate_;
  double cap_;
  double credit_ = 0;
  Clock::time_point last_;
};

}  // namespace phonesim
