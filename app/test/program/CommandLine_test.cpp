// SPDX-License-Identifier: GPL-2.0-or-later
// tellurin --help and --version, run as a user does: through the launcher
// that bin/tellurin is, with a fresh home and no display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/test/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Runs the program as a child process from a copy of its installed layout and checks what a user
// sees: the exit code, the text and a home folder left empty. SetUp builds the layout in a
// temporary folder, with the launcher script copied in and the built program linked behind it.
// Tellurin() runs one shell command there and returns its exit code and output, standard error
// included. The help is also held against the manual page, so an option added to the help has to
// be added there.
struct TRun {
  // Stays -1 when the shell does not start or ends on a signal, which no real exit code (0 to 255)
  // can equal.
  int exit = -1;
  std::string out;
};

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = dir.path();
    // The installed layout: bin/tellurin the launcher, lib/tellurin/ the program.
    fs::create_directories(tmp / "usr/bin");
    fs::create_directories(tmp / "usr/lib/tellurin");
    fs::copy_file(fs::path(TEST_SOURCE_DIR) / "packaging/tellurin-launcher.sh", tmp / "usr/bin/tellurin");
    // Adds to the copied bits, as the shell can run the script by its path only with the execute
    // bit set.
    fs::permissions(tmp / "usr/bin/tellurin", fs::perms::owner_all, fs::perm_options::add);
    fs::create_symlink(TELLURIN_BIN, tmp / "usr/lib/tellurin/tellurin");
    fs::create_directories(tmp / "home");
  }

  TRun Tellurin(const std::string& args) const {
    // The caller's XDG folders are unset because files written there would escape HomeIsEmpty().
    // The arguments are not quoted, so they may hold several options.
    const std::string command = "cd '" + tmp.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                                " -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME='" +
                                (tmp / "home").string() + "' usr/bin/tellurin " + args + " 2>&1";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  bool HomeIsEmpty() const { return fs::is_empty(tmp / "home"); }

  testfiles::TempDir dir;
  fs::path tmp;
};

TEST_F(CommandLineTest, HelpNamesTheProgramAndSpeaksRussianOnly) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const TRun run = Tellurin(option);
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_EQ(run.out.rfind("Использование: tellurin [параметры] [файлы…]\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Каталог Java-игр для телефонов Samsung SGH"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
    // Neither the folder it runs from nor an English sentence.
    EXPECT_EQ(run.out.find("/lib/tellurin"), std::string::npos) << run.out;
    for (const char* english : {"The ", " the ", "Usage", "Options"})
      EXPECT_EQ(run.out.find(english), std::string::npos) << english << "\n" << run.out;
    EXPECT_TRUE(HomeIsEmpty());
  }
}

// Every option the help lists is in the manual page, and the page's version
// is the program's.
TEST_F(CommandLineTest, TheManualPageHasEveryOptionOfTheHelp) {
  std::ifstream in(fs::path(TEST_SOURCE_DIR) / "app/tellurin.1");
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find(std::string("\"Tellurin ") + PROJECT_VERSION_TEXT + "\""), std::string::npos);
  const TRun run = Tellurin("--help");
  std::istringstream lines(run.out);
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    // Takes the leading words that begin with a dash: "  -h, --help  Text" gives -h and --help and
    // stops at Text.
    for (std::string word; words >> word && word[0] == '-';) {
      if (word.back() == ',') word.pop_back();
      std::string roff;  // "--help" is "\-\-help" in the page
      for (char c : word) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(page.find(roff), std::string::npos) << word;
      ++options;
    }
  }
  // If the help's layout changed and no line matched, the loop would check nothing and pass; this
  // count prevents that.
  EXPECT_GE(options, 4) << run.out;  // -h, --help, --help-all, --version
}

TEST_F(CommandLineTest, VersionNamesBothVersionsAndMakesNothing) {
  const TRun run = Tellurin("--version");
  EXPECT_EQ(run.exit, 0) << run.out;
  EXPECT_EQ(run.out.rfind(std::string("Tellurin ") + PROJECT_VERSION_TEXT + "\n", 0), 0u) << run.out;
  // The plug-in beside the real program (the link is followed).
  EXPECT_NE(run.out.find(std::string("\nМодуль: Zorvik v") + PROJECT_VERSION_TEXT), std::string::npos)
      << run.out;
  EXPECT_TRUE(HomeIsEmpty());
}

TEST_F(CommandLineTest, AnUnknownOptionIsRefusedInRussian) {
  const TRun run = Tellurin("--no-such-option");
  // The exact code is left open; the texts below show that the program itself refused the option.
  EXPECT_NE(run.exit, 0) << run.out;
  EXPECT_NE(run.out.find("Неизвестный параметр"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no-such-option"), std::string::npos) << run.out;
}

}  // namespace
