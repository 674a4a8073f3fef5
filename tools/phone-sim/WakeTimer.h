// SPDX-License-Identifier: GPL-2.0-or-later
// The earliest of the times a serving loop must wake at, as ppoll's timeout:
// a line's bytes are due at fractions of a millisecond.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace phonesim {

class WakeTimer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit WakeTimer(Clock::time_point now) : now_(now) {}

  void at(Clock::time_point when) { earliest_ = earliest_ ? std::min(*earliest_, when) : when; }
  // nullptr: no time was set, wait for an event.
  const timespec* timeout() {
    if (!earliest_) return nullptr;
    const auto ns =
        std::max<long long>(0, std::chrono::ceil<std::chrono::nanoseconds>(*earliest_ - now_).count());
    wait_ = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    return &wait_;
  }

 private:
  Clock::time_point now_;
  std::optional<Clock::time_point> earliest_;
  timespec wait_{};
};

}  // namespace phonesim
