// SPDX-License-Identifier: GPL-2.0-or-later
#include "Comm32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/test/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Pumps the calling thread's messages until done() or a generous safety limit.
template <typename Done>
bool PumpUntil(Done done) {
  int64_t giveUp = platform::MonotonicMs() + 30000;
  while (!done()) {
    if (platform::MonotonicMs() > giveUp) return false;
    // Short waits let done() and the time limit be looked at again even when no message comes. The
    // result is ignored, since the loop condition decides.
    platform::WaitForMessages(100);
    platform::ProcessPendingMessages();
  }
  return true;
}

// Ties a pseudo-terminal to a port named COM3 and records what its callbacks deliver. The
// callbacks change the counters and strings without a lock, which works because they run on the
// thread that pumps, and a test reads the results on that thread or after joining it.
class OverlappedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "ports");
    // The link and the plug-in folder have to be in place before StartComm, which finds the device
    // for COM3 through them.
    fs::create_symlink(pty_.slavePath(), tmp_ / "ports/com3");
    platform::SetPluginDir(tmp_.str());
    port_ = NewCommPort();
    port_->PortName = "COM3";
    port_->Baud = 115200;
    port_->OnReceive = [this](const uint8_t* data, uint16_t len) {
      received_.append(reinterpret_cast<const char*>(data), len);
      chunks_++;
      // Reads one byte past len on purpose: the buffer given to the callback has to be at least
      // len + 1 bytes long.
      EXPECT_EQ(data[len], 0);  // the copy ends in a zero byte
      EXPECT_EQ(std::this_thread::get_id(), owner_);
      receivedOn_.push_back(std::this_thread::get_id());
    };
    port_->OnError = [this](TCommPort* sender) {
      EXPECT_EQ(sender, port_.get());
      EXPECT_EQ(std::this_thread::get_id(), owner_);
      errors_++;
    };
  }
  void TearDown() override {
    // The port goes first, while everything its callbacks use still exists. Left to the member
    // order, received_ and receivedOn_ would be destroyed before port_, as they are declared after
    // it.
    port_.reset();
    platform::SetPluginDir("");
  }
  bool Start() {
    // The result is kept so that the keeper is released after the attempt to open, whether or not
    // that succeeded.
    bool ok = port_->StartComm();
    pty_.ReleaseKeeper();
    return ok;
  }

  testfiles::TempDir tmp_;
  testfiles::Pty pty_;
  std::unique_ptr<TCommPort> port_;
  // The thread on which the callbacks are expected. It starts as the one that builds the fixture;
  // the FlushInput test changes it when another thread takes over.
  std::thread::id owner_ = std::this_thread::get_id();
  std::string received_;
  std::vector<std::thread::id> receivedOn_;
  int chunks_ = 0;
  int errors_ = 0;
};

}  // namespace

TEST(LineErrorText, NamesEachErrorAndTheMask) {
  struct Case {
    uint32_t word;
    const char* text;
  } cases[] = {
      {0, "Comm Event: NULL Error, EvtMask = 0"},
      {CE_FRAME | CE_OVERRUN, "Comm Event: CE_FRAME and CE_OVERRUN, EvtMask = 10"},
      {CE_BREAK, "Comm Event: EV_ERR Unknown EvtMask, EvtMask = 16"},
      {CE_RXPARITY, "Comm Event: CE_RXPARITY, EvtMask = 4"},
      {CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_BREAK,
       "Comm Event: CE_FRAME and CE_OVERRUN and CE_RXPARITY and EV_ERR Unknown EvtMask, EvtMask = 30"},
  };
  // EvtMask is the whole error word in decimal: CE_FRAME (8) and CE_OVERRUN (2) give 10, and with
  // CE_RXPARITY (4) and CE_BREAK (16) it is 30. The names come in a fixed order, joined by "and".
  for (const Case& c : cases) EXPECT_EQ(FormatLineError(c.word), c.text);
}

TEST_F(OverlappedPort, NewPortIsClosedAndRefusesWrites) {
  auto fresh = NewCommPort();
  EXPECT_EQ(fresh->PortName, "COM2");
  EXPECT_FALSE(fresh->IsOpen());
  EXPECT_FALSE(fresh->WriteData("x", 1));
  EXPECT_FALSE(fresh->InjectLineError(0));
  fresh->StopComm();  // closed: nothing happens
  EXPECT_FALSE(fresh->IsOpen());
}

TEST_F(OverlappedPort, ChunksReachTheOwnerOnlyThroughItsPump) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pty_.Send("\r\nOK\r\n"));
  // Returns once something is queued but runs no callback, so the next check can tell posting from
  // dispatching.
  ASSERT_TRUE(platform::WaitForMessages(30000));
  EXPECT_EQ(received_, "");  // posted, but not dispatched before the owner pumps
  ASSERT_TRUE(PumpUntil([&] { return received_.size() >= 6; }));
  EXPECT_EQ(received_, "\r\nOK\r\n");
  EXPECT_EQ(chunks_, 1);  // written in one piece, handed over in one piece

  std::string big(50000, '\0');
  // The fixed seed repeats the same bytes in every run. Zeros, CR and LF may be among them, so the
  // data has to pass through unchanged.
  std::mt19937 rng(3);
  for (char& c : big) c = static_cast<char>(rng());
  received_.clear();
  chunks_ = 0;
  ASSERT_TRUE(pty_.Send(big));
  ASSERT_TRUE(PumpUntil([&] { return received_.size() >= big.size(); }));
  EXPECT_EQ(received_, big);
  // 50000 / 8192 is 6 in whole numbers. Chunks of at most 8192 bytes need at least 7, while the
  // upper count depends on how the reads fall.
  EXPECT_GE(chunks_, static_cast<int>(big.size() / 8192));  // no chunk beyond the 8192-byte buffer
  EXPECT_EQ(errors_, 0);
}

TEST_F(OverlappedPort, WritesArriveInOrder) {
  ASSERT_TRUE(Start());
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    std::string part = "AT+FSDL=" + std::to_string(i) + "\r\n";
    ASSERT_TRUE(port_->WriteData(part.data(), static_cast<uint16_t>(part.size())));
    expected += part;
  }
  // 65535 is the largest length that the uint16_t parameter can carry.
  std::string block(65535, 'z');
  ASSERT_TRUE(port_->WriteData(block.data(), static_cast<uint16_t>(block.size())));
  expected += block;
  // The far end is read only after all 51 writes have returned, so WriteData must not depend on
  // this call to finish. Comparing one long string checks order and completeness together.
  EXPECT_EQ(pty_.Receive(expected.size()), expected);
}

TEST_F(OverlappedPort, LineErrorsArriveAsTextInTheStream) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pty_.Send("before"));
  ASSERT_TRUE(PumpUntil([&] { return received_ == "before"; }));
  ASSERT_TRUE(port_->InjectLineError(CE_FRAME | CE_OVERRUN));
  // "before" has 6 characters, so a longer string means that the error text has come. It is
  // appended through OnReceive like ordinary data, not reported through OnError.
  ASSERT_TRUE(PumpUntil([&] { return received_.size() > 6; }));
  EXPECT_EQ(received_, "beforeComm Event: CE_FRAME and CE_OVERRUN, EvtMask = 10");
}

TEST_F(OverlappedPort, StartStopRestartLeaveNoThreads) {
  // Done before the base count is taken, so that anything the process keeps after its first extra
  // thread is counted on both sides of the comparison.
  testfiles::StartAndReapOneThread();
  int base = testfiles::ThreadCount();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(port_->IsOpen());
  // A running port has two threads of its own. The refused second StartComm below must not add to
  // them.
  EXPECT_EQ(testfiles::ThreadCount(), base + 2);
  EXPECT_FALSE(port_->StartComm());  // already open: unchanged
  EXPECT_TRUE(port_->IsOpen());
  EXPECT_EQ(testfiles::ThreadCount(), base + 2);
  port_->StopComm();
  EXPECT_FALSE(port_->IsOpen());
  EXPECT_EQ(testfiles::ThreadCountOnceSettled(base), base);
  EXPECT_FALSE(port_->WriteData("x", 1));

  // Again, on another line, with the name changed in between.
  testfiles::Pty second;
  // PortName also takes a device path, and it is read at StartComm: the same object opens another
  // line after a stop.
  port_->PortName = second.slavePath();
  ASSERT_TRUE(port_->StartComm());
  second.ReleaseKeeper();
  ASSERT_TRUE(port_->WriteData("ATZ\r\n", 5));
  EXPECT_EQ(second.Receive(5), "ATZ\r\n");
  ASSERT_TRUE(second.Send("OK"));
  ASSERT_TRUE(PumpUntil([&] { return received_ == "OK"; }));
  port_.reset();  // destroyed while running
  EXPECT_EQ(testfiles::ThreadCountOnceSettled(base), base);
}

TEST_F(OverlappedPort, DataQueuedForADestroyedPortIsDropped) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pty_.Send("late"));
  // Makes sure that the chunk is already in the queue when the port is destroyed. Without this
  // wait the test could pass with nothing queued.
  ASSERT_TRUE(platform::WaitForMessages(30000));
  port_.reset();
  platform::ProcessPendingMessages();
  EXPECT_EQ(received_, "");
  EXPECT_FALSE(platform::HasPendingMessages());
}

// A second thread takes the reception over: what had arrived for the first
// (posted to its queue, not yet dispatched) is dropped, and what arrives next
// reaches the second thread, which writes and receives while the first waits.
TEST_F(OverlappedPort, FlushInputDropsWhatArrivedAndReceivesOnTheCallingThread) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pty_.Send("stale"));
  ASSERT_TRUE(platform::WaitForMessages(30000));  // posted to this thread's queue
  std::string echoed;
  std::thread worker([&] {
    // Set before FlushInput, because from then on the callbacks compare their thread with owner_.
    // The first thread does nothing but join meanwhile, so the two never use the fixture's members
    // at once.
    owner_ = std::this_thread::get_id();
    port_->FlushInput();
    ASSERT_TRUE(port_->WriteData("AT\r\n", 4));
    echoed = pty_.Receive(4);
    ASSERT_TRUE(pty_.Send("fresh"));
    EXPECT_TRUE(PumpUntil([&] { return received_.size() >= 5; }));
  });
  // Taken before join(), after which get_id() no longer names the thread.
  const std::thread::id workerId = worker.get_id();
  worker.join();
  owner_ = std::this_thread::get_id();
  platform::ProcessPendingMessages();  // the stale chunk is gone from this queue
  EXPECT_EQ(echoed, "AT\r\n");
  EXPECT_EQ(received_, "fresh");
  ASSERT_FALSE(receivedOn_.empty());
  // Checks where each chunk ran, apart from what it held: a stale chunk dispatched by the first
  // thread would leave that thread's id here.
  for (const std::thread::id& id : receivedOn_) EXPECT_EQ(id, workerId);
  EXPECT_FALSE(port_->WorkerEnded());
}

TEST_F(OverlappedPort, HangUpReportsAnErrorOnTheOwnerThread) {
  ASSERT_TRUE(Start());
  pty_.CloseMaster();
  ASSERT_TRUE(PumpUntil([&] { return errors_ > 0; }));
  EXPECT_EQ(errors_, 1);
  EXPECT_TRUE(port_->WorkerEnded());
  EXPECT_TRUE(port_->IsOpen());  // open until stopped
  port_->StopComm();
  EXPECT_FALSE(port_->IsOpen());
}

TEST_F(OverlappedPort, NamesThatAreNoSerialDeviceFail) {
  std::ofstream(tmp_ / "plain") << "x";
  // Each name fails for its own reason: a regular file, a COM number without a link in ports, a
  // device that is no terminal, and a folder.
  for (const std::string& name :
       {(tmp_ / "plain").string(), std::string("COM9"), std::string("/dev/null"), tmp_.str()}) {
    port_->PortName = name;
    EXPECT_FALSE(port_->StartComm()) << name;
    EXPECT_FALSE(port_->IsOpen()) << name;
  }
  // A trailing colon is accepted, and the failed attempts above must leave the port fit to start.
  port_->PortName = "COM3:";
  EXPECT_TRUE(port_->StartComm());
}
