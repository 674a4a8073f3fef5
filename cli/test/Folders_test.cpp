// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli on folders the phone does not have, and the names the phone
// actually stores.
#include <gtest/gtest.h>

#include "cli/test/CliProcess.h"
#include "cli/test/PhoneWork.h"

namespace {

namespace fs = std::filesystem;
using clitest::RunCli;

class CliFolders : public ::testing::Test {
 protected:
  // The list is taken by value, so the insert leaves the caller's cases as they were; {"ls",
  // "/nosuch"} runs as --port, the device path, ls, /nosuch.
  clitest::Finished Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", sim_->slavePath()});
    return RunCli(work_, args);
  }
  // Must stay declared before work_ and sim_, which are references into it and are bound in
  // declaration order. Memo exists on disk here, yet ls and mv are still expected to find no such
  // folder.
  clitest::PhoneWork phone_{{"java", "Sounds", "Pictures", "Other", "System", "Memo"}};
  const fs::path& work_ = phone_.work;
  std::unique_ptr<phonesim::PhoneSim>& sim_ = phone_.sim;
};

TEST_F(CliFolders, NoSuchFolderIsExitFourAndNothingLandsElsewhere) {
  // The unnamed stream closes at the end of its statement, so the file is complete before a run
  // reads it.
  std::ofstream(work_ / "chess.jad") << "MIDlet-Name: Chess\r\n";
  std::ofstream(work_ / "phone/a/java/tetra_suite.jar") << "jar";
  std::ofstream(work_ / "phone/a/Other/x.txt") << "x";
  // The message repeats the folder as typed, "java" without a slash included; for mv it names the
  // target's parent, /Memo.
  struct Case {
    std::vector<std::string> args;
    std::string folder;
  } cases[] = {
      {{"ls", "/nosuch"}, "/nosuch"},
      {{"ls", "java"}, "java"},
      {{"ls", "/java/tetra_suite.jar"}, "/java/tetra_suite.jar"},
      {{"ls", "/Memo"}, "/Memo"},  // only there in PIMS mode
      {{"put", "chess.jad", "/nosuch"}, "/nosuch"},
      {{"mv", "/Other/x.txt", "/Memo/x.txt"}, "/Memo"},
  };
  for (const Case& c : cases) {
    clitest::Finished r = Run(c.args);
    EXPECT_EQ(r.code, 4) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, "zorvik-cli: no such folder: " + c.folder + "\n");
    EXPECT_EQ(r.out, "");
  }
  // The refused mv must not have cost the phone its source file.
  EXPECT_EQ(clitest::ReadText(work_ / "phone/a/Other/x.txt"), "x");
  // Names a fallback to the root or to the hidden folder would leave; a stored .jad gains _suite,
  // hence chess_suite.jad.
  for (const char* stray : {"a/chess_suite.jad", "a/x.txt", "a/Memo/x.txt"})
    EXPECT_FALSE(fs::exists(work_ / "phone" / stray)) << stray;
}

TEST_F(CliFolders, PutPrintsTheNameThePhoneStored) {
  std::ofstream(work_ / "Snake.jad") << "MIDlet-Name: Snake\r\n";
  std::ofstream(work_ / "ring.mmf") << "MMMD" + std::string(60, 'm');
  std::ofstream(work_ / "notes.txt") << "notes";
  // The stored name can differ wholly from the local one, as with ring.mmf, and the slash ending
  // "/Other/" must not be doubled in the output.
  const struct {
    std::string local, folder, stored;
  } cases[] = {
      {"Snake.jad", "/java", "/java/Snake_suite.jad"},
      {"ring.mmf", "/Sounds", "/Sounds/melody01.mel"},
      {"notes.txt", "/Other/", "/Other/notes.txt"},
  };
  for (const auto& c : cases) {
    clitest::Finished r = Run({"put", c.local, c.folder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.stored + "\n");
    // substr(1) drops the leading slash, since appending an absolute path with / would discard
    // work_ and look in the PC's own root.
    EXPECT_TRUE(fs::exists(work_ / "phone/a" / c.stored.substr(1))) << c.stored;
  }
}

}  // namespace
