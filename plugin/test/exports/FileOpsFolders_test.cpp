// SPDX-License-Identifier: GPL-2.0-or-later
// Folders the phone does not have: nothing is listed, written or moved there,
// and nothing lands in another folder (the root) in their place.
#include <algorithm>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

using MissingFolders = FileOpsTest;

// The test model plus a folder that exists only in PIMS mode.
const std::string kModelWithPimsFolder =
    std::string(kFileOpsModel)
        .insert(std::string(kFileOpsModel).find("</filemanager>"),
                "<dir name=\"/Memo\" alias=\"/a/Memo\" mode=\"PIMS\">\r\n");

TEST_F(MissingFolders, AreNeitherListedNorWrittenNorMovedInto) {
  WriteFile(pluginDir / "Zorvik.xml", kModelWithPimsFolder);
  fs::create_directories(phone / "a/Memo");
  WriteFile(phone / "a/Game.jar", "in the root");
  WriteFile(phone / "a/Other/x.txt", "keep");
  WriteFile(pc / "chess.jad", "MIDlet-Name: Chess\r\n");
  ASSERT_TRUE(Connect());

  for (const char* folder : {"/nosuch", "java", "/java/tetra_suite.jar", "/Memo", "/Memo/"}) {
    FsFindData fd;
    EXPECT_EQ(host->FsFindFirst(folder, &fd), FS_INVALID_HANDLE) << folder;
    EXPECT_EQ(host->FsFindNext(FS_INVALID_HANDLE, &fd), FS_FALSE) << folder;
  }
  // The phone lists the PIMS-only folder in its root; it is no file there either.
  const std::vector<std::string> root = Names("/");
  EXPECT_EQ(std::count(root.begin(), root.end(), "Game.jar"), 1);
  EXPECT_EQ(std::count(root.begin(), root.end(), "Memo"), 0);
  for (const char* remote : {"/nosuch/chess.jad", "/Memo/chess.jad", "/Other/x.txt/chess.jad", "/Memo"}) {
    HostString name(remote);
    EXPECT_EQ(Put(pc / "chess.jad", name, FS_COPYFLAGS_OVERWRITE), FS_FILE_WRITEERROR) << remote;
    EXPECT_EQ(name.text(), remote);
  }
  EXPECT_EQ(host->FsRenMovFile("/Other/x.txt", "/Memo/x.txt", FS_TRUE, FS_TRUE, nullptr), FS_FILE_WRITEERROR);
  EXPECT_EQ(host->FsRenMovFile("/Other/x.txt", "/Memo", FS_TRUE, FS_TRUE, nullptr), FS_FILE_WRITEERROR);
  EXPECT_EQ(host->FsRenMovFile("/Memo", "/Other/Memo", FS_TRUE, FS_TRUE, nullptr), FS_FILE_NOTFOUND);
  EXPECT_EQ(host->FsDeleteFile("/Memo"), FS_FALSE);
  EXPECT_EQ(host->FsRenMovFile("/nosuch/Game.jar", "/Other/Game.jar", FS_TRUE, FS_TRUE, nullptr),
            FS_FILE_NOTFOUND);
  HostString local((pc / "Game.jar").string());
  EXPECT_EQ(Get("/nosuch/Game.jar", local), FS_FILE_NOTFOUND);  // not the root's Game.jar
  HostString memo((pc / "Memo").string());
  EXPECT_EQ(Get("/Memo", memo), FS_FILE_NOTFOUND);
  EXPECT_EQ(host->FsDeleteFile("/nosuch/Game.jar"), FS_FALSE);

  // Nothing reached the phone, and the files stayed where they were.
  EXPECT_FALSE(Sent("AT+FSFW")) << sim->logText();
  EXPECT_FALSE(Sent("AT+FSFR")) << sim->logText();
  EXPECT_FALSE(Sent("AT+FSFE")) << sim->logText();
  EXPECT_EQ(ReadFile(phone / "a/Other/x.txt"), "keep");
  EXPECT_EQ(ReadFile(phone / "a/Game.jar"), "in the root");
  EXPECT_TRUE(fs::is_directory(phone / "a/Memo") && fs::is_empty(phone / "a/Memo"));
  EXPECT_FALSE(fs::exists(phone / "a/chess_suite.jad"));
  EXPECT_FALSE(fs::exists(pc / "Game.jar"));

  // The folders the model has still work, and the session stands.
  HostString name("/java/chess.jad");
  EXPECT_EQ(Put(pc / "chess.jad", name), FS_FILE_OK);
  EXPECT_TRUE(fs::exists(phone / "a/java/chess_suite.jad"));
  EXPECT_EQ(Names("/Other"), std::vector<std::string>{"x.txt"});
}

TEST_F(MissingFolders, APimsOnlyFolderIsThereWithPimsOn) {
  WriteFile(pluginDir / "Zorvik.xml", kModelWithPimsFolder);
  fs::create_directories(phone / "a/Memo");
  WriteFile(phone / "a/Memo/note.txt", "memo");
  ASSERT_TRUE(Connect(true, std::string(kAllConversions) + ",PIMS=1"));
  FsFindData fd;
  FsHandle h = host->FsFindFirst("/a/Memo", &fd);
  ASSERT_NE(h, FS_INVALID_HANDLE);
  host->FsFindClose(h);
}

}  // namespace
}  // namespace zorvik_test
