// SPDX-License-Identifier: GPL-2.0-or-later
// The real zorvik.so called from the threads a file manager uses, in both port
// modes: a worker copies while the thread that connected waits, a second
// thread lists while the first transfers, and a progress callback calls back.
// The plug-in speaks English here: every thread looks its texts up in the
// translation that the first call loaded.
#include <future>
#include <thread>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

// Every byte value, with line ends and record marks among them.
std::string Payload(size_t size) {
  std::string data;
  uint32_t x = 777;
  while (data.size() < size) {
    x = x * 1103515245u + 12345u;
    data += static_cast<char>(x >> 16);
    if (data.size() % 301 == 0) data += "\r\n#OK#\r\nOK\r\n";
  }
  data.resize(size);
  return data;
}

// NewFMMode: the blocking port (true) or the overlapped one (false).
class HostThreads : public FileOpsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    WriteFile(pluginDir / "Zorvik.ini", "[FileManager]\r\nLanguage=en\r\n");
    FileOpsTest::SetUp();
  }
  std::string Command(const char* command) {
    std::vector<char> reply(1024);
    host->FsSendCommand(command, reply.data());
    return reply.data();
  }
  std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(HostThreads, WorkerCopiesWhileTheConnectingThreadWaits) {
  const std::string down = Payload(20000), up = Payload(9000);
  WriteFile(phone / "a/java/down.jar", down);
  WriteFile(pc / "up.bin", up);
  ASSERT_TRUE(Connect(GetParam()));
  Enumerate("/java");

  struct Seen {
    int32_t get = -1, put = -1;
    std::string model;
    std::vector<std::string> names;
  } seen;
  std::thread worker([&] {
    HostString local((pc / "down.jar").string());
    seen.get = Get("/java/down.jar", local);
    HostString remote("/Other/up.bin");
    seen.put = Put(pc / "up.bin", remote);
    seen.model = Command("AT+CGMM");
    seen.names = Names("/Other");
  });
  worker.join();
  EXPECT_EQ(seen.get, FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "down.jar"), down);
  EXPECT_EQ(seen.put, FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/up.bin"), up);
  EXPECT_EQ(seen.model, "SGH-X100\r\nOK\r\n");
  EXPECT_EQ(seen.names, std::vector<std::string>{"up.bin"});
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DETAILS, "Downloading file /java/down.jar"));

  // The connecting thread goes on with the same session.
  EXPECT_FALSE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
  EXPECT_EQ(Command("AT+CGMI"), "SAMSUNG\r\nOK\r\n");
  EXPECT_EQ(Sorted(Names("/java")), (std::vector<std::string>{" [Компилировать Java]", "down.jar"}));
  HostString again((pc / "again.bin").string());
  EXPECT_EQ(Get("/Other/up.bin", again), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "again.bin"), up);
  EXPECT_EQ(sim->hangUps(), 0);
  EXPECT_FALSE(Sent("ATZ"));  // never reconnected
}

// The second call waits for the first to return; each gets its own reply, and
// the phone sees the listing only after the download's last record.
TEST_P(HostThreads, ListingFromASecondThreadWaitsForTheTransfer) {
  const std::string down = Payload(60000);
  WriteFile(phone / "a/java/down.jar", down);
  WriteFile(phone / "a/Other/one.txt", "1");
  WriteFile(phone / "a/Other/two.txt", "22");
  ASSERT_TRUE(Connect(GetParam()));
  Enumerate("/java");

  std::promise<void> transferring;
  std::shared_future<void> started = transferring.get_future().share();
  std::atomic<bool> told{false};
  HostEvents::Get().onProgress = [&] {
    if (!told.exchange(true)) transferring.set_value();
    return 0;
  };
  int32_t got = -1;
  std::thread first([&] {
    HostString local((pc / "down.jar").string());
    got = Get("/java/down.jar", local);
  });
  std::vector<std::string> listed;
  std::string serial;
  std::thread second([&] {
    started.wait();
    listed = Names("/Other");
    serial = Command("AT+CGSN");
  });
  first.join();
  second.join();
  HostEvents::Get().onProgress = nullptr;

  EXPECT_EQ(got, FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "down.jar"), down);
  EXPECT_EQ(Sorted(listed), (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(serial, "354000000000001\r\nOK\r\n");
  // Every record of the download was asked for before the listing went out.
  const std::vector<std::string> log = sim->commandLog();
  const auto starts = [&](const char* prefix) {
    return std::find_if(log.begin(), log.end(),
                        [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  const auto read = starts("AT+FSFR"), list = starts("AT+FSDL");
  ASSERT_NE(read, log.end());
  ASSERT_NE(list, log.end());
  ASSERT_LT(read, list);
  EXPECT_EQ(static_cast<size_t>(std::count(read, list, std::string("##>"))), 1 + (down.size() + 511) / 512);
  EXPECT_EQ(log.back(), "AT+CGSN");
}

// A callback that calls the plug-in again on the thread inside it is refused
// at once, sends nothing and does not hold the transfer up.
TEST_P(HostThreads, CallbackThatCallsBackIsRefused) {
  const std::string down = Payload(5000);
  WriteFile(phone / "a/java/down.jar", down);
  ASSERT_TRUE(Connect(GetParam()));
  Enumerate("/java");

  struct Seen {
    int calls = 0;
    std::string reply;
    FsHandle find = nullptr;
    int32_t nestedGet = 0;
  } seen;
  HostEvents::Get().onProgress = [&] {
    if (seen.calls++ == 1) {
      std::vector<char> reply(1024);
      host->FsSendCommand("AT+CGSN", reply.data());
      seen.reply = reply.data();
      FsFindData fd;
      seen.find = host->FsFindFirst("/Other", &fd);
      HostString nested((pc / "nested.jar").string());
      seen.nestedGet = Get("/java/down.jar", nested);
    }
    return 0;
  };
  HostString local((pc / "down.jar").string());
  const int32_t got = Get("/java/down.jar", local);
  HostEvents::Get().onProgress = nullptr;

  EXPECT_EQ(got, FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "down.jar"), down);
  EXPECT_GT(seen.calls, 2);
  EXPECT_EQ(seen.reply, "\r\nERROR\r\n");
  EXPECT_EQ(seen.find, FS_INVALID_HANDLE);
  EXPECT_NE(seen.nestedGet, FS_FILE_OK);
  EXPECT_FALSE(fs::exists(pc / "nested.jar"));
  EXPECT_FALSE(Sent("AT+CGSN"));
  EXPECT_FALSE(Sent("AT+FSDL"));
  const std::vector<std::string> log = Commands();
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](const std::string& c) { return c.rfind("AT+FSFR", 0) == 0; }),
      1);
  EXPECT_EQ(Command("AT+CGMM"), "SGH-X100\r\nOK\r\n");
}

// An abort answered at half-way stops a 1 MB download at that record and an
// upload at that block: what crossed the line shows it. No file is left on
// either side, and the next calls on the same connection work.
TEST_P(HostThreads, AbortHalfWayStopsTheTransferAndTheNextCallWorks) {
  constexpr long long kSize = 1 << 20;
  const std::string data = Payload(kSize);
  phonesim::Options options;
  options.dataTimeoutMs = 300;  // how soon the phone drops an upload whose data stopped
  StartPhone(options);
  WriteFile(phone / "a/Other/down.bin", data);
  WriteFile(pc / "up.bin", data);
  ASSERT_TRUE(Connect(GetParam()));
  Enumerate("/Other");
  HostEvents::Get().onProgress = [] {
    HostEvents& e = HostEvents::Get();
    std::lock_guard<std::mutex> lock(e.mutex);
    return e.progress.back().second >= 50 ? 1 : 0;
  };

  const long long sentBefore = sim->bytesSent();
  HostString local((pc / "down.bin").string());
  EXPECT_EQ(Get("/Other/down.bin", local), FS_FILE_USERABORT);
  const long long sent = sim->bytesSent() - sentBefore;
  EXPECT_GT(sent, kSize * 4 / 10);
  EXPECT_LT(sent, kSize * 6 / 10);
  std::vector<std::string> onPc;
  for (const auto& e : fs::directory_iterator(pc)) onPc.push_back(e.path().filename().string());
  EXPECT_EQ(onPc, std::vector<std::string>{"up.bin"});  // no partial download, no work file
  EXPECT_EQ(Command("AT+CGMM"), "SGH-X100\r\nOK\r\n");

  const long long receivedBefore = sim->bytesReceived();
  HostString remote("/Other/up.bin");
  EXPECT_EQ(Put(pc / "up.bin", remote), FS_FILE_USERABORT);
  const long long received = sim->bytesReceived() - receivedBefore;
  EXPECT_GT(received, kSize * 4 / 10);
  EXPECT_LT(received, kSize * 6 / 10);
  EXPECT_EQ(Command("AT+CGSN"), "354000000000001\r\nOK\r\n");
  std::vector<std::string> onPhone;
  for (const auto& e : fs::directory_iterator(phone / "a/Other"))
    onPhone.push_back(e.path().filename().string());
  EXPECT_EQ(onPhone, std::vector<std::string>{"down.bin"});  // no partial upload
  EXPECT_EQ(Names("/Other"), std::vector<std::string>{"down.bin"});

  HostEvents::Get().onProgress = nullptr;
  EXPECT_EQ(Put(pc / "up.bin", remote), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/up.bin"), data);
  EXPECT_EQ(Get("/Other/down.bin", local), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "down.bin"), data);
  EXPECT_EQ(sim->hangUps(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPortModes, HostThreads, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blocking" : "Overlapped"; });

}  // namespace
}  // namespace zorvik_test
