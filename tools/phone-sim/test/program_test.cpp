// SPDX-License-Identifier: GPL-2.0-or-later
// The phone-sim program: started as a process, driven through its link, stopped by SIGTERM.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimClient.h"
#include "TempRoot.h"
#include "tools/phone-sim/Layout.h"

namespace phonesim::test {
namespace {
namespace fs = std::filesystem;

// The built program is run as a child process and judged from outside: by what it prints, how its
// line behaves through the link, what it logs and how it exits. The first two tests spawn it, talk
// to it with SimClient and end it with SIGTERM; RunPhoneSim serves the runs that end by
// themselves. The PhoneSimLayout tests start no process and call layoutFolders and createLayout
// directly. A spawned program must be ready before its link is opened, so one test waits for the
// printed path and the other polls for the link.
TEST(PhoneSimProgram, ServesThroughItsLinkAndLogsUntilTerminated) {
  TempRoot root;
  const fs::path link = root.outside() / "com5";
  const fs::path logFile = root.outside() / "lines.log";
  // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): build folder joined to the name
  const std::vector<std::string> args = {TEST_BINARY_DIR "/bin/phone-sim",
                                         "--root",
                                         root.phone().string(),
                                         "--model",
                                         "SGH-X600",
                                         "--link",
                                         link.string(),
                                         "--log",
                                         logFile.string(),
                                         "--layout",
                                         TEST_SOURCE_DIR "/plugin/Zorvik.xml",
                                         "--page-lines",
                                         "4"};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  // posix_spawn wants non-const pointers and a null at the end.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes its stdout into the pipe and closes its copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* printed = ::fdopen(out[0], "r");
  char line[256] = {};
  // The parent's write end is closed by now, so a child that dies early gives end of file here
  // instead of blocking the test. A line received also means that the link exists.
  ASSERT_NE(std::fgets(line, sizeof line, printed), nullptr);
  std::fclose(printed);
  // fgets keeps the line end, hence the added "\n".
  EXPECT_EQ(std::string(line), fs::read_symlink(link).string() + "\n");

  {
    // The block closes this client before the program is told to stop.
    SimClient client(link.string());
    ASSERT_TRUE(client.isOpen());
    EXPECT_EQ(client.command("AT+CGMM"), "AT+CGMM\r\n\r\nSGH-X600\r\n\r\nOK\r\n");
    client.line("AT+FSDI=\"/a\"");
    // The listing comes in two steps: a part ending in "#OK#", then, after the client's "##>", the
    // rest up to the final OK. Both are joined so that the search does not depend on where a name
    // appears.
    std::string folders = client.readUntil("#OK#\r\n");
    client.line("##>");
    folders += client.readUntil("\r\nOK\r\n");
    // Searching with the quotes keeps a name from matching inside a longer one.
    for (const char* folder : {"Memo", "Other", "Pictures", "Sounds", "System", "Wallpapers", "java"})
      EXPECT_NE(folders.find(std::string("\"") + folder + "\""), std::string::npos) << folder << folders;
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WIFEXITED tells a normal exit from a death by SIGTERM, so this shows that the program handled
  // the signal itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The log holds each received line without its CR LF, the "##>" of the transfer included.
  EXPECT_EQ(readFile(logFile), "AT+CGMM\nAT+FSDI=\"/a\"\n##>\n");
}

// The program's output (stdout, then stderr when asked for) and exit code.
struct ProgramRun {
  std::string out;
  int code = -1;
};
ProgramRun RunPhoneSim(const std::string& args, bool withStderr) {
  // The shell splits `args` into words, so a path with blanks would need its own quotes.
  const std::string command =
      std::string(TEST_BINARY_DIR "/bin/phone-sim ") + args + (withStderr ? " 2>&1" : " 2>/dev/null");
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  // An exception, because gtest's fatal assertions can be used only in functions returning void.
  if (!pipe) throw std::runtime_error("popen failed");
  char buffer[512];
  // Reads to end of file before pclose, so the program cannot stall on a full pipe while it is
  // being waited for.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // A program ended by a signal gives -1, which differs from the exit codes the tests expect.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The behaviours of real phones from the command line, and SIGUSR1 pulling
// the cable for --unplug-seconds.
TEST(PhoneSimProgram, RealPhoneOptionsAndACablePulledBySignal) {
  TempRoot root;
  const fs::path link = root.outside() / "com6";
  const std::string command =
      std::string(TEST_BINARY_DIR "/bin/phone-sim --root '") + root.phone().string() + "' --link '" +
      link.string() + "' --no-echo --prefixed --noise-after-open --unsolicited reply --unplug-seconds 1";
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", nullptr, nullptr};
  // `exec` replaces the shell with phone-sim, so `pid` is the program itself and the signals below
  // reach it, not a shell in between.
  const std::string exec = "exec " + command + " >/dev/null";
  argv[2] = exec.c_str();
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // The printed path goes to /dev/null here, so the link is polled instead, for at most about 500
  // * 10 ms = 5 s. fs::exists follows the link, so it also needs the terminal behind it.
  for (int i = 0; i < 500 && !fs::exists(link); ++i) ::usleep(10000);
  {
    SimClient client(link.string());
    ASSERT_TRUE(client.isOpen());
    const std::string reply = client.command("AT+CGMM");
    // The length 5 is given because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(reply.substr(0, 5), std::string("\x00\xFF\xFF\x00\xFF", 5)) << reply;
    EXPECT_NE(reply.find("\r\n+CGMM: SGH-X100\r\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("AT+CGMM"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\r\nRING\r\n"), std::string::npos) << reply;
    // Sent while the client still holds the line open, so that hungUp can see it drop.
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    EXPECT_TRUE(client.hungUp());
  }
  // Up to about 3 s, against the 1 s given to --unplug-seconds.
  for (int i = 0; i < 300 && !fs::exists(link); ++i) ::usleep(10000);
  SimClient again(link.string());
  ASSERT_TRUE(again.isOpen()) << "the cable did not come back";
  // Searched for and not compared whole, since noise and unsolicited lines may surround the
  // answer.
  EXPECT_NE(again.command("ATZ").find("\r\nOK\r\n"), std::string::npos);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PhoneSimProgram, HelpIsTheUsageAndBadUsageSaysWhat) {
  struct Case {
    const char* args;
    bool withStderr;
    int code;
    const char* says;
  } cases[] = {
      {"--help", false, 0, "usage: phone-sim --root DIR"},
      {"-h", false, 0, "usage: phone-sim --root DIR"},
      {"", true, 2, "phone-sim: --root is required"},
      {"--root . --baud fast", true, 2, "phone-sim: bad number for --baud"},
      {"--root . --colour red", true, 2, "phone-sim: unknown option --colour"},
      {"--root . --unsolicited often", true, 2, "phone-sim: bad points for --unsolicited"},
  };
  // Help must appear with stderr discarded, so it has to come from stdout. The unknown option is
  // given a value, since without one parse would complain of the missing value first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = RunPhoneSim(c.args, c.withStderr);
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}

TEST(PhoneSimLayout, TakesTheFirstSectionThatServesTheModel) {
  // The first line names SGH-X100 but starts with ';', so it must open no section, just as the
  // "/old" folder must not be listed. A model has to match a whole word of the list: SGH-X100 must
  // not pick up the section of SGH-X100A. ALIAS in capitals must be read like alias.
  const std::string description =
      "; <filemanager model=\"SGH-X100\">\r\n"
      "<filemanager model=\"SGH-E100 SGH-X100\">\r\n"
      "<dir name=\"/\" alias=\"/a\">\r\n"
      ";<dir name=\"/old\" alias=\"/a/old\">\r\n"
      "<dir name=\"/java\" ALIAS=\"/a/java\" compile=\"suites.utf\">\r\n"
      "</filemanager>\r\n"
      "<filemanager model=\"SGH-X100A\">\r\n"
      "<dir name=\"/\" alias=\"/b\">\r\n"
      "</filemanager>\r\n";
  struct Case {
    const char* model;
    std::vector<LayoutFolder> folders;
  } const cases[] = {
      {"SGH-X100", {{"/a", ""}, {"/a/java", "suites.utf"}}},
      {"SGH-X100A", {{"/b", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(layoutFolders(description, c.model), c.folders) << c.model;
  // No model, a different case and an unlisted model are all errors, not an empty list.
  for (const char* model : {"", "sgh-x100", "SGH-X700"})
    EXPECT_THROW(layoutFolders(description, model), std::runtime_error) << model;
}

TEST(PhoneSimLayout, RegistriesStartEmptyAndPresentOnesAreKept) {
  TempRoot root;
  const fs::path description = root.outside() / "models.xml";
  writeFile(description,
            "<filemanager model=\"SGH-X100\">\r\n"
            "<dir name=\"/java\" alias=\"/a/java\" compile=\"suites.utf\">\r\n"
            "<dir name=\"/games\" alias=\"/a/games\" compile=\"list.utf\">\r\n"
            "</filemanager>\r\n");
  // Written before createLayout runs, so a registry already in place can be told from a fresh one.
  // The length 4 keeps the leading zero byte, which would otherwise end the string.
  writeFile(root.phone() / "a/java/suites.utf", std::string("\0\2A_", 4));
  createLayout(root.phone(), description, "SGH-X100");
  EXPECT_EQ(readFile(root.phone() / "a/java/suites.utf"), std::string("\0\2A_", 4));
  // Fatal on failure, because file_size throws for a file that does not exist.
  ASSERT_TRUE(fs::is_regular_file(root.phone() / "a/games/list.utf"));
  EXPECT_EQ(fs::file_size(root.phone() / "a/games/list.utf"), 0u);
}

}  // namespace
}  // namespace phonesim::test
