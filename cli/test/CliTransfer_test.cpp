// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli's file commands on many files: patterns, folders, skipping,
// runs that go on after a failure, the overwrite order and refused names.
#include <regex>
#include <set>

#include "cli/test/CliFixture.h"

namespace {

using namespace clitest;

TEST_F(CliTest, PatternsMatchTheListing) {
  for (const char* f : {"java/A_suite.jad", "java/B_suite.jad", "java/A_suite.jar", "Other/x.tmp",
                        "Other/y.tmp", "Other/keep.txt"})
    WriteAll(root_ / "a" / f, std::string("data of ") + f);
  fs::create_directories(work_ / "pc/out");

  RunResult get = Run({"get", "/java/*.jad", "out"});
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(ReadAll(work_ / "pc/out/A_suite.jad"), "data of java/A_suite.jad");
  EXPECT_EQ(ReadAll(work_ / "pc/out/B_suite.jad"), "data of java/B_suite.jad");
  EXPECT_FALSE(fs::exists(work_ / "pc/out/A_suite.jar"));

  RunResult rm = Run({"rm", "/Other/*.tmp"});
  EXPECT_EQ(rm.code, 0) << rm.err;
  EXPECT_FALSE(fs::exists(root_ / "a/Other/x.tmp"));
  EXPECT_FALSE(fs::exists(root_ / "a/Other/y.tmp"));
  EXPECT_TRUE(fs::exists(root_ / "a/Other/keep.txt"));

  const struct {
    std::vector<std::string> args;
    int code;
  } failures[] = {
      {{"rm", "/Other/*.tmp"}, 4},              // nothing matches any more
      {{"get", "/java/*.jad", "nofolder"}, 2},  // many files need a folder
      {{"get", "/java", "out"}, 2},             // a folder needs -r
  };
  for (const auto& f : failures) {
    RunResult r = Run(f.args);
    EXPECT_EQ(r.code, f.code) << f.args[0] << " " << f.args[1] << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
}

TEST_F(CliTest, FoldersBothWaysAndSkippingWhatExists) {
  WriteAll(root_ / "a/Other/one.txt", "one");
  WriteAll(root_ / "a/Other/two.txt", std::string(1300, '2'));
  RunResult get = Run({"-r", "get", "/Other", "."});
  ASSERT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(ReadAll(work_ / "pc/Other/two.txt"), std::string(1300, '2'));
  // Not a terminal: plain progress lines with the file's and the run's bytes.
  // The file's time left and the run's rate come once the run has lasted a moment.
  EXPECT_TRUE(std::regex_search(
      get.err,
      std::regex(R"(\n\[2/2\] /Other/two\.txt  1\.3 KB / 1\.3 KB( \(\d+:\d\d\))?  run 1\.3 KB / 1\.3 KB)"
                 R"((  [0-9.]+ [KM]?B/s  \d+:\d\d left)?\n)")))
      << get.err;

  WriteAll(work_ / "pc/Other/one.txt", "changed on the PC");
  WriteAll(work_ / "pc/Other/three.txt", "three");
  sim_->clearLog();
  RunResult put = Run({"-q", "-n", "-r", "put", "Other", "/"});
  ASSERT_EQ(put.code, 0) << put.err;
  EXPECT_EQ(put.err, "");  // quiet: nothing but errors
  EXPECT_EQ(put.out, "");
  EXPECT_EQ(ReadAll(root_ / "a/Other/one.txt"), "one");
  EXPECT_EQ(ReadAll(root_ / "a/Other/three.txt"), "three");
  EXPECT_EQ(Sent("AT+FSFW").size(), 1u) << sim_->logText();

  RunResult again = Run({"-n", "get", "/Other/one.txt", "/Other/three.txt", "Other"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(ReadAll(work_ / "pc/Other/one.txt"), "changed on the PC");
}

TEST_F(CliTest, EachFailureIsALineAndTheRunGoesOn) {
  WriteAll(work_ / "pc/a.txt", "a");
  WriteAll(work_ / "pc/b.txt", "b");
  WriteAll(root_ / "a/Other/b.txt", "on the phone");
  RunResult r = Run({"put", "a.txt", "nosuch.txt", "b.txt", "/Other"});
  EXPECT_EQ(r.code, 4) << r.err;  // the first failure's code
  EXPECT_EQ(ErrorsOf(r.err),
            "zorvik-cli: no such file: nosuch.txt\nzorvik-cli: already exists: /Other/b.txt\n");
  EXPECT_EQ(r.out, "/Other/a.txt\n");
  EXPECT_EQ(ReadAll(root_ / "a/Other/a.txt"), "a");
  EXPECT_EQ(ReadAll(root_ / "a/Other/b.txt"), "on the phone");
}

// A phone picture arrives as NAME.bmp: a NAME.bmp of the user's is left
// alone unless -f, and -n skips on it, though the name asked for was free.
TEST_F(CliTest, GetOfAPictureLeavesTheUsersBmpAlone) {
  WriteAll(root_ / "a/Pictures/logo.ani", std::string(128 * 128 * 2, '\x1f'));
  const std::string mine = "BM the user's own picture";
  const struct {
    std::vector<std::string> flags;
    int code;
    const char* out;
    const char* err;
    bool replaced;
  } cases[] = {
      {{}, 5, "", "zorvik-cli: already exists: Pictures/logo.bmp\n", false},
      {{"-n"}, 0, "skipped Pictures/logo.bmp (exists)\n", "", false},
      {{"-f"}, 0, "Pictures/logo.bmp\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "plain" : c.flags[0]);
    WriteAll(work_ / "pc/Pictures/logo.bmp", mine);
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"get", "/Pictures/logo.ani", "Pictures/"});
    RunResult r = Run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.replaced) {
      EXPECT_TRUE(r.out.ends_with(c.out)) << r.out;  // the path written, made absolute
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(ErrorsOf(r.err), c.err);
    EXPECT_EQ(ReadAll(work_ / "pc/Pictures/logo.bmp") != mine, c.replaced);
    EXPECT_EQ(std::distance(fs::directory_iterator(work_ / "pc/Pictures"), fs::directory_iterator()), 1)
        << "a work file was left";
  }
}

// A PC file the user may not read is named with the reason, before the
// phone is asked for anything (root reads everything: the run drops to
// nobody, who cannot open the phone's port either).
TEST_F(CliTest, AnUnreadablePcFileIsNamedWithTheReason) {
  const fs::path open = work_ / "open";
  fs::create_directories(open);
  fs::permissions(work_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(open, fs::perms::all);
  WriteAll(open / "secret.txt", "secret");
  fs::permissions(open / "secret.txt", fs::perms::none);
  const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string cmd = "cd '" + open.string() + "' && " + asUser + ZORVIK_CLI + " --port " +
                          sim_->slavePath() + " put secret.txt /Other 2>&1";
  std::string out;
  FILE* run = popen(cmd.c_str(), "r");
  ASSERT_NE(run, nullptr);
  for (char buffer[256]; std::fgets(buffer, sizeof buffer, run);) out += buffer;
  const int status = pclose(run);
  EXPECT_EQ(WEXITSTATUS(status), 6) << out;
  EXPECT_EQ(out, "zorvik-cli: cannot read secret.txt: Permission denied\n");
  EXPECT_TRUE(sim_->commandLog().empty());
}

// A PC path that cannot be looked at (here a link to itself, as a folder
// without permission is for a user) gives one line and an exit code.
TEST_F(CliTest, PcPathsThatCannotBeReadGiveOneLine) {
  WriteAll(root_ / "a/Other/a.txt", "a");
  fs::create_symlink("loop", work_ / "pc/loop");
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"backup", "loop"}, 6},
      {{"restore", "loop"}, 6},
      {{"get", "/Other/a.txt", "loop/a.txt"}, 6},
      {{"-r", "put", "loop", "/Other"}, 4},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1] << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
}

TEST_F(CliTest, NamesThePhoneCannotHoldAreRefusedBeforeAnythingIsSent) {
  for (const std::string name : {"say \"hi\".txt", "two\nlines.txt"}) {
    WriteAll(work_ / "pc" / name, "x");
    sim_->clearLog();
    RunResult r = Run({"put", name, "/Other"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("the phone cannot hold this name"), std::string::npos) << r.err;
    EXPECT_TRUE(sim_->commandLog().empty()) << sim_->logText();
  }
  RunResult mv = Run({"mv", "/Other/a.txt", "/Other/b\"c.txt"});
  EXPECT_EQ(mv.code, 2);
  EXPECT_TRUE(fs::is_empty(root_ / "a/Other"));
}

// put -f over a phone file: a PC copy of the old file is fetched, then the
// new one goes up over it. A hang-up in either step leaves the old file
// whole, and the same command run again completes the replacement.
TEST_F(CliTest, OverwriteLeavesAWholeCopyWhereverTheLineDrops) {
  const std::string oldData(900, 'o'), newData(1200, 'n');
  const fs::path file = root_ / "a/Other/notes.txt";
  WriteAll(work_ / "pc/notes.txt", newData);

  WriteAll(file, oldData);
  RunResult plain = Run({"-f", "put", "notes.txt", "/Other"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  std::vector<std::string> order;
  for (const auto& line : sim_->commandLog())
    if (line.rfind("AT+FSF", 0) == 0)
      order.push_back(
          line.substr(0, line.find(",\"", 12) == std::string::npos ? line.size() : line.find('"', 12) + 1));
  EXPECT_EQ(order, (std::vector<std::string>{"AT+FSFR=-1,\"notes.txt\"", "AT+FSFW=-1,\"notes.txt\""}));
  EXPECT_EQ(ReadAll(file), newData);

  // The plug-in keeps the old file's copy in its folder when the line drops
  // during the upload, for the phone that writes in place.
  const fs::path pluginFolder = fs::path(ZORVIK_CLI).parent_path();
  const auto keptCopies = [&] {
    std::set<fs::path> kept;
    for (const auto& e : fs::directory_iterator(pluginFolder))
      if (e.path().string().ends_with(".old.kept")) kept.insert(e.path());
    return kept;
  };
  for (const char* step : {"AT+FSFR=-1,\"notes.txt\"", "AT+FSFW=-1,\"notes.txt\""}) {
    SCOPED_TRACE(step);
    WriteAll(file, oldData);
    const std::set<fs::path> before = keptCopies();
    sim_->addFault({phonesim::FaultKind::HangUp, step, 600});
    RunResult cut = Run({"-f", "put", "notes.txt", "/Other"});
    EXPECT_NE(cut.code, 0);
    EXPECT_EQ(ReadAll(file), oldData);
    std::vector<fs::path> kept;
    for (const fs::path& p : keptCopies())
      if (!before.count(p)) kept.push_back(p);
    ASSERT_EQ(kept.size(), std::string(step).find("FSFW") != std::string::npos ? 1u : 0u);
    for (const fs::path& p : kept) {
      EXPECT_EQ(ReadAll(p), oldData);
      fs::remove(p);
    }

    RunResult again = Run({"-f", "put", "notes.txt", "/Other"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(ReadAll(file), newData);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "a/Other"), fs::directory_iterator()), 1);
}

// The phone stores a game under a suite name: the replacement goes by the
// name the phone holds, leaves no other copy, and -n must see the game there.
TEST_F(CliTest, OverwriteAndSkipOfAGameGoByTheNameThePhoneStored) {
  const std::string oldData(700, 'o'), newData(1100, 'n');
  for (const char* name : {"Game.jar", "Game.jad"}) {
    SCOPED_TRACE(name);
    const std::string stored =
        fs::path(name).stem().string() + "_suite" + fs::path(name).extension().string();
    WriteAll(root_ / "a/java" / stored, oldData);
    WriteAll(work_ / "pc" / name, newData);
    RunResult r = Run({"-f", "put", name, "/java"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "/java/" + stored + "\n");
    EXPECT_EQ(ReadAll(root_ / "a/java" / stored), newData);
    EXPECT_FALSE(fs::exists(root_ / "a/java" / ("~" + stored))) << "the work copy stayed on the phone";

    WriteAll(work_ / "pc" / name, oldData);
    RunResult skip = Run({"-n", "put", name, "/java"});
    EXPECT_EQ(skip.code, 0) << skip.err;
    EXPECT_EQ(skip.out, "skipped /java/" + std::string(name) + " (exists)\n");
    EXPECT_EQ(ReadAll(root_ / "a/java" / stored), newData);
  }
}

TEST_F(CliTest, ListingShowsFolderKindsAndNoCommandEntry) {
  WriteAll(root_ / "a/java/Game_suite.jad", "MIDlet-Name: Game\r\n");
  RunResult root = Run({"ls", "-l", "/"});
  ASSERT_EQ(root.code, 0) << root.err;
  for (const char* line :
       {"d          0  java  (Java)\n", "d          0  Pictures  (picture)\n",
        "d          0  Sounds  (melody)\n", "d          0  System  (read-only)\n", "d          0  Other\n"})
    EXPECT_NE(root.out.find(line), std::string::npos) << line << root.out;
  for (const char* form : {"-l", ""}) {
    RunResult java = Run(std::string(form).empty() ? std::vector<std::string>{"ls", "/java"}
                                                   : std::vector<std::string>{"ls", form, "/java"});
    EXPECT_EQ(java.out.find("Компилировать"), std::string::npos) << java.out;
    EXPECT_NE(java.out.find("Game_suite.jad"), std::string::npos) << java.out;
  }
  RunResult version = Run({"--version"}, false);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("zorvik-cli " ZORVIK_VERSION "\nplug-in: Zorvik v", 0), 0u) << version.out;
}

}  // namespace
