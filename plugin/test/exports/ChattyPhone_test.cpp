// SPDX-License-Identifier: GPL-2.0-or-later
// A file manager's day against a phone as real ones talk (unsolicited codes
// at random points, no echo, prefixed identity replies, noise after the port
// opens), through the real zorvik.so in both port modes: what it shows and
// what lands on either side is what a plain phone gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

class ChattyPhone : public FileOpsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    phonesim::Options o;
    o.unsolicitedAt = phonesim::kCodeEverywhere;
    o.unsolicitedSeed = 3;
    o.echo = false;
    o.prefixedReplies = true;
    o.noiseAfterOpen = true;
    o.pageLines = 2;
    o.recordSize = 200;
    StartPhone(o);
  }
};

TEST_P(ChattyPhone, EveryOperationSeesOnlyItsReplies) {
  // File data that look like codes and status lines come through as they are.
  const std::string data =
      "RING\r\n+CMTI: \"SM\",3\r\nOK\r\n#OK#\r\n" + std::string(1500, 'd') + "\r\nERROR\r\n";
  WriteFile(phone / "a/Other/notes.txt", data);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    WriteFile(phone / "a/Other" / name, "x");
  WriteFile(pc / "up.txt", data + "up");
  ASSERT_TRUE(Connect(GetParam(), ""));

  std::vector<std::string> names = Names("/Other");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "notes.txt"}));

  HostString local((pc / "notes.txt").string());
  EXPECT_EQ(Get("/Other/notes.txt", local), FS_FILE_OK);
  EXPECT_EQ(ReadFile(pc / "notes.txt"), data);
  HostString remote("/Other/up.txt");
  EXPECT_EQ(Put(pc / "up.txt", remote), FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/up.txt"), data + "up");

  EXPECT_EQ(host->FsRenMovFile("/Other/up.txt", "/Other/renamed.txt", FS_TRUE, FS_FALSE, nullptr),
            FS_FILE_OK);
  EXPECT_EQ(ReadFile(phone / "a/Other/renamed.txt"), data + "up");
  EXPECT_FALSE(fs::exists(phone / "a/Other/up.txt"));
  EXPECT_EQ(host->FsDeleteFile("/Other/a.txt"), FS_TRUE);
  EXPECT_FALSE(fs::exists(phone / "a/Other/a.txt"));

  std::vector<char> reply(65536);
  host->FsSendCommand("AT+CGSN", reply.data());
  EXPECT_EQ(std::string(reply.data()), "+CGSN: 354000000000001\r\nOK\r\n");

  // Nothing was shown as an unrecognised reply, and the session stands.
  for (const HostEvents::Log& l : HostEvents::Get().Logs()) {
    EXPECT_EQ(l.text.find("Неопознанный"), std::string::npos) << l.text;
    EXPECT_NE(l.kind, FS_MSG_DISCONNECT) << l.text;
  }
  names = Names("/Other");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"b.txt", "c.txt", "d.txt", "e.txt", "notes.txt", "renamed.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ChattyPhone, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Blocking" : "Overlapped");
                         });

}  // namespace
}  // namespace zorvik_test
