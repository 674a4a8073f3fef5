// SPDX-License-Identifier: GPL-2.0-or-later
// The file operations when things go wrong: host strings too short for a new
// name, local files that cannot be read or written, pictures that cannot be
// decoded, and a phone that hangs up in the middle of a transfer.
#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

using Faults = FileOpsTest;

TEST_F(Faults, LongerNamesStayOutOfShortHostStrings) {
  WriteFile(pc / "a.mmf", "MMMD");
  WriteFile(phone / "a/Pictures/logo.ani", PhonePixels(0x001F, 128 * 128));
  ASSERT_TRUE(Connect());

  HostString remote("/Sounds/a.mmf");
  ASSERT_EQ(Put(pc / "a.mmf", remote), FS_FILE_OK);
  EXPECT_EQ(remote.text(), "/Sounds/a.mmf");
  EXPECT_TRUE(remote.guardIntact());
  EXPECT_TRUE(fs::exists(phone / "a/Sounds/melody01.mel"));

  HostString local((pc / "logo").string());
  ASSERT_EQ(Get("/Pictures/logo.ani", local), FS_FILE_OK);
  EXPECT_EQ(local.text(), (pc / "logo").string());
  EXPECT_TRUE(local.guardIntact());
  EXPECT_TRUE(fs::exists(pc / "logo.bmp"));
}

TEST_F(Faults, MissingOrUndecodableSourceSendsNothing) {
  WriteFile(phone / "a/Pictures/bad.ani", "keep me");
  WriteFile(phone / "a/Other/gone.txt", "keep me too");
  WriteFile(pc / "bad.jpg", "this is no JPEG");
  ASSERT_TRUE(Connect());
  Enumerate("/Pictures");
  Enumerate("/Other");
  // A source that is missing or cannot be read is the PC's fault, not the
  // phone's: the host must not tell the user the phone refused the file.
  const struct {
    fs::path local;
    const char* remote;
    int result;
  } cases[] = {{pc / "bad.jpg", "/Pictures/bad.jpg", FS_FILE_WRITEERROR},
               {pc / "gone.txt", "/Other/gone.txt", FS_FILE_NOTFOUND},
               {pc, "/Other/pc", FS_FILE_READERROR}};
  for (const auto& c : cases) {
    HostString remote(c.remote);
    EXPECT_EQ(Put(c.local, remote, FS_COPYFLAGS_OVERWRITE), c.result) << c.remote;
    EXPECT_EQ(remote.text(), c.remote);
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(ReadFile(phone / "a/Pictures/bad.ani"), "keep me");
  EXPECT_EQ(ReadFile(phone / "a/Other/gone.txt"), "keep me too");
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
  EXPECT_EQ(host->FsIsBusy(), 0);

  WriteFile(pc / "gone.txt", "now here");
  HostString remote("/Other/gone.txt");
  ASSERT_EQ(Put(pc / "gone.txt", remote, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/gone.txt"), "now here");
}

TEST_F(Faults, UnwritableDownloadTargetIsAReadError) {
  WriteFile(phone / "a/Other/t.txt", "text");
  WriteFile(phone / "a/Pictures/logo.ani", PhonePixels(0x001F, 128 * 128));
  WriteFile(phone / "a/Sounds/melody01.mel", std::string(40, 'm'));
  ASSERT_TRUE(Connect());
  const struct {
    const char* remote;
    const char* local;
  } cases[] = {
      {"/Other/t.txt", "t.txt"}, {"/Pictures/logo.ani", "logo.ani"}, {"/Sounds/melody01.mel", "m.mel"}};
  for (const auto& c : cases) {
    const std::string target = (pc / "no such folder" / c.local).string();
    HostString local(target);
    EXPECT_EQ(Get(c.remote, local), FS_FILE_READERROR) << c.remote;
    EXPECT_EQ(local.text(), target);
  }
  EXPECT_TRUE(fs::is_empty(pc));
  EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
  EXPECT_EQ(host->FsIsBusy(), 0);

  HostString local((pc / "t.txt").string());
  ASSERT_EQ(Get("/Other/t.txt", local), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "t.txt"), "text");
}

// NewFMMode: the blocking port (true) or the overlapped one (false).
class HangUp : public FileOpsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HangUp, MidTransferEndsTheSessionAndReconnects) {
  const std::string data(3000, 'd');
  WriteFile(pc / "big.bin", data);
  WriteFile(phone / "a/Other/down.bin", data);
  ASSERT_TRUE(Connect(GetParam()));

  sim->addFault({phonesim::FaultKind::HangUp, "AT+FSFW", 1024});
  HostString remote("/Other/big.bin");
  EXPECT_EQ(Put(pc / "big.bin", remote), FS_FILE_WRITEERROR);
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
  EXPECT_EQ(host->FsIsBusy(), 0);

  HostEvents::Get().Clear();
  ASSERT_EQ(host->FsConnect(), 1);
  sim->addFault({phonesim::FaultKind::HangUp, "AT+FSFR", 1024});
  HostString local((pc / "down.bin").string());
  EXPECT_EQ(Get("/Other/down.bin", local), FS_FILE_READERROR);
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
  EXPECT_FALSE(fs::exists(pc / "down.bin"));

  // The phone starts in its root after a reconnect: the upload enters its folder again.
  ASSERT_EQ(host->FsConnect(), 1);
  ASSERT_EQ(Put(pc / "big.bin", remote), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/big.bin"), data);
  ASSERT_EQ(Get("/Other/down.bin", local), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "down.bin"), data);
}

// A phone restarted on its line between two calls: a listing is the
// phone's folder or an error, never an empty folder, and the next call
// connects again by itself.
TEST_P(HangUp, RestartedPhoneIsNoticedByTheNextCall) {
  WriteFile(phone / "a/Other/a.txt", "file a");
  WriteFile(phone / "a/java/g.jar", "jar");
  WriteFile(pc / "new.txt", "new file");
  ASSERT_TRUE(Connect(GetParam()));
  Enumerate("/Other");
  const auto restart = [this] {
    StartPhone({});
    HostEvents::Get().Clear();
  };
  const std::vector<std::string> java{"g.jar", " [Компилировать Java]"};

  restart();
  EXPECT_EQ(Names("/java"), java) << "a folder not listed before";
  WriteFile(phone / "a/Other/c.txt", "file c");
  restart();
  EXPECT_EQ(Names("/Other"), (std::vector<std::string>{"a.txt", "c.txt"})) << "a folder listed before";
  restart();
  HostString remote("/Other/new.txt");
  EXPECT_EQ(Put(pc / "new.txt", remote), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/new.txt"), "new file");
  // A host that takes a lost line for a failed call (Tellurin) is told of
  // the new session only: this call did not fail.
  EXPECT_FALSE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_CONNECT, "CONNECT \\"));
  restart();
  HostString local((pc / "a.txt").string());
  EXPECT_EQ(Get("/Other/a.txt", local), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "a.txt"), "file a");
  restart();
  EXPECT_EQ(host->FsDeleteFile("/Other/new.txt"), FS_TRUE);
  EXPECT_FALSE(fs::exists(phone / "a/Other/new.txt"));
  restart();
  EXPECT_EQ(host->FsRenMovFile("/Other/a.txt", "/Other/b.txt", 1, 0, nullptr), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/b.txt"), "file a");

  // A line dropped during a listing: an error, then the next listing connects again.
  sim->addFault({phonesim::FaultKind::HangUp, "AT+FSDL", 10});
  HostEvents::Get().Clear();
  FsFindData cut;
  EXPECT_EQ(host->FsFindFirst("/java", &cut), FS_INVALID_HANDLE);
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
  EXPECT_EQ(Names("/java"), java);

  // With no phone at all, a listing is an error.
  sim.reset();
  HostEvents::Get().Clear();
  FsFindData fd;
  EXPECT_EQ(host->FsFindFirst("/java", &fd), FS_INVALID_HANDLE);
  EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT"));
}

INSTANTIATE_TEST_SUITE_P(BothPortModes, HangUp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blocking" : "Overlapped"; });

}  // namespace
}  // namespace zorvik_test
