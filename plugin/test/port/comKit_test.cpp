// SPDX-License-Identifier: GPL-2.0-or-later
#include "comKit.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/test/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// COM3 points at a fresh pseudo-terminal through <PluginDir>ports/com3.
class BlockingPort : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "ports");
    fs::create_symlink(pty_.slavePath(), tmp_ / "ports/com3");
    platform::SetPluginDir(tmp_.str());
    handle_ = OpenPort("COM3:", 115200, 0);
    // A failure here skips the test body but not TearDown, which then passes -1 to ClosePort.
    ASSERT_GE(handle_, 0);
    pty_.ReleaseKeeper();
  }
  void TearDown() override {
    ClosePort(handle_);
    platform::SetPluginDir("");
  }
  testfiles::TempDir tmp_;
  testfiles::Pty pty_;
  int handle_ = -1;
};

}  // namespace

TEST_F(BlockingPort, OpensBothNameFormsAndClosesToMinusOne) {
  // The handle is the line that COM3 names: what it writes reaches the far end.
  ASSERT_TRUE(WriteLine(handle_, "AT"));
  EXPECT_EQ(pty_.Receive(4), "AT\r\n");
  int missing = OpenPort("COM7:", 115200, 0);
  EXPECT_EQ(missing, -1);
  // ClosePort changes the caller's variable to -1, and a handle that is already -1 stays so.
  ClosePort(missing);
  EXPECT_EQ(missing, -1);
  ClosePort(handle_);
  EXPECT_EQ(handle_, -1);
  // Stored in handle_ again so that TearDown closes it.
  handle_ = OpenPort("com3", 115200, 0);
  EXPECT_GE(handle_, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(handle_, &t), 0);
  // Without ICANON, bytes can be read before a line end arrives; without ECHO, the terminal does
  // not send the phone's own text back to it.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
}

TEST_F(BlockingPort, LinesEndOnlyAtCrLfAndEmptyOnesAreKeptOnRequest) {
  struct Case {
    std::string input;
    bool keepEmpty;
    std::vector<std::string> lines;  // expected lines, in order
  } cases[] = {
      {"\r\n\r\nOK\r\n", false, {"OK"}},
      {"A\rB\nC\r\n", false, {"A\rB\nC"}},
      {"\r\n\r\nOK\r\n", true, {"", "", "OK"}},
      {"L1\r\nL2\r\nL3\r\n", false, {"L1", "L2", "L3"}},
      {"+FSFR: 4,0,\r\n\r\n#OK#\r\n", true, {"+FSFR: 4,0,", "", "#OK#"}},
      {"\r\r\n\n\r\n", false, {"\r", "\n"}},
  };
  // A lone CR or LF is part of the text. In the last case the first CR is kept and the CR LF after
  // it ends the line "\r"; then a lone LF is kept and the next CR LF ends "\n". Empty lines are
  // skipped unless keepEmpty is set.
  for (const Case& c : cases) {
    ASSERT_TRUE(pty_.Send(c.input));
    for (const std::string& expected : c.lines) {
      std::string line;
      ASSERT_TRUE(ReadLine(handle_, line, 5000, c.keepEmpty)) << c.input;
      EXPECT_EQ(line, expected) << c.input;
    }
    std::string rest;
    // The cases share one port, so a line left over from this one would spoil the next. The 20 ms
    // wait shows that nothing remains.
    EXPECT_FALSE(ReadLine(handle_, rest, 20, c.keepEmpty)) << c.input;
    EXPECT_EQ(rest, "") << c.input;
  }
}

TEST_F(BlockingPort, SilenceAfterAPartialLineGivesFalseWithThePart) {
  ASSERT_TRUE(pty_.Send("AB"));
  std::string line;
  EXPECT_FALSE(ReadLine(handle_, line, 50));
  EXPECT_EQ(line, "AB");
  // ReadLine gives false both for silence and for a lost line; PortHungUp tells them apart.
  EXPECT_FALSE(PortHungUp(handle_));
  ASSERT_TRUE(pty_.Send("CD\r\n"));
  EXPECT_TRUE(ReadLine(handle_, line, 5000));
  EXPECT_EQ(line, "CD");  // the partial text was handed out with the time-out
}

TEST_F(BlockingPort, ALineArrivingInPiecesIsJoined) {
  ASSERT_TRUE(pty_.Send("O"));
  // "O" is sent before the reader starts and the rest while it may be waiting. CR and LF come in
  // separate pieces and must still end the line, and "NEXT", which follows the LF in the same
  // piece, must be kept for the next call.
  auto reader = std::async(std::launch::async, [this] {
    std::string line;
    bool ok = ReadLine(handle_, line, 20000);
    return std::make_pair(ok, line);
  });
  ASSERT_TRUE(pty_.Send("K"));
  ASSERT_TRUE(pty_.Send("\r"));
  ASSERT_TRUE(pty_.Send("\nNEXT"));
  auto [ok, line] = reader.get();
  EXPECT_TRUE(ok);
  EXPECT_EQ(line, "OK");
  ASSERT_TRUE(pty_.Send("\r\n"));
  EXPECT_TRUE(ReadLine(handle_, line, 5000));
  EXPECT_EQ(line, "NEXT");
}

TEST_F(BlockingPort, HangUpEndsTheWaitEarly) {
  ASSERT_TRUE(pty_.Send("par"));
  std::string line;
  // Takes "par" out through a time-out, so the reader below starts with no text pending.
  EXPECT_FALSE(ReadLine(handle_, line, 20));
  constexpr int limit = 60000;
  auto reader = std::async(std::launch::async, [this] {
    std::string l;
    int64_t start = platform::MonotonicMs();
    bool ok = ReadLine(handle_, l, limit);
    return std::make_pair(ok, platform::MonotonicMs() - start);
  });
  pty_.CloseMaster();
  auto [ok, took] = reader.get();
  EXPECT_FALSE(ok);
  // Half the limit, 30 seconds, leaves room for a slow machine and still shows that the hang-up
  // ended the wait.
  EXPECT_LT(took, limit / 2);
  EXPECT_TRUE(PortHungUp(handle_));
  EXPECT_FALSE(ReadLine(handle_, line, limit));  // at once again
  EXPECT_FALSE(WriteLine(handle_, "AT"));
}

TEST_F(BlockingPort, WritesEveryByte) {
  ASSERT_TRUE(WriteLine(handle_, "AT+CGMM"));
  EXPECT_EQ(pty_.Receive(9), "AT+CGMM\r\n");
  ASSERT_TRUE(WriteText(handle_, std::string("##>")));
  EXPECT_EQ(pty_.Receive(3), "##>");
  // Far more than the line's buffer holds: written in parts as the far end reads.
  std::string big(300000, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());
  // The far end has to read at the same time: the line's buffer fills up long before 300000 bytes,
  // and WriteText would then wait for a reader that never starts.
  auto far = std::async(std::launch::async, [this, n = big.size()] { return pty_.Receive(n); });
  EXPECT_TRUE(WriteText(handle_, big));
  EXPECT_EQ(far.get(), big);
  // Nothing follows the data, so WriteText, unlike WriteLine, adds no CR LF.
  EXPECT_TRUE(pty_.Quiet());
}

TEST(BlockingPortClosed, NoPortReadsNothingAndWritesNothing) {
  // Starts with text to show that ReadLine empties the string even when there is no port.
  std::string line = "stale";
  EXPECT_FALSE(ReadLine(-1, line, 10));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(WriteLine(-1, "AT"));
  EXPECT_FALSE(PortHungUp(-1));
}
