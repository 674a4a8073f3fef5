// The line-speed pacer, fed with chosen clock readings.
#include <chrono>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "tools/phone-sim/Pacer.h"

namespace phonesim {
namespace {
using std::chrono::milliseconds;

// 1000 bytes/s: a byte takes a millisecond on the line.
TEST(Pacer, NoByteLeavesBeforeItsTimeAndAPauseSavesNothing) {
  Pacer pacer(1000);
  const auto t0 = Pacer::Clock::now();
  EXPECT_EQ(pacer.nextByteAt(t0 + milliseconds(10)), t0 + milliseconds(10))
      << "an idle line takes a byte at once";
  EXPECT_EQ(pacer.allowance(t0 + milliseconds(10)), 1u) << "no credit for the idle time before";
  pacer.spend(1, false);
  EXPECT_EQ(pacer.allowance(t0 + milliseconds(10)), 0u);
  using Ms = std::chrono::duration<double, std::milli>;
  EXPECT_NEAR(Ms(pacer.nextByteAt(t0 + milliseconds(10)) - t0).count(), 11, 0.01);
  // Bytes that waited behind it leave in step with the line, also in one batch.
  EXPECT_EQ(pacer.allowance(t0 + milliseconds(15)), 5u);
  pacer.spend(3, false);  // fewer than allowed: the sender ran dry
  EXPECT_EQ(pacer.allowance(t0 + milliseconds(500)), 1u);
  pacer.spend(1, true);
  EXPECT_EQ(pacer.allowance(t0 + std::chrono::seconds(60)), 1u) << "an idle line saves up nothing";
  pacer.spend(0, false);
  EXPECT_EQ(pacer.allowance(t0 + std::chrono::seconds(60) + milliseconds(1)), 1u);
}

TEST(Pacer, ZeroRateMeansNoLimit) {
  Pacer pacer(0);
  const auto now = Pacer::Clock::now();
  pacer.spend(1 << 20, false);
  EXPECT_GE(pacer.allowance(now), 4096u);
  EXPECT_EQ(pacer.nextByteAt(now), now);
}

using LineTest = test::SimTest;

// Load can only make bytes later: the check is that none comes early.
TEST_F(LineTest, NoByteComesSoonerThanTheLineSpeedAndDelayAllow) {
  struct Case {
    long baud;
    int latencyMs;
  } const cases[] = {{9600, 0}, {115200, 120}, {9600, 60}};
  for (const Case& c : cases) {
    Options o;
    o.lineBaud = c.baud;
    o.latencyMs = c.latencyMs;
    start(o);
    const auto t0 = Pacer::Clock::now();
    const std::string reply = client->command("AT+CGMM");
    const double elapsed = std::chrono::duration<double>(Pacer::Clock::now() - t0).count();
    EXPECT_EQ(reply, "AT+CGMM\r\n\r\nSGH-X100\r\n\r\nOK\r\n");
    // The command's CR, on which the phone answers, reaches the phone after
    // its first byte, the reply's last byte the PC after the reply's first
    // one, each way delayed. (The LF after the CR is still on its way when
    // the answer starts.)
    const double byteTime = 10.0 / double(c.baud);
    const double least = 2 * c.latencyMs / 1000.0 + double(std::string("AT+CGMM\r").size() - 1) * byteTime +
                         double(reply.size() - 1) * byteTime;
    EXPECT_GE(elapsed, least - 1e-4) << c.baud << " baud, " << c.latencyMs << " ms";
  }
}

}  // namespace
}  // namespace phonesim
