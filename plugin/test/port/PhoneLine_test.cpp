// SPDX-License-Identifier: GPL-2.0-or-later
// Both ports against the simulated phone, reached as COM3 through
// <PluginDir>ports/com3.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Comm32.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace fs = std::filesystem;

namespace {

class PhoneLine : public ::testing::Test {
 protected:
  // Options() runs before sim_ exists. It may do so because it uses only tmp_, which is declared
  // before sim_ and is therefore already built; swapping the two members would break this.
  PhoneLine() : sim_(Options()) {
    fs::create_directories(tmp_ / "ports");
    sim_.linkAs(tmp_ / "ports/com3");
    platform::SetPluginDir(tmp_.str());
  }
  ~PhoneLine() override { platform::SetPluginDir(""); }
  phonesim::Options Options() {
    phonesim::Options o;
    fs::create_directories(tmp_ / "phone");
    o.root = tmp_ / "phone";
    return o;
  }
  // Sends a command and reads lines up to "OK" (or none within 5000 ms).
  std::vector<std::string> Exchange(int handle, const std::string& command) {
    std::vector<std::string> lines;
    if (!WriteLine(handle, command)) return lines;
    std::string line;
    // The 5000 ms apply to each line, not to the whole exchange. When a line fails to come, the
    // lines read so far are still returned, so callers look for "OK" at the end to know that the
    // reply is complete.
    while (ReadLine(handle, line, 5000)) {
      lines.push_back(line);
      if (line == "OK") break;
    }
    return lines;
  }
  testfiles::TempDir tmp_;
  phonesim::PhoneSim sim_;
};

}  // namespace

TEST_F(PhoneLine, BlockingPortTalksAndSurvivesAHangUp) {
  int port = OpenPort("COM3:", 115200, 0);
  ASSERT_GE(port, 0);
  // The phone echoes the command, so the echo is the first line of the reply.
  EXPECT_EQ(Exchange(port, "ATZ"), (std::vector<std::string>{"ATZ", "OK"}));
  std::vector<std::string> model = Exchange(port, "AT+CGMM");
  ASSERT_FALSE(model.empty());
  EXPECT_EQ(model.back(), "OK");
  EXPECT_NE(std::find(model.begin(), model.end(), "SGH-X100"), model.end());

  sim_.addFault({phonesim::FaultKind::HangUp, "AT+CGSN"});
  int64_t start = platform::MonotonicMs();
  std::vector<std::string> lost = Exchange(port, "AT+CGSN");
  EXPECT_LT(platform::MonotonicMs() - start, 5000);  // the hang-up, not the time limit, ended it
  // The hang-up may come before or after the echo, so both no lines and an unfinished reply are
  // accepted. The empty() test has to come first, as back() needs an element.
  EXPECT_TRUE(lost.empty() || lost.back() != "OK");
  EXPECT_TRUE(PortHungUp(port));
  ClosePort(port);

  port = OpenPort("COM3:", 115200, 0);  // the link now names the new line
  ASSERT_GE(port, 0);
  EXPECT_FALSE(PortHungUp(port));
  EXPECT_EQ(Exchange(port, "ATZ"), (std::vector<std::string>{"ATZ", "OK"}));
  ClosePort(port);
}

TEST_F(PhoneLine, OverlappedPortCollectsTheReplyOnTheOwnerThread) {
  auto port = NewCommPort();
  std::string reply;
  port->OnReceive = [&](const uint8_t* data, uint16_t len) {
    reply.append(reinterpret_cast<const char*>(data), len);
  };
  port->PortName = "COM3";
  port->Baud = 115200;
  ASSERT_TRUE(port->StartComm());
  // 9 is the seven characters of the command plus CR and LF; the echo compared below has the same
  // length.
  ASSERT_TRUE(port->WriteData("AT+CGMM\r\n", 9));
  int64_t giveUp = platform::MonotonicMs() + 30000;
  // The search covers all the text collected so far, because the final line may be split between
  // two chunks. After 30 seconds the loop ends and the checks below fail with the reply shown.
  while (reply.find("\r\nOK\r\n") == std::string::npos && platform::MonotonicMs() < giveUp) {
    platform::WaitForMessages(100);
    platform::ProcessPendingMessages();
  }
  EXPECT_NE(reply.find("SGH-X100"), std::string::npos) << reply;
  EXPECT_EQ(reply.compare(0, 9, "AT+CGMM\r\n"), 0) << reply;  // the echo first
  // Stopped here because the callback writes into reply, which is declared after port and so is
  // destroyed before it.
  port->StopComm();
}
