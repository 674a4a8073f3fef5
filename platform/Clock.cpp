// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Clock.h"

namespace platform {

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The 2nd at 03:04:05 gives ((2 * 24 + 3) * 60 + 4) * 60 + 5 = 183845. The largest value, on a
// 31st, is 2764799.
int32_t ClockSecondsAt(time_t t) {
  tm u{};
  gmtime_r(&t, &u);
  return ((u.tm_mday * 24 + u.tm_hour) * 60 + u.tm_min) * 60 + u.tm_sec;
}

int32_t ClockSeconds() { return ClockSecondsAt(time(nullptr)); }

uint64_t FileTimeFromTimespec(const timespec& ts) {
  int64_t units = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  // The sum is signed so that a time before 1601 shows as negative and is clamped to 0 instead of
  // wrapping.
  int64_t ft = static_cast<int64_t>(kFileTimeUnixEpoch) + units;
  return ft < 0 ? 0 : static_cast<uint64_t>(ft);
}

uint64_t FileTimeFromUnix(time_t t) {
  timespec ts{};
  ts.tv_sec = t;
  return FileTimeFromTimespec(ts);
}

uint64_t FileTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FileTimeFromTimespec(ts);
}

time_t UnixFromFileTime(uint64_t ft) {
  // Signed operands let times before 1970 come out negative; the division drops the fraction
  // towards zero.
  return static_cast<time_t>((static_cast<int64_t>(ft) - static_cast<int64_t>(kFileTimeUnixEpoch)) /
                             10000000);
}

}  // namespace platform
