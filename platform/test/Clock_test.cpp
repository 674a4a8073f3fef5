// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace platform;

// Checks the clock functions against calendar arithmetic, fixed file time values and the system
// clock. The cases are independent and share no state.
TEST(Clock, MonthSecondsFollowTheCalendarInUtc) {
  struct Case {
    int year, month, day, hour, minute, second;
  } cases[] = {{2024, 3, 5, 10, 20, 30}, {2023, 12, 31, 23, 59, 59}, {2025, 2, 1, 0, 0, 0}};
  for (const Case& c : cases) {
    tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    time_t when = timegm(&t);
    // Days count from 1, not 0: the 5th at 10:20:30 is ((5 * 24 + 10) * 60 + 20) * 60 + 30 =
    // 469230.
    EXPECT_EQ(ClockSecondsAt(when), ((c.day * 24 + c.hour) * 60 + c.minute) * 60 + c.second);
  }
}

TEST(Clock, FileTimesCountFrom1601) {
  EXPECT_EQ(FileTimeFromUnix(0), kFileTimeUnixEpoch);
  // One second is ten million file time units of 100 ns.
  EXPECT_EQ(FileTimeFromUnix(1) - FileTimeFromUnix(0), 10000000u);
  EXPECT_EQ(UnixFromFileTime(FileTimeFromUnix(1700000000)), 1700000000);
  uint64_t ft = FileTimeFromUnix(1700000000);
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ((static_cast<uint64_t>(FileTimeHigh(ft)) << 32) | FileTimeLow(ft), ft);
  // time() reads a coarse clock that may lag the precise one by a tick, so
  // the bounds come from the precise clock too.
  auto unixNow = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  time_t before = unixNow();
  time_t now = UnixFromFileTime(FileTimeNow());
  time_t after = unixNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(Clock, MonotonicNeverGoesBack) {
  int64_t last = MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    int64_t now = MonotonicMs();
    // Equal readings are allowed, since many calls fall within one millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}
