// SPDX-License-Identifier: GPL-2.0-or-later
// Folder enumeration through the real zorvik.so against the simulated phone.
#include <cstring>
#include <thread>

#include "ExportsFixture.h"

namespace zorvik_test {
namespace {

constexpr uint32_t kDir = FS_ATTR_DIRECTORY;
const char kCompile[] = " [Компилировать Java]";

// Looks at the raw bytes of the record, so leftovers behind the end of the name or in the numeric
// fields count as well.
bool AllZero(const FsFindData& fd) {
  const auto* p = reinterpret_cast<const unsigned char*>(&fd);
  return std::all_of(p, p + sizeof fd, [](unsigned char c) { return c == 0; });
}

TEST(FindDataLayout, IsTheWindowsRecord) {
  // The attributes take 4 bytes and three times 8 each, so the high size word is at 28 and the low
  // one at 32. Two reserved words follow, and the name starts at 44. Names of 260 and 14 bytes end
  // at 318, which 4-byte alignment rounds up to 320.
  EXPECT_EQ(sizeof(FsFindData), 320u);
  EXPECT_EQ(offsetof(FsFindData, nFileSizeLow), 32u);
  EXPECT_EQ(offsetof(FsFindData, cFileName), 44u);
}

TEST_F(ExportsTest, RootShowsDeclaredFoldersQuotedNamesAndNoCompileEntry) {
  ASSERT_TRUE(ConnectCom3());
  const std::vector<Entry> want = {
      {"..", kDir, 0},  // no "Memo": a folder of the PIMS&FM mode only, neither folder nor file here
      {"games", kDir, 0},      {"java", kDir, 0}, {"one, two.txt", 0, 2},  // quoted name with a comma
      {"readme.txt", 0, 1234},
  };
  EXPECT_EQ(List("\\"), want);
}

TEST_F(ExportsTest, JavaFolderInEveryPathFormIsListedOnceAndEndsWithCompileEntry) {
  ASSERT_TRUE(ConnectCom3());
  const std::vector<Entry> want = {
      {"..", kDir, 0},
      {"Game_suite.jad", 0, 77},
      {"games", 0, 0},  // "/java/games" is not declared
      {kCompile, 0, 0},
  };
  for (const char* path : {"\\java", "/java", "/java/"}) EXPECT_EQ(List(path), want) << path;
  // Three listings but one command: the first spelling fetches the folder and the other two are
  // answered without asking the phone again.
  EXPECT_EQ(CountCommands("AT+FSDL"), 1u);
  const auto log = sim->commandLog();
  EXPECT_EQ(log.back(), "AT+FSDL=\"/a/java\"");
}

TEST_F(ExportsTest, FindNextAfterTheEndKeepsFailingWithAZeroedRecord) {
  ASSERT_TRUE(ConnectCom3());
  FsFindData fd;
  FsHandle h = host->FsFindFirst("/games", &fd);
  ASSERT_NE(h, FS_INVALID_HANDLE);
  EXPECT_STREQ(fd.cFileName, "..");
  // The high word counts steps of about 429 s since 1601, so it is nonzero for a real present-day
  // time.
  EXPECT_NE(fd.ftCreationTime.dwHighDateTime, 0u);
  EXPECT_EQ(std::memcmp(&fd.ftCreationTime, &fd.ftLastWriteTime, sizeof(FsFileTime)), 0);
  EXPECT_EQ(fd.ftLastAccessTime.dwHighDateTime | fd.ftLastAccessTime.dwLowDateTime, 0u);
  for (int i = 0; i < 2; ++i) {
    // The fill makes sure that the zeros come from the call and not from an earlier one; the
    // second round shows that the end is lasting.
    std::memset(&fd, 0xAB, sizeof fd);
    EXPECT_EQ(host->FsFindNext(h, &fd), FS_FALSE);
    EXPECT_TRUE(AllZero(fd));
  }
  EXPECT_EQ(host->FsFindClose(h), 0);
}

TEST_F(ExportsTest, PimsModeTakesFoldersFromTheirOwnCommand) {
  ASSERT_TRUE(ConnectCom3("PIMS=1"));
  EXPECT_EQ(CountCommands("AT+FSIF"), 1u);
  // In this mode the root shows "a" as a folder of its own. What the other mode lists at the root
  // is found under "/a/" here, with Memo now a folder.
  const std::vector<Entry> root = {{"..", kDir, 0}, {"a", kDir, 0}, {"top.txt", 0, 5}};
  EXPECT_EQ(List("/"), root);
  const std::vector<Entry> a = {{"..", kDir, 0},   {"Memo", kDir, 0},      {"games", kDir, 0},
                                {"java", kDir, 0}, {"one, two.txt", 0, 2}, {"readme.txt", 0, 1234}};
  EXPECT_EQ(List("/a/"), a);
  EXPECT_EQ(CountCommands("AT+FSDI=\"/a\""), 1u);
}

TEST_F(ExportsTest, UnreachablePhoneGivesInvalidHandleAndDisconnectLog) {
  host->FsSetup(0, 0, 200, 115200, "");  // no COM200 anywhere
  FsFindData fd;
  EXPECT_EQ(host->FsFindFirst("\\", &fd), FS_INVALID_HANDLE);
  // The record is filled with ".." even though the handle is invalid.
  EXPECT_STREQ(fd.cFileName, "..");
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
  EXPECT_TRUE(sim->commandLog().empty());
  // The value 1 was not returned by a search, so FsFindNext has to refuse it.
  EXPECT_EQ(host->FsFindNext(reinterpret_cast<FsHandle>(1), &fd), FS_FALSE);
}

TEST_F(ExportsTest, FileManagerFirstUseConnectsFromTheSettingsFileAndCompletesIt) {
  WriteFile(pluginDir / "Zorvik.ini", "[FileManager]\r\nCOMPort=3\r\n");
  EXPECT_EQ(List("/").size(), 5u);
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_CONNECT, "CONNECT \\"));
  const std::string ini = ReadFile(pluginDir / "Zorvik.ini");
  EXPECT_NE(ini.find("BaudRate=115200"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AddHiddenMidlets=1"), std::string::npos) << ini;
}

TEST_F(ExportsTest, EnumerationAfterAReconnectNeverReadsTheFreedListing) {
  ASSERT_TRUE(ConnectCom3());
  FsFindData fd;
  FsHandle h = host->FsFindFirst("/java", &fd);
  ASSERT_NE(h, FS_INVALID_HANDLE);
  host->FsSetup(0, 0, 3, 115200, "");  // connected: closes the session and connects again
  // One ATZ per connection, so 2 proves that the session was really replaced while h was still
  // held.
  EXPECT_EQ(CountCommands("ATZ"), 2u);
  EXPECT_EQ(host->FsFindNext(h, &fd), FS_FALSE);
  EXPECT_TRUE(AllZero(fd));
}

// Two host threads at once: their commands reach the phone whole, one after
// the other, and each gets its own reply.
TEST_F(ExportsTest, ConcurrentCallsAreSerialised) {
  ASSERT_TRUE(ConnectCom3());
  // Drops the commands of the connection, so that the log can be compared with exactly 2 * 25 = 50
  // entries below.
  sim->clearLog();
  constexpr int kRounds = 25;
  auto run = [&](const char* command, const char* expected, int* good) {
    // Each thread has its own reply buffer and counter, and the counters are read after the joins,
    // so the test needs no lock of its own. A reply mixed with the other thread's fails the
    // comparison and is not counted.
    std::vector<char> reply(256);
    for (int i = 0; i < kRounds; ++i) {
      host->FsSendCommand(command, reply.data());
      if (std::string(reply.data()) == expected) ++*good;
    }
  };
  int goodA = 0, goodB = 0;
  std::thread a(run, "AT+CGMI", "SAMSUNG\r\nOK\r\n", &goodA);
  std::thread b(run, "AT+CGSN", "354000000000001\r\nOK\r\n", &goodB);
  a.join();
  b.join();
  EXPECT_EQ(goodA, kRounds);
  EXPECT_EQ(goodB, kRounds);
  const auto log = sim->commandLog();
  EXPECT_EQ(log.size(), 2u * kRounds);
  for (const std::string& c : log) EXPECT_TRUE(c == "AT+CGMI" || c == "AT+CGSN") << c;
}

// A host that calls back into the plug-in from its progress callback while a
// listing is being taken: refused at once, nothing sent; FsIsBusy answers.
TEST_F(ExportsTest, ReentrantCallsDuringAListingAreRefusedWithoutTraffic) {
  ASSERT_TRUE(ConnectCom3());
  sim->clearLog();
  struct Seen {
    int calls = 0;
    int busy = 0;
    FsHandle nested = nullptr;
    std::string reply;
    // Starts as the opposite of the expected value, so the test fails if the callback never gets
    // to FsDisconnect.
    FsBool disconnect = FS_TRUE;
  } seen;
  HostEvents::Get().onProgress = [&] {
    // The count goes up before the nested calls, so a progress callback raised by one of them
    // would not nest again. Later callbacks only ask FsIsBusy.
    if (seen.calls++ == 0) {
      std::vector<char> reply(1024);
      host->FsSendCommand("AT+CGSN", reply.data());
      seen.reply = reply.data();
      FsFindData fd;
      seen.nested = host->FsFindFirst("/games", &fd);
      seen.disconnect = host->FsDisconnect("\\");
    }
    seen.busy += host->FsIsBusy();
    return 0;
  };
  const auto entries = List("/java");
  // The callback refers to locals of this test, so it is removed before they go out of scope.
  HostEvents::Get().onProgress = nullptr;
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_GT(seen.calls, 1);
  EXPECT_GT(seen.busy, 0);
  EXPECT_EQ(seen.nested, FS_INVALID_HANDLE);
  EXPECT_EQ(seen.reply, "\r\nERROR\r\n");
  EXPECT_EQ(seen.disconnect, FS_FALSE);
  // The one command is the outer listing's own, which also completed with its usual four entries.
  EXPECT_EQ(sim->commandLog(), std::vector<std::string>{"AT+FSDL=\"/a/java\""});
  EXPECT_EQ(host->FsIsBusy(), 0);
  EXPECT_FALSE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
}

}  // namespace
}  // namespace zorvik_test
