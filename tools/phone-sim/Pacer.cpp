/*
 * The state of the line is freeAt_, the second after epoch_ from which it takes the next byte.
 * allowance() counts the bytes that fit between then and now, and spend() must follow with what
 * really left, moving freeAt_ on. dueAt() answers when to come back and changes nothing.
 */
#include "tools/phone-sim/Pacer.h"

#include <algorithm>
#include <cmath>

namespace phonesim {

namespace {
constexpr std::size_t kUnlimited = 1 << 16;
}

Pacer::Pacer(double bytesPerSecond) : rate_(bytesPerSecond), epoch_(Clock::now()) {}

Pacer::Clock::time_point Pacer::dueAt(std::size_t nth, Clock::time_point now) const {
  if (rate_ <= 0) return now;
  const double t = std::chrono::duration<double>(now - epoch_).count();
  const double first = idle_ ? std::max(freeAt_, t) : freeAt_;
  // Counted from now, so that a byte due now is due exactly now.
  const auto ahead = std::chrono::ceil<Clock::duration>(
      std::chrono::duration<double>(first - t + static_cast<double>(nth) / rate_));
  return now + std::max(ahead, Clock::duration::zero());
}

std::size_t Pacer::allowance(Clock::time_point now) {
  if (rate_ <= 0) return kUnlimited;
  const double t = std::chrono::duration<double>(now - epoch_).count();
  if (idle_) {
    freeAt_ = std::max(freeAt_, t);
    idle_ = false;
  }
  // At 960 bytes/s with freeAt_ 10 ms ago this gives 1 + 9 = 10 bytes; the 1e-9 keeps rounding
  // from refusing a byte that is just due.
  allowed_ = t + 1e-9 < freeAt_ ? 0 : 1 + static_cast<std::size_t>((t - freeAt_) * rate_ + 1e-9);
  return allowed_;
}

void Pacer::spend(std::size_t bytes, bool drained) {
  if (rate_ <= 0) return;
  freeAt_ += static_cast<double>(bytes) / rate_;
  // Using less than was allowed means the source ran dry; the next allowance() then lifts freeAt_
  // to now, so unused time is not saved.
  if (drained || bytes < allowed_) idle_ = true;
  allowed_ = 0;
}

}  // namespace phonesim
