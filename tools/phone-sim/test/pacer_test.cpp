// SPDX-License-Identifier: GPL-2.0-or-later
// The line-speed pacer, fed with chosen clock readings.
#include <chrono>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "tools/phone-sim/LineDirection.h"
#include "tools/phone-sim/Pacer.h"

namespace phonesim {
namespace {
using std::chrono::milliseconds;

// 1000 bytes/s: a byte takes a millisecond on the line.
using Ms = std::chrono::duration<double, std::milli>;

TEST(Pacer, ABytesTimeIsWholeBeforeItArrivesAndAPauseSavesNothing) {
  Pacer pacer(1000);
  const auto t0 = Pacer::Clock::now();
  const auto at = [&](double ms) { return t0 + std::chrono::duration_cast<Pacer::Clock::duration>(Ms(ms)); };
  EXPECT_EQ(pacer.nextByteAt(at(10)), at(10)) << "an idle line takes a byte at once";
  EXPECT_EQ(pacer.allowance(at(10)), Pacer::kFifo) << "no credit for the idle time before";
  EXPECT_NEAR(Ms(pacer.spend(1, true) - t0).count(), 11, 0.001) << "whole after its own ten bits";
  // The FIFO fills behind it; it takes more only as bytes go through.
  EXPECT_EQ(pacer.allowance(at(10)), Pacer::kFifo - 1);
  EXPECT_NEAR(Ms(pacer.spend(Pacer::kFifo - 1, false) - t0).count(), 12, 0.001);
  EXPECT_EQ(pacer.allowance(at(10.5)), 0u);
  EXPECT_NEAR(Ms(pacer.nextByteAt(at(10.5)) - t0).count(), 11, 0.001);
  EXPECT_NEAR(Ms(pacer.dueAt(2, at(10.5)) - t0).count(), 13, 0.001);
  // A sender that kept bytes waiting but was served late loses no line time.
  EXPECT_EQ(pacer.allowance(at(100)), Pacer::kFifo + 100 - 26);
  EXPECT_NEAR(Ms(pacer.spend(3, false) - t0).count(), 27, 0.001);
  // One that ran dry starts again when it has more, with nothing saved up.
  EXPECT_EQ(pacer.allowance(at(500)), Pacer::kFifo);
  EXPECT_NEAR(Ms(pacer.spend(1, true) - t0).count(), 501, 0.001);
  EXPECT_EQ(pacer.allowance(at(60000)), Pacer::kFifo);
  EXPECT_NEAR(Ms(pacer.spend(2, true) - t0).count(), 60001, 0.001);
  EXPECT_EQ(pacer.allowance(at(60000)), Pacer::kFifo - 2);
}

// Each byte comes off whole at its own time, the last of a run never held
// back for a slice, with the line's delay on top.
TEST(LineDirection, BytesComeOffWholeEachAtItsOwnTime) {
  LineDirection line(10000, std::chrono::milliseconds(5));
  const auto t0 = Pacer::Clock::now();
  const auto at = [&](double ms) { return t0 + std::chrono::duration_cast<Pacer::Clock::duration>(Ms(ms)); };
  ASSERT_GE(line.room(t0), 3u);
  line.send("abc", true);
  ASSERT_TRUE(line.nextArrival());
  EXPECT_NEAR(Ms(*line.nextArrival() - t0).count(), 8, 0.01) << "a short run is handed on with its last byte";
  EXPECT_EQ(line.arrived(at(5.99)), "");
  EXPECT_EQ(line.arrived(at(6.01)), "a");
  EXPECT_EQ(line.arrived(at(7.99)), "b");
  EXPECT_EQ(line.arrived(at(8.01)), "c");
  EXPECT_FALSE(line.nextArrival());

  const std::string many(40, 'x');
  const size_t room = line.room(at(20));
  ASSERT_EQ(room, Pacer::kFifo);
  line.send(std::string_view(many).substr(0, room), false);
  EXPECT_NEAR(Ms(*line.nextArrival() - t0).count(), 20 + 5 + 8, 0.01) << "a slice of the FIFO at once";
  EXPECT_EQ(line.arrived(at(20 + 5 + 3.5)).size(), 3u);
  EXPECT_NEAR(Ms(line.nextMoveAt(24, at(21)) - t0).count(), 20 + 8, 0.01)
      << "taken again once half the FIFO is through";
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
    // The command's CR, on which the phone answers, is whole at the phone
    // after all the command's bytes, the reply's last byte at the PC after
    // all the reply's, each way delayed. (The LF after the CR is still on
    // its way when the answer starts.)
    const double byteTime = 10.0 / double(c.baud);
    const double least = 2 * c.latencyMs / 1000.0 + double(std::string("AT+CGMM\r").size()) * byteTime +
                         double(reply.size()) * byteTime;
    EXPECT_GE(elapsed, least - 1e-4) << c.baud << " baud, " << c.latencyMs << " ms";
  }
}

}  // namespace
}  // namespace phonesim
