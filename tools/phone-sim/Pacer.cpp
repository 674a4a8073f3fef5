// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/phone-sim/Pacer.h"

#include <algorithm>
#include <cmath>

namespace phonesim {

namespace {
constexpr std::size_t kUnlimited = 1 << 16;
constexpr double kSlack = 1e-9;  // rounding of the clock's readings
}  // namespace

Pacer::Pacer(double bytesPerSecond) : rate_(bytesPerSecond), epoch_(Clock::now()) {}

double Pacer::startAt(double now) const { return idle_ ? std::max(freeAt_, now) : freeAt_; }

Pacer::Clock::duration Pacer::byteTime() const {
  if (rate_ <= 0) return Clock::duration::zero();
  return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(1 / rate_));
}

Pacer::Clock::time_point Pacer::dueAt(std::size_t nth, Clock::time_point now) const {
  if (rate_ <= 0) return now;
  const double t = std::chrono::duration<double>(now - epoch_).count();
  // The FIFO has room for it once all but kFifo - 1 of those ahead are through.
  const double at = startAt(t) + (static_cast<double>(nth) + 1 - static_cast<double>(kFifo)) / rate_;
  // Counted from now, so that a byte due now is due exactly now.
  const auto ahead = std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(at - t));
  return now + std::max(ahead, Clock::duration::zero());
}

std::size_t Pacer::allowance(Clock::time_point now) {
  takenAt_ = std::chrono::duration<double>(now - epoch_).count();
  if (rate_ <= 0) return kUnlimited;
  const double through = std::floor((takenAt_ - startAt(takenAt_)) * rate_ + kSlack);
  allowed_ = static_cast<std::size_t>(std::max(0.0, static_cast<double>(kFifo) + through));
  return allowed_;
}

Pacer::Clock::time_point Pacer::spend(std::size_t bytes, bool drained) {
  const auto at = [&](double seconds) {
    return epoch_ + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  if (rate_ <= 0) return at(takenAt_);
  const double start = startAt(takenAt_);
  freeAt_ = start + static_cast<double>(bytes) / rate_;
  idle_ = drained || bytes < allowed_;
  allowed_ = 0;
  return at(start + 1 / rate_);
}

}  // namespace phonesim
