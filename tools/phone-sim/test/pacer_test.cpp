// The line-speed pacer, fed with chosen clock readings.
#include <chrono>

#include <gtest/gtest.h>

#include "tools/phone-sim/Pacer.h"

namespace phonesim {
namespace {
using std::chrono::milliseconds;

TEST(Pacer, LetsThroughTheLineRateWithOnlyAShortBurst) {
  Pacer pacer(1000);  // 9600 baud
  const auto t0 = Pacer::Clock::now();
  const std::size_t first = pacer.allowance(t0 + milliseconds(10));
  EXPECT_GE(first, 9u);
  EXPECT_LE(first, 20u) << "credit is capped at a fiftieth of a second";
  pacer.spend(first);
  EXPECT_EQ(pacer.allowance(t0 + milliseconds(10)), 0u);
  const auto next = pacer.nextByteAt();
  EXPECT_GT(next, t0 + milliseconds(10));
  EXPECT_LE(next, t0 + milliseconds(12));
  EXPECT_EQ(pacer.allowance(next), 1u);
  EXPECT_EQ(pacer.allowance(t0 + std::chrono::seconds(60)), 20u) << "an idle line saves up no more";
}

TEST(Pacer, ZeroRateMeansNoLimit) {
  Pacer pacer(0);
  const auto now = Pacer::Clock::now();
  pacer.spend(1 << 20);
  EXPECT_GE(pacer.allowance(now), 4096u);
  EXPECT_EQ(pacer.nextByteAt(), pacer.nextByteAt());
}

}  // namespace
}  // namespace phonesim
