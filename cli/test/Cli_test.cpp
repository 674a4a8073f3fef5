// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli run as a process against the simulated phone.
#include <signal.h>

#include <functional>
#include <map>
#include <regex>

#include "cli/test/CliFixture.h"

namespace {

using namespace clitest;

// Linux keeps one entry per thread under /proc/PID/task, so counting the entries counts the
// threads. The process must still exist, since the iterator throws when the folder is gone. The
// one caller asks while the child is stopped, so no thread can start or end during the count.
size_t ThreadCount(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<size_t>(std::distance(fs::directory_iterator(tasks), fs::directory_iterator()));
}

TEST_F(CliTest, InfoListAndRawCommand) {
  RunResult info = Run({"info"});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(info.out, "Manufacturer: SAMSUNG\nModel: SGH-X100\nSerial: 354000000000001\n");

  WriteAll(root_ / "a/java/Game.jar", std::string(700, 'x'));
  RunResult ls = Run({"ls", "-l", "/java"});
  EXPECT_EQ(ls.code, 0) << ls.err;
  EXPECT_EQ(ls.out, "-        700  Game.jar\n") << "no \"..\" of its own";

  RunResult root = Run({"ls", "/"});
  EXPECT_EQ(root.code, 0) << root.err;
  EXPECT_NE(root.out.find("java/\n"), std::string::npos) << root.out;
  EXPECT_EQ(root.out.find(".."), std::string::npos) << root.out;

  // Several folders, each under its name; a missing one is its own line.
  WriteAll(root_ / "a/Other/notes.txt", "n");
  RunResult several = Run({"ls", "/java", "/nosuch", "/Other"});
  EXPECT_EQ(several.code, 4);
  EXPECT_EQ(several.out, "/java:\nGame.jar\n\n/nosuch:\n\n/Other:\nnotes.txt\n");
  EXPECT_EQ(several.err, "zorvik-cli: no such folder: /nosuch\n");

  // The modes differ in the port's threads: the overlapped port reads and
  // writes on threads of its own, the blocking one on the caller's.
  std::map<std::string, size_t> threads;
  for (const char* mode : {"blocking", "overlapped"}) {
    auto cli = StopAtFirstLine({"--mode", mode, "at", "AT+CGMM"});
    threads[mode] = ThreadCount(cli->pid());
    kill(cli->pid(), SIGCONT);
    const Finished at = cli->Wait();
    EXPECT_EQ(at.code, 0) << mode << at.err;
    EXPECT_EQ(at.out, "SGH-X100\nOK\n") << mode;
  }
  EXPECT_EQ(threads["blocking"], 1u);
  EXPECT_GE(threads["overlapped"], 3u);
}

TEST_F(CliTest, FileCommandsAndTheirExitCodes) {
  // The text imitates the phone's own replies, with an empty line and a line starting with ERROR.
  // A transfer that took file bytes for an answer would fail or cut the copy, which the comparison
  // of copy.txt at the end would show.
  std::string data = "line one\r\n\r\nERROR inside the data\r\n" + std::string(1500, 'z');
  WriteAll(work_ / "pc/notes.txt", data);

  // The order matters, because each case starts from what the earlier ones left. The first put
  // creates the file, so the second meets it and ends with 5, and -f then replaces it. The mv
  // takes the name away, the first rm erases the moved file, and the second finds nothing and ends
  // with 4.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"put", "notes.txt", "/Other"}, 0},
      {{"put", "notes.txt", "/Other"}, 5},  // exists, no --force
      {{"-f", "put", "notes.txt", "/Other"}, 0},
      {{"put", "missing.txt", "/Other"}, 4},
      {{"put", "notes.txt", "/System"}, 7},  // read-only folder
      {{"get", "/Other/notes.txt", "copy.txt"}, 0},
      {{"get", "/Other/notes.txt", "copy.txt"}, 5},
      {{"get", "/Other/absent.txt", "absent.txt"}, 4},
      {{"mv", "/Other/notes.txt", "/Other/moved.txt"}, 0},
      {{"rm", "/Other/moved.txt"}, 0},
      {{"rm", "/Other/moved.txt"}, 4},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
    // Only failures have their error output checked: without -q a successful transfer writes its
    // progress there too.
    if (c.code != 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
      EXPECT_EQ(r.err.rfind("zorvik-cli: ", 0), 0u) << r.err;
    }
  }
  EXPECT_EQ(ReadAll(work_ / "pc/copy.txt"), data);
  EXPECT_FALSE(fs::exists(root_ / "a/Other/notes.txt"));
  EXPECT_FALSE(fs::exists(root_ / "a/Other/moved.txt"));
  EXPECT_FALSE(fs::exists(work_ / "pc/absent.txt"));
  // Runs after refused and failed commands as well as good ones, so a work file left behind by any
  // of them is caught.
  for (const auto& e : fs::directory_iterator(work_ / "pc"))
    EXPECT_EQ(e.path().filename().string().find(".zorvik-cli-"), std::string::npos) << e.path();
}

// A sample suite copied into the PC folder under another name, its .jad
// text changed by `edit`.
void CopySampleGame(const fs::path& folder, const std::string& sample, const std::string& name,
                    const std::function<std::string(std::string)>& edit = nullptr) {
  // The folder must exist already, as copy_file does not create it. Only the .jad goes through
  // edit while the .jar is copied as it is, which is how a test makes the two disagree.
  const fs::path games = fs::path(TEST_SOURCE_DIR) / "app/sample/Base/games";
  fs::copy_file(games / (sample + ".jar"), folder / (name + ".jar"), fs::copy_options::overwrite_existing);
  std::string jad = ReadAll(games / (sample + ".jad"));
  WriteAll(folder / (name + ".jad"), edit ? edit(jad) : jad);
}

// Changes the first occurrence only. When from is absent the text comes back unchanged, so a
// refusal test built on it would see its game accepted and fail.
std::string ReplaceText(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(CliTest, InstallUploadsEveryPairAndRebuildsOnce) {
  CopySampleGame(work_ / "pc", "snake3d", "Snake");
  CopySampleGame(work_ / "pc", "tetra", "Tetris");
  RunResult r = Run({"install", "Snake.jad", "Tetris.jad"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* f : {"Snake_suite.jad", "Snake_suite.jar", "Tetris_suite.jad", "Tetris_suite.jar"})
    EXPECT_TRUE(fs::exists(root_ / "a/java" / f)) << f;
  EXPECT_EQ(r.out,
            "/java/Snake_suite.jad\n/java/Snake_suite.jar\n/java/Tetris_suite.jad\n/java/Tetris_suite.jar\n");
  // The progress of an install, as that of put: each file's bytes in the
  // run's, and the registry's line once.
  EXPECT_NE(r.err.find("[4/4] Tetris.jar  0 B / "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" run "), std::string::npos) << r.err;
  // The rebuild is none of the run's files: no counter, none past the total.
  const std::regex counter(R"(\[(\d+)/(\d+)\])");
  for (auto m = std::sregex_iterator(r.err.begin(), r.err.end(), counter); m != std::sregex_iterator(); ++m)
    EXPECT_LE(std::stoi((*m)[1]), std::stoi((*m)[2])) << r.err;
  EXPECT_NE(r.err.find("\nJava registry 100%\n"), std::string::npos) << r.err;
  const size_t registryLine = r.err.find("Java registry 0%\n");
  EXPECT_NE(registryLine, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Java registry 0%\n", registryLine + 1), std::string::npos) << r.err;
  // Registry records: a 2-byte big-endian length, then the entry.
  std::string registry = ReadAll(root_ / "a/java/suitesList.utf");
  std::vector<std::string> entries;
  for (size_t at = 0; at + 2 <= registry.size();) {
    size_t n = static_cast<unsigned char>(registry[at]) * 256u + static_cast<unsigned char>(registry[at + 1]);
    entries.push_back(registry.substr(at + 2, n));
    at += 2 + n;
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"Snake_", "Tetris_"}));
  // The registry is written once, at the end, after the four uploads.
  std::vector<std::string> writes;
  for (const auto& line : sim_->commandLog())
    if (line.rfind("AT+FSFW=", 0) == 0) writes.push_back(line);
  ASSERT_EQ(writes.size(), 6u) << sim_->logText();
  EXPECT_NE(writes[4].find("\"suitesList.utf\""), std::string::npos) << writes[4];
  EXPECT_NE(writes[5].find("\"suitesName.utf\""), std::string::npos) << writes[5];

  // Installing the same game again replaces the copy on the phone.
  WriteAll(root_ / "a/java/Snake_suite.jar", "stale");
  RunResult again = Run({"install", "Snake.jad"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(ReadAll(root_ / "a/java/Snake_suite.jar"), ReadAll(work_ / "pc/Snake.jar"));

  RunResult missing = Run({"install", "Snake.jad", "Nothing.jad"});
  EXPECT_EQ(missing.code, 4);
}

// A phone lost half-way through an install is named as lost, as for any
// copy, and nothing is registered; an ERROR of the phone is a write error.
TEST_F(CliTest, AnInstallCutShortSaysWhy) {
  CopySampleGame(work_ / "pc", "snake3d", "Snake");
  struct Case {
    phonesim::FaultKind fault;
    int code;
    std::string lastLine;
  };
  const Case cases[] = {
      {phonesim::FaultKind::HangUp, 11,
       "zorvik-cli: the phone was unplugged (" + sim_->slavePath() + " is gone)\n"},
      {phonesim::FaultKind::Error, 7, "zorvik-cli: write error: /java/Snake_suite.jar\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    sim_->clearFaults();
    sim_->addFault({c.fault, "AT+FSFW=-1,\"Snake_suite.jar\"", 300});
    RunResult r = Run({"-q", "install", "Snake.jad"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.lastLine)) << r.err;
    EXPECT_FALSE(fs::exists(work_ / "phone/a/java/suitesList.utf"));
    // A phone that still answers gets its .jad erased again: a later rebuild
    // would register a game without its archive.
    if (c.fault == phonesim::FaultKind::Error) {
      EXPECT_FALSE(fs::exists(work_ / "phone/a/java/Snake_suite.jad"));
    }
  }
}

// A rebuild is reported done only when the phone holds the registry it wrote.
TEST_F(CliTest, CompileFailsWhenThePhoneDoesNotTakeTheRegistry) {
  CopySampleGame(work_ / "pc", "snake3d", "Snake");
  ASSERT_EQ(Run({"install", "Snake.jad"}).code, 0);
  struct Case {
    phonesim::FaultKind fault;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {phonesim::FaultKind::Error, 7,
       "zorvik-cli: the phone did not take the registry file suitesList.utf\n"},
      {phonesim::FaultKind::HangUp, 11,
       "zorvik-cli: the phone was unplugged (" + sim_->slavePath() + " is gone)\n"},
  };
  for (const Case& c : cases) {
    sim_->clearFaults();
    sim_->addFault({c.fault, "AT+FSFW", 0});
    RunResult r = Run({"-q", "compile"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err, c.line);
  }
  sim_->clearFaults();
  EXPECT_EQ(Run({"compile"}).code, 0);
}

// A game that would fail on the phone is refused before anything is sent,
// in one line that says why, unless --force.
TEST_F(CliTest, InstallRefusesGamesThatFailTheirChecks) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> edit;
    const char* why;
  } cases[] = {
      {"Sized",
       [](const std::string& j) { return ReplaceText(j, "MIDlet-Jar-Size: 584", "MIDlet-Jar-Size: 9000"); },
       "the .jar has 584 bytes, its .jad says 9000"},
      {"Newer", [](const std::string& j) { return ReplaceText(j, "MIDP-1.0", "MIDP-2.0"); },
       "the game needs MIDP-2.0, the SGH-X100 runs MIDP-1.0"},
      {"Other",
       [](const std::string& j) { return ReplaceText(j, "MIDlet-Version: 2.1", "MIDlet-Version: 2.2"); },
       "MIDlet-Version differs: \"2.2\" in the .jad, \"2.1\" in the manifest"},
      {"Two Words", nullptr, "the phone would store Two Words_suite.jad as Two_Words_suite.jad"},
  };
  CopySampleGame(work_ / "pc", "tetra", "Good");
  for (const Case& c : cases) {
    const std::string jad = std::string(c.name) + ".jad";
    CopySampleGame(work_ / "pc", "snake3d", c.name, c.edit);
    // Good.jad comes first and passes its checks, yet it must not be uploaded either: all games
    // are checked before the first write. The log is not cleared between cases, which works
    // because no case may write at all.
    RunResult r = Run({"install", "Good.jad", jad});
    EXPECT_EQ(r.code, 2) << c.name << r.err;
    EXPECT_EQ(r.err, "zorvik-cli: " + jad + ": " + c.why + " (--force installs it anyway)\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
    for (const auto& line : sim_->commandLog()) EXPECT_NE(line.rfind("AT+FSFW=", 0), 0u) << c.name << line;
  }
  // Uses the pair the loop left in the PC folder, whose .jad still asks for MIDP-2.0.
  RunResult forced = Run({"--force", "install", "Newer.jad"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_TRUE(fs::exists(root_ / "a/java/Newer_suite.jar"));
}

TEST_F(CliTest, UsageAndUnreachablePhone) {
  EXPECT_EQ(Run({}, false).code, 2);
  EXPECT_EQ(Run({"frobnicate"}).code, 2);
  EXPECT_EQ(Run({"--port", "COM0", "info"}, false).code, 2);
  EXPECT_EQ(Run({"get"}).code, 2);
  RunResult help = Run({"--help"}, false);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("install GAME.jad"), std::string::npos);

  // An option of other commands is refused before anything is done.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"ls", "--verify", "/"}, {"--delete", "get", "/java/a.jad"}, {"info", "-r"}, {"rm", "-f", "/a"}}) {
    RunResult refused = Run(args);
    EXPECT_EQ(refused.code, 2) << args[0] << " " << args[1];
    EXPECT_NE(refused.err.find(" does not take "), std::string::npos) << refused.err;
  }
  EXPECT_TRUE(sim_->commandLog().empty());

  // A port that is not there: one language and one exit code, however named.
  const struct {
    std::string port, err;
  } missing[] = {
      {"/dev/no-such-tty", "zorvik-cli: no such port: /dev/no-such-tty\n"},
      {"COM99", "zorvik-cli: no such port: COM99 (no ports/ link and no such ttyACM/ttyUSB device)\n"},
      {"/dev/null", "zorvik-cli: not a serial port: /dev/null\n"},
  };
  for (const auto& m : missing) {
    RunResult r = Run({"--port", m.port, "info"}, false);
    EXPECT_EQ(r.code, 3) << m.port;
    EXPECT_EQ(r.err, m.err);
  }

  sim_->addFault({phonesim::FaultKind::Silent, "ATZ"});
  RunResult silent = Run({"info"});
  EXPECT_EQ(silent.code, 3) << silent.err;
  // One line, naming the device given, never the COM number it was linked under.
  EXPECT_EQ(silent.err.rfind("zorvik-cli: Ошибка: телефон не отвечает на " + sim_->slavePath() +
                                 ". Устройство " + sim_->slavePath() + " не ответило «OK» на ATZ",
                             0),
            0u)
      << silent.err;
  EXPECT_EQ(std::count(silent.err.begin(), silent.err.end(), '\n'), 1) << silent.err;
  EXPECT_EQ(silent.err.find("COM"), std::string::npos) << silent.err;
}

}  // namespace

namespace {

// On an English desktop the plug-in speaks English, and the program still
// reads it: a listing's ticks are no progress, the registry rebuild's
// uploads are recognised, and the plug-in's own words make the error line.
TEST_F(CliTest, AnEnglishDesktopGetsThePluginsWordsInEnglish) {
  struct EnglishDesktop {
    EnglishDesktop() { setenv("LANG", "en_US.UTF-8", 1); }
    ~EnglishDesktop() { setenv("LANG", "ru_RU.UTF-8", 1); }
  } english;
  WriteAll(work_ / "pc/notes.txt", "notes");
  RunResult put = Run({"put", "notes.txt", "/Other"});
  EXPECT_EQ(put.code, 0) << put.err;
  EXPECT_EQ(put.err.find("Listing files"), std::string::npos) << put.err;

  CopySampleGame(work_ / "pc", "tetra", "Tetris");
  RunResult install = Run({"-v", "install", "Tetris.jad"});
  EXPECT_EQ(install.code, 0) << install.err;
  EXPECT_NE(install.err.find("\nUploading file /java/Tetris_suite.jar\n"), std::string::npos) << install.err;
  EXPECT_NE(install.err.find("\nUploading file suitesList.utf\n"), std::string::npos) << install.err;
  EXPECT_NE(install.err.find("\nJava registry 100%\n"), std::string::npos) << install.err;

  sim_->addFault({phonesim::FaultKind::Silent, "ATZ"});
  RunResult silent = Run({"info"});
  EXPECT_EQ(silent.code, 3) << silent.err;
  EXPECT_EQ(silent.err.rfind("zorvik-cli: Error: the phone does not answer on " + sim_->slavePath() +
                                 ". The device " + sim_->slavePath() + " did not answer “OK” to ATZ",
                             0),
            0u)
      << silent.err;
}

// The work folders of the run with that PID under /tmp.
std::vector<fs::path> WorkFoldersOf(pid_t pid) {
  std::vector<fs::path> found;
  const std::string prefix = "zorvik-cli-" + std::to_string(pid) + "-";
  for (const auto& e : fs::directory_iterator("/tmp"))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

size_t EntriesIn(const fs::path& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Ctrl-C in the middle of a download: the run stops, takes its work file and
// port link away and says "aborted" with its own code.
TEST_F(CliTest, InterruptStopsTheRunAndLeavesNothingBehind) {
  WriteAll(root_ / "a/Other/big.bin", std::string(20000, 'b'));
  // The phone falls silent after 1000 bytes, so the run is held in the transfer.
  sim_->addFault({phonesim::FaultKind::Silent, "AT+FSFR=-1,\"big.bin\"", 1000});
  fs::create_directories(work_ / "dl");
  CliProcess cli(work_, {"--port", sim_->slavePath(), "get", "/Other/big.bin", "dl/"});
  for (int i = 0; i < 1000 && EntriesIn(work_ / "dl") == 0; ++i) usleep(10000);
  ASSERT_EQ(EntriesIn(work_ / "dl"), 1u) << "the work file of the download";
  ASSERT_EQ(WorkFoldersOf(cli.pid()).size(), 1u);
  kill(cli.pid(), SIGINT);
  const clitest::Finished f = cli.Wait();
  EXPECT_EQ(f.code, 8) << f.err;
  EXPECT_TRUE(f.err.ends_with("\nzorvik-cli: aborted\n")) << f.err;
  EXPECT_EQ(EntriesIn(work_ / "dl"), 0u);
  EXPECT_TRUE(WorkFoldersOf(cli.pid()).empty());
}

// What a run that died left (its work folder, a download's work file) is
// removed by the next run; what a live run holds is left alone.
TEST_F(CliTest, TheNextRunRemovesWhatADeadRunLeft) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const fs::path deadFolder = "/tmp/zorvik-cli-" + std::to_string(dead) + "-AbCdEf";
  WriteAll(deadFolder / "zorvik/ports/com255", "");
  const fs::path deadPart = work_ / "pc/dl" / (".zorvik-cli-" + std::to_string(dead) + "-x.txt");
  WriteAll(deadPart, "half");
  WriteAll(work_ / "pc/dl/.zorvik-cli-notes.txt", "not a work name");

  auto live = StopAtFirstLine({"info"});
  const auto liveFolders = WorkFoldersOf(live->pid());
  ASSERT_EQ(liveFolders.size(), 1u);
  RunResult ports = Run({"ports"}, false);
  EXPECT_EQ(ports.code, 0) << ports.err;
  EXPECT_FALSE(fs::exists(deadFolder));
  EXPECT_TRUE(fs::exists(liveFolders[0])) << "the stopped run is alive";

  const pid_t killed = live->pid();
  live.reset();  // killed outright: its folder stays behind
  ASSERT_TRUE(fs::exists(liveFolders[0]));
  StartPhone(root_);  // the killed run's claim on the line outlives it
  WriteAll(root_ / "a/Other/x.txt", "whole");
  RunResult get = Run({"get", "/Other/x.txt", "dl/"});
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(ReadAll(work_ / "pc/dl/x.txt"), "whole");
  EXPECT_FALSE(fs::exists(deadPart));
  EXPECT_TRUE(fs::exists(work_ / "pc/dl/.zorvik-cli-notes.txt"));
  EXPECT_TRUE(WorkFoldersOf(killed).empty());
}

}  // namespace

namespace {

// A cable pulled during a transfer (the line hangs up and its device node
// goes away, the phone coming back under another one) is told as such with
// its own code; the next run on the new device goes on.
TEST_F(CliTest, APulledCableIsToldAsSuch) {
  WriteAll(root_ / "a/Other/big.bin", std::string(20000, 'b'));
  struct Case {
    std::vector<std::string> args;
    fs::path lands;  // what the run leaves on the PC when it goes through
  };
  const Case cases[] = {
      {{"-q", "get", "/Other/big.bin", "big.bin"}, work_ / "pc/big.bin"},
      {{"-q", "backup", "bk"}, work_ / "pc/bk/Other/big.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const std::string before = sim_->slavePath();
    sim_->clearFaults();
    sim_->addFault({phonesim::FaultKind::HangUp, "AT+FSFR=-1,\"big.bin\"", 1000});
    RunResult pulled = Run(c.args);
    EXPECT_EQ(pulled.code, 11) << pulled.err;
    // The unplugging alone: no read error that would blame the PC.
    EXPECT_EQ(pulled.err, "zorvik-cli: the phone was unplugged (" + before + " is gone)\n");
    EXPECT_FALSE(fs::exists(c.lands));

    ASSERT_NE(sim_->slavePath(), before);
    sim_->clearFaults();
    RunResult again = Run(c.args);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(ReadAll(c.lands), std::string(20000, 'b'));
  }
}

}  // namespace

namespace {

// What the phone says reaches the terminal with its control bytes made
// visible: an escape sequence in a serial number cannot drive the terminal.
TEST_F(CliTest, ThePhonesTextNeverDrivesTheTerminal) {
  phonesim::Options o;
  o.serial = "354\x1b[2J001";
  StartPhone(root_, o);
  RunResult info = Run({"info"});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("Serial: 354\\x1b[2J001\n"), std::string::npos) << info.out;
  RunResult at = Run({"at", "AT+CGSN"});
  EXPECT_EQ(at.code, 0) << at.err;
  EXPECT_EQ(at.out, "354\\x1b[2J001\nOK\n");
}

}  // namespace
