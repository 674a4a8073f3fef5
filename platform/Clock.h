// SPDX-License-Identifier: GPL-2.0-or-later
// Time: a monotonic millisecond clock, the month-second stamp and FILETIMEs.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds of a monotonic clock (CLOCK_MONOTONIC); for time limits.
int64_t MonotonicMs();

// Seconds since the start of the current month in UTC:
// ((day * 24 + hour) * 60 + minute) * 60 + second, day of month from 1.
// Jumps back at a month's end: do not measure limits with it.
int32_t ClockSeconds();
int32_t ClockSecondsAt(time_t t);

// FILETIME: 100 ns intervals since 1601-01-01 UTC.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
uint64_t FileTimeNow();
uint64_t FileTimeFromUnix(time_t t);
uint64_t FileTimeFromTimespec(const timespec& ts);
time_t UnixFromFileTime(uint64_t ft);
inline uint32_t FileTimeLow(uint64_t ft) { return static_cast<uint32_t>(ft); }
inline uint32_t FileTimeHigh(uint64_t ft) { return static_cast<uint32_t>(ft >> 32); }

}  // namespace platform
