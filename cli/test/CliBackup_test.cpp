// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli backup and restore against the simulated phone: what lands in
// the backup folder and its manifest, what a second run asks of the phone,
// interrupted runs resumed, and a restore that gives back the same phone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <zlib.h>

#include <map>

#include "cli/test/CliFixture.h"

namespace {

using namespace clitest;

// path -> "size crc" of a manifest's file lines (their times left out).
std::map<std::string, std::string> ManifestFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::istringstream in(ReadAll(folder / "zorvik-backup.manifest"));
  std::string key, size, crc, time, path;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    if (fields >> key && key == "file" && fields >> size >> crc >> time &&
        std::getline(fields >> std::ws, path))
      files[path] = size + " " + crc;
  }
  return files;
}

std::string SizeAndCrc(const std::string& data) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  return std::to_string(data.size()) + " " + crc;
}

class BackupTest : public CliTest {
 protected:
  // A phone in use: files of every kind, names the plug-in would change on
  // an ordinary upload, an empty file and one in the read-only folder.
  void FillPhone() {
    files_ = {
        {"java/Snake_suite.jad", "MIDlet-Name: Snake\r\nMIDlet-Jar-URL: Snake_suite.jar\r\n"},
        {"java/Snake_suite.jar", std::string(3000, 'j')},
        {"java/suitesList.utf", std::string("\0\x06Snake_", 8)},
        {"java/suitesName.utf", "Zemby"},
        {"Pictures/logo.ani", std::string(2048, '\x1f')},
        {"Pictures/PHOTO.JPG", "\xff\xd8 jpeg bytes"},
        {"Sounds/melody01.mel", "MMMD melody"},
        {"Sounds/Song.mmf", "MMMD song"},
        {"Other/read.me.TXT", std::string(5000, 'r') + "\r\nERROR inside\r\n"},
        {"Other/empty.txt", ""},
        {"System/firmware.bin", "firmware"},
    };
    for (const auto& [path, data] : files_) WriteAll(root_ / "a" / path, data);
  }
  std::map<std::string, std::string> Expected() const {
    std::map<std::string, std::string> m;
    for (const auto& [path, data] : files_) m["/" + path] = SizeAndCrc(data);
    return m;
  }
  // A phone with nothing on it but its folders and firmware.
  void EmptyPhone(const char* name) {
    StartPhone(work_ / name);
    WriteAll(root_ / "a/System/firmware.bin", "firmware");
  }

  // The backup run again after a cut in the jar: it begins with the jar and
  // does not fetch again the files finished before it.
  void ResumeFromTheJar() {
    sim_->clearLog();
    RunResult resumed = Run({"-q", "backup", "bk"});
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    std::vector<std::string> fetched = Sent("AT+FSFR");
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched.front(), "AT+FSFR=-1,\"Snake_suite.jar\"");
    EXPECT_LT(fetched.size(), 8u) << "the files fetched before the cut are not fetched again";
    EXPECT_EQ(ManifestFiles(work_ / "pc/bk"), Expected());
  }

  std::map<std::string, std::string> files_;
};

TEST_F(BackupTest, BackupCopiesEveryFileAndTheSecondAsksOnlyForListings) {
  FillPhone();
  RunResult first = Run({"-q", "backup", "bk"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, "") << "quiet: nothing but errors";
  EXPECT_EQ(first.err, "");
  for (const auto& [path, data] : files_) EXPECT_EQ(ReadAll(work_ / "pc/bk" / path), data) << path;
  EXPECT_EQ(ManifestFiles(work_ / "pc/bk"), Expected());
  const std::string manifest = ReadAll(work_ / "pc/bk/zorvik-backup.manifest");
  EXPECT_NE(manifest.find("\nmodel SGH-X100\nserial 354000000000001\ntime 20"), std::string::npos)
      << manifest;

  sim_->clearLog();
  RunResult second = Run({"backup", "bk"});
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_TRUE(Sent("AT+FSFR").empty()) << sim_->logText();
  EXPECT_EQ(second.out, "0 fetched, 11 unchanged\n");

  // A file that changed size, a new one and one gone from the phone.
  WriteAll(root_ / "a/Other/read.me.TXT", "shorter");
  WriteAll(root_ / "a/Other/new.txt", "new");
  fs::remove(root_ / "a/Pictures/logo.ani");
  sim_->clearLog();
  RunResult dry = Run({"--dry-run", "backup", "bk"});
  EXPECT_EQ(dry.out,
            "would fetch /Other/new.txt (3 bytes)\nwould fetch /Other/read.me.TXT (7 bytes)\n"
            "would keep /Pictures/logo.ani (no longer on the phone)\n");
  EXPECT_TRUE(Sent("AT+FSFR").empty());
  RunResult third = Run({"-q", "--delete", "backup", "bk"});
  ASSERT_EQ(third.code, 0) << third.err;
  EXPECT_EQ(Sent("AT+FSFR").size(), 2u) << sim_->logText();
  EXPECT_EQ(ReadAll(work_ / "pc/bk/Other/read.me.TXT"), "shorter");
  EXPECT_FALSE(fs::exists(work_ / "pc/bk/Pictures/logo.ani"));
  EXPECT_EQ(ManifestFiles(work_ / "pc/bk").count("/Pictures/logo.ani"), 0u);

  // Same size, other bytes: only --verify finds it.
  WriteAll(root_ / "a/Sounds/Song.mmf", "MMMD SONG");
  RunResult verify = Run({"--verify", "backup", "bk"});
  EXPECT_EQ(verify.code, 0) << verify.err;
  EXPECT_NE(verify.out.find("changed /Sounds/Song.mmf\n"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("verified /Other/new.txt\n"), std::string::npos) << verify.out;
  EXPECT_EQ(ReadAll(work_ / "pc/bk/Sounds/Song.mmf"), "MMMD SONG");
}

// Phone files under the backup's own names are left out, each with a line:
// a copy of them would overwrite the manifest or pass for a killed run's work.
TEST_F(BackupTest, TheBackupsOwnNamesAreLeftOut) {
  FillPhone();
  WriteAll(root_ / "a/zorvik-backup.manifest", "a phone file");
  WriteAll(root_ / "a/Other/.zorvik-cli-7-x.txt", "another");
  RunResult r = Run({"-q", "backup", "bk"});
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.err,
            "zorvik-cli: left out, a name the backup keeps for itself: /Other/.zorvik-cli-7-x.txt\n"
            "zorvik-cli: left out, a name the backup keeps for itself: /zorvik-backup.manifest\n"
            "zorvik-cli: incomplete: 2 files of the phone left out\n");
  EXPECT_EQ(ManifestFiles(work_ / "pc/bk"), Expected());
}

// A line dropped (or a phone error) part-way through a file: the files
// before it are in the backup and its manifest, nothing of the cut file is,
// and the next run fetches only what is still missing.
TEST_F(BackupTest, InterruptedBackupResumesWhereItStopped) {
  const struct {
    phonesim::FaultKind kind;
    long afterBytes;
    int code;
  } faults[] = {{phonesim::FaultKind::HangUp, 2500, 11}, {phonesim::FaultKind::Error, 700, 6}};
  for (const auto& f : faults) {
    SCOPED_TRACE(f.code);
    fs::remove_all(work_ / "pc/bk");
    FillPhone();
    sim_->addFault({f.kind, "AT+FSFR=-1,\"Snake_suite.jar\"", f.afterBytes});
    RunResult cut = Run({"-q", "backup", "bk"});
    EXPECT_EQ(cut.code, f.code) << cut.err;
    EXPECT_FALSE(fs::exists(work_ / "pc/bk/java/Snake_suite.jar"));
    auto partial = ManifestFiles(work_ / "pc/bk");
    EXPECT_EQ(partial.count("/java/Snake_suite.jar"), 0u);
    EXPECT_TRUE(partial.count("/Other/read.me.TXT")) << "fetched before the cut";
    // What a killed run leaves: a work file, removed by the next run.
    WriteAll(work_ / "pc/bk/java/.zorvik-cli-99999-Snake_suite.jar", "half");

    ResumeFromTheJar();
    EXPECT_FALSE(fs::exists(work_ / "pc/bk/java/.zorvik-cli-99999-Snake_suite.jar"));
  }
}

// The run killed outright while a file is coming in: its work file stays
// behind, nothing of the file is in the backup or the manifest, and the next
// run removes the work file and fetches what is missing.
TEST_F(BackupTest, KilledBackupResumes) {
  FillPhone();
  // The phone falls silent after 1000 bytes of the jar, so the run is held there.
  sim_->addFault({phonesim::FaultKind::Silent, "AT+FSFR=-1,\"Snake_suite.jar\"", 1000});
  const std::string port = sim_->slavePath(), folder = (work_ / "pc/bk").string();
  const char* argv[] = {ZORVIK_CLI, "-q", "--port", port.c_str(), "backup", folder.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ZORVIK_CLI, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Killed once the jar's first record is in (the run has asked for the
  // next one, which stops short).
  auto goOnsAfterJar = [this] {
    int n = -1;
    for (const auto& line : sim_->commandLog())
      if (line == "AT+FSFR=-1,\"Snake_suite.jar\"")
        n = 0;
      else if (n >= 0 && line == "##>")
        ++n;
    return n;
  };
  for (int i = 0; i < 6000 && goOnsAfterJar() < 2; ++i) usleep(10000);
  EXPECT_GE(goOnsAfterJar(), 2) << sim_->logText();
  // What the run has written of the jar so far lies under its work names.
  auto workFiles = [this] {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(work_ / "pc/bk", ec))
      if (e.path().filename().string().rfind(".zorvik-cli-", 0) == 0) found.push_back(e.path().string());
    return found;
  };
  EXPECT_EQ(workFiles().size(), 1u);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // The killed run's exclusive claim on the pseudo-terminal outlives it (the
  // simulated phone keeps the line open): the cable is plugged in afresh.
  StartPhone(root_);
  EXPECT_FALSE(fs::exists(work_ / "pc/bk/java/Snake_suite.jar"));
  EXPECT_EQ(ManifestFiles(work_ / "pc/bk").count("/java/Snake_suite.jar"), 0u);

  ResumeFromTheJar();
  EXPECT_TRUE(workFiles().empty());
}

TEST_F(BackupTest, RestoreIntoAnEmptyPhoneGivesTheSameManifest) {
  FillPhone();
  ASSERT_EQ(Run({"-q", "backup", "bk"}).code, 0);
  EmptyPhone("fresh");

  RunResult dry = Run({"--dry-run", "restore", "bk"});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_NE(dry.out.find("would upload /Pictures/PHOTO.JPG (13 bytes)\n"), std::string::npos) << dry.out;
  EXPECT_TRUE(Sent("AT+FSFW").empty());

  sim_->clearLog();
  RunResult restore = Run({"-q", "restore", "bk"});
  ASSERT_EQ(restore.code, 0) << restore.err;
  // Under the phone's names exactly: no conversion, suite ending or slot name.
  for (const auto& [path, data] : files_) EXPECT_EQ(ReadAll(root_ / "a" / path), data) << path;
  EXPECT_FALSE(fs::exists(root_ / "a/Sounds/melody02.mel"));
  // The registry is rebuilt once, at the end.
  EXPECT_EQ(Sent("AT+FSFW=-1,\"suitesName.utf\"").size(), 2u) << sim_->logText();
  EXPECT_EQ(Sent("AT+FSFW").back().rfind("AT+FSFW=-1,\"suitesName.utf\"", 0), 0u);

  ASSERT_EQ(Run({"-q", "backup", "again"}).code, 0);
  EXPECT_EQ(ManifestFiles(work_ / "pc/again"), ManifestFiles(work_ / "pc/bk"));

  sim_->clearLog();
  RunResult twice = Run({"-q", "restore", "bk"});
  EXPECT_EQ(twice.code, 0) << twice.err;
  EXPECT_TRUE(Sent("AT+FSFW").empty()) << sim_->logText();
}

TEST_F(BackupTest, RestoreCutMidwayCompletesWhenRunAgain) {
  FillPhone();
  ASSERT_EQ(Run({"-q", "backup", "bk"}).code, 0);
  EmptyPhone("fresh");
  WriteAll(root_ / "a/Other/extra.txt", "not in the backup");
  sim_->addFault({phonesim::FaultKind::HangUp, "AT+FSFW=-1,\"read.me.TXT\"", 2000});
  RunResult cut = Run({"-q", "restore", "bk"});
  EXPECT_EQ(cut.code, 11) << cut.err;  // the line hung up: unplugged
  EXPECT_FALSE(fs::exists(root_ / "a/Other/read.me.TXT"));

  RunResult again = Run({"--delete", "restore", "bk"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("erased /Other/extra.txt\n"), std::string::npos) << again.out;
  ASSERT_EQ(Run({"-q", "backup", "again"}).code, 0);
  EXPECT_EQ(ManifestFiles(work_ / "pc/again"), ManifestFiles(work_ / "pc/bk"));
}

// A cable pulled while a verifying restore reads the phone's copies back
// ends the run with the unplugging, told once.
TEST_F(BackupTest, AVerifyingRestoreUnpluggedWhileCheckingSaysSoOnce) {
  FillPhone();
  ASSERT_EQ(Run({"-q", "backup", "bk"}).code, 0);
  const std::string before = sim_->slavePath();
  sim_->addFault({phonesim::FaultKind::HangUp, "AT+FSFR=-1,\"read.me.TXT\"", 0});
  RunResult cut = Run({"-q", "--verify", "restore", "bk"});
  EXPECT_EQ(cut.code, 11) << cut.err;
  EXPECT_EQ(cut.err, "zorvik-cli: the phone was unplugged (" + before + " is gone)\n");
}

TEST_F(BackupTest, RestoreRefusesWhatItCannotDoWhole) {
  FillPhone();
  ASSERT_EQ(Run({"-q", "backup", "bk"}).code, 0);
  const fs::path manifest = work_ / "pc/bk/zorvik-backup.manifest";
  const std::string good = ReadAll(manifest);
  EmptyPhone("fresh");

  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string manifest;
    const char* message;
    int code;
  } cases[] = {
      {edited("model SGH-X100", "model SGH-X600"), "the backup is of a SGH-X600, the phone is a SGH-X100", 2},
      {edited("/Other/empty.txt", "/Other/say \"hi\".txt"), "the phone cannot hold this name", 2},
      {edited("/Other/empty.txt", "/Other/" + std::string(44, 'n')), "the phone cannot hold this name", 2},
      {edited("/Other/empty.txt", "/Other/../../outside.txt"), "is not a file line", 6},
  };
  for (const auto& c : cases) {
    WriteAll(manifest, c.manifest);
    sim_->clearLog();
    RunResult r = Run({"-q", "restore", "bk"});
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(Sent("AT+FSFW").empty() && Sent("AT+FSFE").empty()) << sim_->logText();
  }
  WriteAll(manifest, cases[0].manifest);
  EXPECT_EQ(Run({"-q", "--force", "restore", "bk"}).code, 0);

  // A backup copy changed since: not restored, the rest is.
  WriteAll(manifest, good);
  EmptyPhone("third");
  WriteAll(work_ / "pc/bk/Sounds/Song.mmf", "MMMD sonG");
  RunResult r = Run({"-q", "restore", "bk"});
  EXPECT_EQ(r.code, 6);
  EXPECT_NE(r.err.find("changed since the backup"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(root_ / "a/Sounds/Song.mmf"));
  EXPECT_TRUE(fs::exists(root_ / "a/Other/read.me.TXT"));
}

}  // namespace

namespace {

// Names that firmware or an earlier program left on the phone, each with
// what the PC holds it under (on the simulated phone's disk "/" and the
// names of dots are kept as %2F and %2E).
struct HostileName {
  std::string disk, pc;
};
const HostileName kHostile[] = {
    {"a%2Fb.txt", "a%2Fb.txt"}, {"back\\slash.txt", "back%5Cslash.txt"},      {"%2E%2E", "%2E%2E"},
    {" ..", "%20%2E%2E"},       {"bell\a\x1b[31m.txt", "bell%07%1B[31m.txt"},
};
// Escaped, too long for a PC file name.
const std::string kTooLong = "long" + std::string(100, '\x01') + ".txt";

bool HoldsControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\n') || u == 0x7F;
  });
}

TEST_F(BackupTest, HostileNamesAreKeptEscapedOrCountedNeverDropped) {
  FillPhone();
  for (const auto& h : kHostile) WriteAll(root_ / "a/Other" / h.disk, "hostile " + h.pc);
  WriteAll(root_ / "a/Other" / kTooLong, "long");

  RunResult ls = Run({"ls", "/Other"});
  EXPECT_EQ(ls.code, 0) << ls.err;
  for (const auto& h : kHostile) EXPECT_NE(ls.out.find(h.pc + "\n"), std::string::npos) << ls.out;
  EXPECT_FALSE(HoldsControlBytes(ls.out + ls.err)) << ls.out;
  EXPECT_NE(ls.err.find("names shown escaped"), std::string::npos) << ls.err;

  RunResult backup = Run({"backup", "bk"});
  EXPECT_EQ(backup.code, 10) << backup.err;
  EXPECT_FALSE(HoldsControlBytes(backup.out + backup.err)) << backup.out << backup.err;
  EXPECT_NE(backup.err.find("left out, a name longer than a PC file name may be: /Other/long%01%01"),
            std::string::npos)
      << backup.err;
  EXPECT_NE(backup.err.find("zorvik-cli: incomplete: 1 file of the phone left out\n"), std::string::npos)
      << backup.err;
  EXPECT_NE(backup.out.find(", 5 under escaped names\n"), std::string::npos) << backup.out;
  const auto manifest = ManifestFiles(work_ / "pc/bk");
  for (const auto& h : kHostile) {
    EXPECT_EQ(ReadAll(work_ / "pc/bk/Other" / h.pc), "hostile " + h.pc) << h.pc;
    EXPECT_EQ(manifest.at("/Other/" + h.pc), SizeAndCrc("hostile " + h.pc)) << h.pc;
  }
  for (const auto& e : fs::recursive_directory_iterator(work_ / "pc/bk"))
    EXPECT_FALSE(HoldsControlBytes(e.path().filename().string())) << e.path();

  fs::create_directories(work_ / "pc/got");
  fs::remove(root_ / "a/Other/empty.txt");  // the plug-in takes an empty file for a missing one
  RunResult get = Run({"-q", "-r", "get", "/Other", "got"});
  EXPECT_EQ(get.code, 10) << get.err;
  EXPECT_NE(get.err.find("zorvik-cli: incomplete: 1 file of the phone left out\n"), std::string::npos)
      << get.err;
  for (const auto& h : kHostile) EXPECT_EQ(ReadAll(work_ / "pc/got/Other" / h.pc), "hostile " + h.pc);

  // The manifest maps each escaped name back: a verifying restore reads the
  // phone's file under its exact name and finds it the backup's.
  sim_->clearLog();
  RunResult restore = Run({"--verify", "restore", "bk"});
  EXPECT_EQ(restore.code, 0) << restore.err;
  EXPECT_NE(restore.out.find("verified /Other/a%2Fb.txt\n"), std::string::npos) << restore.out;
  EXPECT_EQ(Sent("AT+FSFR=-1,\"a/b.txt\"").size(), 1u) << sim_->logText();
  EXPECT_EQ(Sent("AT+FSFR=-1,\"bell\a\x1b[31m.txt\"").size(), 1u) << sim_->logText();
  // Only the file taken off the phone above goes back.
  ASSERT_EQ(Sent("AT+FSFW").size(), 1u) << sim_->logText();
  EXPECT_EQ(Sent("AT+FSFW")[0].rfind("AT+FSFW=-1,\"empty.txt\"", 0), 0u);

  // A file gone from the phone goes back under its exact name (this phone
  // takes no such new name: the restore fails and says so).
  fs::remove(root_ / "a/Other/back\\slash.txt");
  sim_->clearLog();
  RunResult back = Run({"-q", "restore", "bk"});
  EXPECT_NE(back.code, 0);
  EXPECT_EQ(Sent("AT+FSFW=-1,\"back\\slash.txt\"").size(), 1u) << sim_->logText();
  EXPECT_NE(back.err.find("/Other/back%5Cslash.txt"), std::string::npos) << back.err;
}

// A file with the backup's size and other bytes: a plain restore leaves it,
// a verifying one puts the backup's bytes back and reads them again.
TEST_F(BackupTest, VerifyingRestoreComparesBytesNotSizes) {
  FillPhone();
  ASSERT_EQ(Run({"-q", "backup", "bk"}).code, 0);
  WriteAll(root_ / "a/Sounds/Song.mmf", "MMMD SONG");

  RunResult plain = Run({"restore", "bk"});
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(ReadAll(root_ / "a/Sounds/Song.mmf"), "MMMD SONG");

  RunResult verify = Run({"--verify", "restore", "bk"});
  EXPECT_EQ(verify.code, 0) << verify.err;
  EXPECT_EQ(ReadAll(root_ / "a/Sounds/Song.mmf"), "MMMD song");
  // The files read back to compare show under their phone names, never
  // under the hidden work file they are read into.
  EXPECT_EQ(verify.err.find(".zorvik-cli-"), std::string::npos) << verify.err;
  EXPECT_NE(verify.err.find("/Other/read.me.TXT 100%\n"), std::string::npos) << verify.err;
  EXPECT_NE(verify.out.find("verified /Other/read.me.TXT\n"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("/Sounds/Song.mmf\nverified /Sounds/Song.mmf\n"), std::string::npos)
      << verify.out;

  // The phone refuses the backup's bytes: the restore fails, says which
  // file, and the phone keeps the file it had.
  WriteAll(root_ / "a/Sounds/Song.mmf", "MMMD SONG");
  sim_->addFault({phonesim::FaultKind::Error, "AT+FSFW=-1,\"Song.mmf\"", 0});
  RunResult refused = Run({"-q", "--verify", "restore", "bk"});
  EXPECT_NE(refused.code, 0);
  EXPECT_NE(refused.err.find("/Sounds/Song.mmf"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(root_ / "a/Sounds/Song.mmf"), "MMMD SONG");
}

}  // namespace

namespace {

// The PIMS folder "Memo", which the phone lists as a plain entry while PIMS
// is off, is no file: the listing hides it, a copy an older backup took
// leaves the backup, and the restore says why it skips one.
TEST_F(BackupTest, APimsFolderIsNoFile) {
  FillPhone();
  WriteAll(root_ / "a/Memo/note.txt", "pims");
  RunResult backup = Run({"backup", "bk"});
  ASSERT_EQ(backup.code, 0) << backup.err;
  const std::string skipped = "skipped /Memo (a folder the phone shows only in PIMS mode, not a file)\n";
  EXPECT_EQ(backup.out.find("/Memo"), std::string::npos) << backup.out;
  EXPECT_TRUE(Sent("AT+FSFR=-1,\"Memo\"").empty()) << sim_->logText();
  EXPECT_EQ(ManifestFiles(work_ / "pc/bk"), Expected());

  // An older backup that took it for an empty file.
  const fs::path manifest = work_ / "pc/bk/zorvik-backup.manifest";
  std::string text = ReadAll(manifest);
  const std::string line =
      text.substr(text.find("file "), text.find('\n', text.find("file ")) + 1 - text.find("file "));
  std::istringstream fields(line);
  std::string key, size, crc, time;
  fields >> key >> size >> crc >> time;
  WriteAll(manifest, text + "file 0 00000000 " + time + " /Memo\n");
  WriteAll(work_ / "pc/bk/Memo", "");
  RunResult restore = Run({"restore", "bk"});
  EXPECT_EQ(restore.code, 0) << restore.err;
  EXPECT_NE(restore.out.find(skipped), std::string::npos) << restore.out;
  EXPECT_TRUE(Sent("AT+FSFW").empty()) << sim_->logText();

  RunResult again = Run({"backup", "bk"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("removed /Memo (a folder the phone shows only in PIMS mode, not a file)\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(ManifestFiles(work_ / "pc/bk"), Expected());
  EXPECT_FALSE(fs::exists(work_ / "pc/bk/Memo"));
}

}  // namespace
