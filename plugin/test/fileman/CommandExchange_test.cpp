// SPDX-License-Identifier: GPL-2.0-or-later
// The command exchange against the simulated phone in both port modes.
#include "platform/Clock.h"
#include "plugin/test/fileman/PhoneSession.h"

namespace fileman_test {
namespace {

class ExchangeTest : public PhoneTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    phonesim::Options Options;
    Options.pageLines = 2;
    SetUpPhone(GetParam(), Options);
    for (const char* Name : {"a.jad", "b.jad", "c.jad", "d.jad", "e.jad"})
      WriteBytes(Root() / "a/java" / Name, "x");
    ASSERT_EQ(OpenPhoneSession(), 0);
    Sim->clearLog();
  }
};

TEST_P(ExchangeTest, PagedReplyIsAnsweredOncePerPage) {
  std::string Status, Body;
  ExecCommand("AT+FSDL=\"/a/java\"", Status, Body);
  EXPECT_EQ(Status, "OK");
  EXPECT_EQ(Sim->commandLog(), (std::vector<std::string>{"AT+FSDL=\"/a/java\"", "##>", "##>"}));
  EXPECT_EQ(Body.find("#OK#"), std::string::npos);
  EXPECT_EQ(Body.find("##>"), std::string::npos);
  EXPECT_EQ(Body.find("AT+FSDL"), std::string::npos);  // the echo is gone
  EXPECT_EQ(Body.rfind("+FSDL: 1,\"a.jad\"", 0), 0u);
  EXPECT_NE(Body.find("+FSDL: 5,\"e.jad\""), std::string::npos);
  EXPECT_EQ(FMState.Reply, Body);
  EXPECT_EQ(FMState.ReplyState, kReplyIdle);
}

TEST_P(ExchangeTest, BodyAndStatusSplit) {
  std::string Status, Body;
  ExecCommand("AT+CGMI", Status, Body);
  EXPECT_EQ(Status, "OK");
  EXPECT_EQ(Body, "SAMSUNG");
}

TEST_P(ExchangeTest, ErrorLineEndsTheExchangeAtOnce) {
  std::string Status, Body;
  ExecCommand("AT+NOSUCH", Status, Body);
  EXPECT_EQ(Status, "ERROR");
  EXPECT_EQ(Body, "");
  EXPECT_TRUE(FMState.Connected);
  ExecCommand("AT+CGMM", Status, Body);  // the next exchange is not disturbed
  EXPECT_EQ(Body, "SGH-X100");
}

TEST_P(ExchangeTest, HangUpGivesDisconnectAndAllowsReconnect) {
  Sim->addFault({phonesim::FaultKind::HangUp, "AT+CGMM"});
  std::string Status, Body;
  ExecCommand("AT+CGMM", Status, Body);
  EXPECT_EQ(Status, "DISCONNECT");
  EXPECT_FALSE(FMState.Connected);
  ReleaseSession();
  ASSERT_EQ(OpenPhoneSession(), 0);
  ExecCommand("AT+CGMM", Status, Body);
  EXPECT_EQ(Status, "OK");
}

INSTANTIATE_TEST_SUITE_P(Modes, ExchangeTest, ::testing::Bool(), ModeName);

// A reply that comes after its command has timed out, once the next command
// is due: it is dropped, and the next command gets its own reply.
using LateReplyTest = ScriptedPhoneTest;
TEST_P(LateReplyTest, IsNeverTakenForTheNextCommandsReply) {
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  ScriptedPhone Phone(Link(), [Released](const std::string& Line) -> std::vector<std::string> {
    if (Line == "AT+CGMI") {
      Released.wait();
      return {"AT+CGMI\r\n\r\nSAMSUNG\r\n", "\r\nOK\r\n"};
    }
    if (Line == "AT+CGSN") return {"AT+CGSN\r\n\r\n354000000000001\r\n\r\nOK\r\n"};
    return {};
  });
  ASSERT_EQ(OpenPhoneSession(), 0);  // ATZ, AT+CGMM: two replies
  FMState.ReplyTimeout = 1;          // the overlapped limit; the blocking one is fixed
  std::string Status, Body;
  ExecCommand("AT+CGMI", Status, Body);
  EXPECT_EQ(Status, "TIMEOUT");
  Release.set_value();
  ASSERT_TRUE(Phone.WaitForReplies(3));  // the late reply is on the line
  ExecCommand("AT+CGSN", Status, Body);
  EXPECT_EQ(Status, "OK");
  EXPECT_EQ(Body, "354000000000001");
  ExecCommand("AT+CGMM", Status, Body);  // and every reply after it is its own
  EXPECT_EQ(Status, "OK");
  EXPECT_EQ(Body, "SGH-X100");
}
INSTANTIATE_TEST_SUITE_P(Modes, LateReplyTest, ::testing::Bool(), ModeName);

TEST_F(PhoneTest, ListingTicksWrapAfterHundred) {
  SetUpPhone(true);
  WriteBytes(Root() / "a/java/a.jad", "x");
  ASSERT_EQ(OpenPhoneSession(), 0);
  Reports.clear();
  FMState.Progress = 99;
  std::string Status, Body;
  ExecCommand("AT+FSDL=\"/a/java\"", Status, Body);
  std::vector<int> Percents;
  for (const ProgressReport& R : Reports) {
    EXPECT_EQ(R.Title, kListingTitle);
    Percents.push_back(R.Percent);
  }
  EXPECT_EQ(Percents, (std::vector<int>{100, 0, 1}));  // echo, entry, "OK"
}

TEST(OverlappedCollector, DropsUnawaitedDataAndKeepsACompletedReply) {
  ResetFileMan(false);
  const std::string Late = "\r\nOK\r\n";
  OnPortData(reinterpret_cast<const uint8_t*>(Late.data()), static_cast<uint16_t>(Late.size()));
  EXPECT_EQ(FMState.Reply, "");

  FMState.Connected = true;
  FMState.ReplyState = kReplyCommand;
  FMState.LastActivity = platform::MonotonicMs() - 60000;  // the limit is long past
  OnPortData(reinterpret_cast<const uint8_t*>(Late.data()), static_cast<uint16_t>(Late.size()));
  EXPECT_EQ(WaitOverlappedReply(), TWaitEnd::Done);
  EXPECT_EQ(FMState.Reply, Late);
  FMState.Connected = false;
}

}  // namespace
}  // namespace fileman_test
