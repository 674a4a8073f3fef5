#include "Pacer.h"

#include <algorithm>

namespace phonesim {

namespace {
constexpr std::size_t kUnlimited = 1 << 16;
}

// A short burst (a fiftieth of a second) is allowed so the line need not be
// woken for every byte.
Pacer::Pacer(double bytesPerSecond)
    : rate_(bytesPerSecond), cap_(std::max(1.0, bytesPerSecond / 50)), last_(Clock::now()) {}

std::size_t Pacer::allowance(Clock::time_point now) {
  if (rate_ <= 0) return kUnlimited;
  const std::chrono::duration<double> elapsed = now - last_;
  credit_ = std::min(cap_, credit_ + elapsed.count() * rate_);
  last_ = now;
  return static_cast<std::size_t>(credit_ + 1e-9);  // no byte lost to rounding
}

void Pacer::spend(std::size_t bytes) {
  if (rate_ > 0) credit_ -= static_cast<double>(bytes);
}

Pacer::Clock::time_point Pacer::nextByteAt() const {
  if (rate_ <= 0 || credit_ >= 1) return last_;
  return last_ + std::chrono::ceil<Clock::duration>(
                     std::chrono::duration<double>((1 - credit_) / rate_));
}

}  // namespace phonesim
