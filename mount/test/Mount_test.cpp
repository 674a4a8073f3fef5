// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-mount on real FUSE mounts of the simulated phone.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>

#include "FileMan/SuiteRegistry.h"
#include "MountFixture.h"

namespace zmount::test {
namespace {

// errno of creating path for writing, 0 when it could be created and closed.
int CreateError(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return errno;
  // The result of close() counts as well, because the mount uploads a file when it is closed.
  return ::close(fd) == 0 ? 0 : errno;
}

// errno of writing data to path and closing it: a failed upload shows here.
int WriteError(const fs::path& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return errno;
  if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    // errno is saved first, since close() may overwrite it.
    const int e = errno;
    ::close(fd);
    return e;
  }
  return ::close(fd) == 0 ? 0 : errno;
}

TEST_F(MountTest, ShowsTheModelsFoldersAndThePhonesFilesAsTheyAre) {
  WriteAll(phone_ / "a/java/Game.JAR", Data(700, 1));
  WriteAll(phone_ / "a/Other/notes.v2.txt", Data(1500, 2));
  Mount();

  std::vector<std::string> root;
  for (const auto& e : fs::directory_iterator(mnt_)) {
    EXPECT_TRUE(e.is_directory()) << e.path();
    root.push_back(e.path().filename());
  }
  // A directory iterator gives names in no fixed order, so they are sorted before the comparison.
  std::sort(root.begin(), root.end());
  // /Memo is a PIMS-only folder and the phone's registry no pseudo entry.
  EXPECT_EQ(root, (std::vector<std::string>{"Other", "Pictures", "Sounds", "System", "java"}));
  std::vector<std::string> java;
  for (const auto& e : fs::directory_iterator(mnt_ / "java")) java.push_back(e.path().filename());
  std::sort(java.begin(), java.end());
  // The test wrote only Game.JAR. The registry stands beside it and is listed as an ordinary file,
  // with the upper-case ending of the other name kept.
  EXPECT_EQ(java, (std::vector<std::string>{"Game.JAR", "suitesList.utf"}));
  EXPECT_EQ(fs::file_size(mnt_ / "java/Game.JAR"), 700u);
  EXPECT_EQ(fs::file_size(mnt_ / "Other/notes.v2.txt"), 1500u);
  // A read-only folder shows no write bit for its owner; creating or removing files there gives
  // EROFS.
  EXPECT_EQ(fs::status(mnt_ / "System").permissions() & fs::perms::owner_write, fs::perms::none);

  struct statvfs st {};
  ASSERT_EQ(::statvfs(mnt_.c_str(), &st), 0);
  // The same limit holds for creating files: a name of 43 bytes is taken, one of 44 gives
  // ENAMETOOLONG.
  EXPECT_EQ(st.f_namemax, 43u);
}

// In the PIMS&FM mode the phone takes the folder names themselves as its paths.
TEST_F(MountTest, PimsModeShowsThePimsOnlyFolders) {
  // The file goes straight under phone_, without the "a" folder that the tests of the normal mode
  // use.
  WriteAll(phone_ / "Memo/note.txt", "memo");
  fs::create_directories(phone_ / "Other");
  Mount({"-o", "pims"});
  EXPECT_TRUE(fs::is_directory(mnt_ / "Memo"));
  EXPECT_EQ(ReadAll(mnt_ / "Memo/note.txt"), "memo");
  ASSERT_EQ(WriteError(mnt_ / "Memo/new.txt", "new"), 0) << Log();
  EXPECT_EQ(ReadAll(phone_ / "Memo/new.txt"), "new");
  // The probe closes its session before the file system is mounted, and Init opens the second. The
  // listing, the read and the upload all run in that one, so nothing adds a third.
  EXPECT_EQ(Commands("AT+FSIF"), 2) << "the probe and the mount's own session";
  EXPECT_EQ(Unmount(), 0) << Log();
}

TEST_F(MountTest, CopyInAndOutMoveAndRemoveByteForByte) {
  // 307217 bytes, so in blocks of 1 KiB the last one holds only 17 bytes.
  const std::string data = Data(300 * 1024 + 17, 3);
  WriteAll(pc_ / "Big File.Bin", data);
  Mount();

  ASSERT_EQ(Shell("cp " + Quote(pc_ / "Big File.Bin") + " " + Quote(mnt_ / "Other/")), 0) << Log();
  EXPECT_TRUE(ReadAll(phone_ / "a/Other/Big File.Bin") == data) << "the name and the bytes as they are";
  // cp hands the data over in many writes, yet the phone sees one upload of the whole file.
  EXPECT_EQ(Commands("AT+FSFW"), 1);

  // The simulated phone outlives the mount, so its log runs on across the remount below; clearing
  // it here makes the later counts start from zero.
  sim_->clearLog();
  WriteAll(phone_ / "a/Other/from-phone.dat", Data(5000, 4));
  // Our own upload is known without asking; a file put there by others
  // shows once the folder's listing is asked for again after remounting.
  ASSERT_EQ(Unmount(), 0) << Log();
  Mount();
  ASSERT_EQ(Shell("cp " + Quote(mnt_ / "Other/from-phone.dat") + " " + Quote(pc_ / "copy.dat")), 0);
  EXPECT_TRUE(ReadAll(pc_ / "copy.dat") == Data(5000, 4));
  EXPECT_EQ(Commands("AT+FSFR"), 1);
  ASSERT_EQ(Shell("cat " + Quote(mnt_ / "Other/from-phone.dat") + " >/dev/null"), 0);
  EXPECT_EQ(Commands("AT+FSFR"), 1) << "a fetched file is read from its work file";
  // The work file is known by its 5000 bytes and by its folder, the "mount-XXXXXX" one that main
  // creates for each run.
  bool workFileInCache = false;
  for (const auto& e : fs::recursive_directory_iterator(cache_ / "zorvik"))
    workFileInCache |= e.is_regular_file() && e.file_size() == 5000 &&
                       e.path().parent_path().filename().string().rfind("mount-", 0) == 0;
  EXPECT_TRUE(workFileInCache) << "the fetched copy lives under $XDG_CACHE_HOME/zorvik/";

  // Both folders lie in one mount, so mv can ask for a rename, although the file changes folders
  // on the phone.
  ASSERT_EQ(Shell("mv " + Quote(mnt_ / "Other/Big File.Bin") + " " + Quote(mnt_ / "Pictures/moved.bin")), 0)
      << Log();
  EXPECT_FALSE(fs::exists(phone_ / "a/Other/Big File.Bin"));
  EXPECT_TRUE(ReadAll(phone_ / "a/Pictures/moved.bin") == data);
  EXPECT_TRUE(ReadAll(mnt_ / "Pictures/moved.bin") == data);

  ASSERT_EQ(Shell("rm " + Quote(mnt_ / "Pictures/moved.bin")), 0);
  EXPECT_FALSE(fs::exists(phone_ / "a/Pictures/moved.bin"));
  EXPECT_FALSE(fs::exists(mnt_ / "Pictures/moved.bin"));

  // A file cut while open, and by path.
  ASSERT_EQ(Shell("truncate -s 10 " + Quote(mnt_ / "Other/from-phone.dat")), 0);
  // The shell command has ended, so the phone must already hold the cut file: the first 10 of its
  // 5000 bytes, not an empty one.
  EXPECT_EQ(ReadAll(phone_ / "a/Other/from-phone.dat"), Data(5000, 4).substr(0, 10));
  ASSERT_EQ(Shell("truncate -s 0 " + Quote(mnt_ / "Other/from-phone.dat")), 0);
  EXPECT_EQ(fs::file_size(phone_ / "a/Other/from-phone.dat"), 0u);

  ASSERT_EQ(Unmount(), 0) << Log();
  // A clean unmount removes the work folder with the fetched copies. Only the time books stay, as
  // the next mount needs them to show the same times.
  for (const auto& e : fs::directory_iterator(cache_ / "zorvik"))
    EXPECT_EQ(e.path().filename().string().rfind("times-", 0), 0u) << "left behind: " << e.path();
}

// A mount killed outright leaves its work folder, which may hold what was
// written and never uploaded: it stays, and the next mount says where it
// is. libfuse says nothing of its own.
TEST_F(MountTest, AKilledMountsWorkFolderStaysAndTheNextMountNamesIt) {
  WriteAll(phone_ / "a/Other/from-phone.dat", Data(5000, 4));
  Mount();
  ASSERT_EQ(Shell("cat " + Quote(mnt_ / "Other/from-phone.dat") + " >/dev/null"), 0) << Log();
  const auto workFolders = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cache_ / "zorvik"))
      if (e.path().filename().string().rfind("mount-", 0) == 0) names.push_back(e.path().filename());
    return names;
  };
  const std::vector<std::string> left = workFolders();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(::kill(mount_->pid(), SIGKILL), 0);
  mount_->Wait();
  mount_.reset();
  ASSERT_EQ(Shell("fusermount3 -u " + Quote(mnt_)), 0);
  ASSERT_EQ(workFolders(), left);
  // The phone's end lets go of the dead mount's exclusive hold once the line is quiet.
  ASSERT_TRUE(Eventually([&] {
    const int fd = ::open((work_ / "cable").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int exclusive = 1;
    if (fd >= 0) {
      ::ioctl(fd, TIOCGEXCL, &exclusive);
      ::close(fd);
    }
    return exclusive == 0;
  }));

  Mount();
  EXPECT_NE(Log().find("a killed mount left its work files in " + (cache_ / "zorvik" / left[0]).string()),
            std::string::npos)
      << Log();
  EXPECT_EQ(workFolders().size(), 2u);
  EXPECT_EQ(ReadAll(mnt_ / "Other/from-phone.dat"), Data(5000, 4));
  EXPECT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(workFolders(), left) << "the live mount's own folder goes at unmount";
  EXPECT_EQ(Log().find("max threads"), std::string::npos) << Log();
}

// --mount-under names the folder by the phone's words; a serial number
// with "/" and ".." in it names one folder under the given one, its letters
// and digits only.
TEST_F(MountTest, AHostileSerialNumberNamesOneFolderUnderTheGivenOne) {
  phonesim::Options o;
  o.root = phone_;
  o.serial = "1/../../away";
  sim_.emplace(o);
  sim_->linkAs(work_ / "cable");
  const fs::path under = work_ / "home";
  fs::create_directories(under);
  const fs::path point = under / "SGH-X100 1away";
  mount_.emplace(std::vector<std::string>{ZORVIK_MOUNT, "--port", (work_ / "cable").string(), "-f",
                                          "--mount-under", under.string()},
                 std::vector<std::string>{"XDG_CACHE_HOME=" + cache_.string()}, work_ / "mount.log");
  ASSERT_TRUE(Eventually([&] { return IsMounted(point) || !mount_->Running(); })) << Log();
  EXPECT_TRUE(fs::is_directory(point / "Other")) << Log();
  EXPECT_FALSE(fs::exists(work_ / "away"));
  ASSERT_EQ(Shell("fusermount3 -u " + Quote(point)), 0);
  EXPECT_EQ(mount_->Wait(), 0) << Log();
  mount_.reset();
  EXPECT_TRUE(fs::is_empty(under));
}

TEST_F(MountTest, MountsOnlyWhenThePhoneAnswers) {
  const std::string noCable = (work_ / "no-such-cable").string();
  // What the one error line must hold: why, and the port as the user gave it.
  struct Case {
    std::vector<std::string> args;
    // 3 when the probe could not connect, 2 when the arguments were refused before a port was
    // opened. COM97 lies within 1 to 255 and fails at the connect; COM999 is out of range and
    // counts as bad usage.
    int code;
    std::vector<std::string> says;
  } cases[] = {
      {{"--port", noCable}, 3, {"Ошибка соединения с телефоном на " + noCable, "такого устройства нет"}},
      {{"--port", "COM97"}, 3, {"на COM97", "COM97 не найден"}},
      {{"--port", "/dev/null"}, 3, {"на /dev/null", "/dev/null не последовательный порт"}},
      {{"--port", "COM999"}, 2, {"bad port"}},
      {{"--mode", "sideways"}, 2, {"bad port mode"}},
      {{"--speed", "fast"}, 2, {"bad speed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> argv{ZORVIK_MOUNT};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("-f");
    argv.push_back(mnt_.string());
    // Child appends to its output, so the text of the case before would otherwise be searched too.
    fs::remove(work_ / "refused.log");
    Child run(argv, {"XDG_CACHE_HOME=" + cache_.string()}, work_ / "refused.log");
    EXPECT_EQ(run.Wait(), c.code) << ReadAll(work_ / "refused.log");
    const std::string said = ReadAll(work_ / "refused.log");
    for (const auto& words : c.says) EXPECT_NE(said.find(words), std::string::npos) << said;
    // A device path is linked as COM1 inside the work folder. The user never typed that name, so
    // the message must have it replaced by the path.
    if (c.args[1].find('/') != std::string::npos) {
      EXPECT_EQ(said.find("COM1"), std::string::npos) << said;
    }
    EXPECT_FALSE(IsMounted(mnt_));
  }
  // Bad modes and speeds are refused before a work folder is made; the other cases make one and
  // have to remove it on their way out.
  EXPECT_TRUE(fs::is_empty(cache_ / "zorvik")) << "a refused mount leaves no work folder";
}

// From the moment the mount answers, it holds the phone: another program
// is refused and told who holds it, even before the first file is touched.
TEST_F(MountTest, TheMountHoldsThePhoneAndASecondOneIsToldWho) {
  // An ASSERT inside Mount() returns only from Mount(); this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(Mount());
  struct stat st {};
  // The mount can show in mountinfo before Init has run. The kernel passes on no stat until Init
  // is done, and Init connects to the phone, so from here on the port is held.
  ASSERT_EQ(::stat((mnt_ / "Other").c_str(), &st), 0);  // the mount has started serving
  const fs::path second = work_ / "mnt2";
  fs::create_directories(second);
  Child run({ZORVIK_MOUNT, "--port", (work_ / "cable").string(), "-f", second.string()},
            {"XDG_CACHE_HOME=" + cache_.string()}, work_ / "second.log");
  // Either outcome ends the wait, so a second mount that wrongly comes up is noticed at once and
  // not after a minute.
  ASSERT_TRUE(Eventually([&] { return IsMounted(second) || !run.Running(); }));
  if (IsMounted(second)) {
    // Unmounted before the test gives up: the destructor of run kills with SIGKILL, which would
    // leave a dead mount inside the temporary folder.
    Shell("fusermount3 -u " + Quote(second));
    FAIL() << "a second mount of the held phone was mounted";
  }
  EXPECT_EQ(run.Wait(), 3);
  const std::string said = ReadAll(work_ / "second.log");
  // Mount() passes -f, so the process started here does not fork into the background and its pid
  // is that of the process holding the port.
  EXPECT_NE(said.find("занято: его держит zorvik-mount (pid " + std::to_string(mount_->pid()) + ")"),
            std::string::npos)
      << said;
  // The first mount still serves.
  WriteAll(pc_ / "a.txt", Data(3000, 5));
  EXPECT_EQ(Shell("cp " + Quote(pc_ / "a.txt") + " " + Quote(mnt_ / "Other/")), 0) << Log();
  EXPECT_EQ(ReadAll(phone_ / "a/Other/a.txt"), Data(3000, 5));
}

TEST_F(MountTest, BothPortModesMoveFilesByteForByte) {
  for (const char* mode : {"blocking", "overlapped"}) {
    SCOPED_TRACE(mode);
    const std::string up = Data(70000, 20), down = Data(50000, 21);
    // The mode is part of the name, so the second round cannot pass on files left by the first:
    // blocking.bin, then overlapped.bin.
    const std::string name = std::string(mode) + ".bin";
    WriteAll(pc_ / name, up);
    WriteAll(phone_ / "a/Other" / ("from-" + name), down);
    Mount({"--mode", mode});
    ASSERT_EQ(Shell("cp " + Quote(pc_ / name) + " " + Quote(mnt_ / "Other/")), 0) << Log();
    EXPECT_TRUE(ReadAll(phone_ / "a/Other" / name) == up);
    EXPECT_TRUE(ReadAll(mnt_ / "Other" / ("from-" + name)) == down);
    // The next round needs the port free, because its probe connects before the new mount starts.
    EXPECT_EQ(Unmount(), 0) << Log();
  }
}

TEST_F(MountTest, RsyncBackupAndRestoreCopyNothingTheSecondTime) {
  for (int i = 0; i < 6; ++i)
    WriteAll(phone_ / "a/Other" / ("f" + std::to_string(i) + ".bin"), Data(900 + i, 10 + i));
  Mount();
  const std::string backup = "rsync -a --stats " + Quote(mnt_ / "Other/") + " " + Quote(pc_ / "backup/");
  ASSERT_EQ(Shell(backup + " >/dev/null"), 0) << Log();
  EXPECT_EQ(Commands("AT+FSFR"), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(ReadAll(pc_ / "backup" / ("f" + std::to_string(i) + ".bin")) == Data(900 + i, 10 + i));

  // The times stay the same across listings and mounts.
  ASSERT_EQ(Unmount(), 0) << Log();
  // They and the copies say what the phone holds: for its owner's eyes
  // alone, even where someone opened them up in between.
  fs::path times;
  for (const auto& e : fs::directory_iterator(cache_ / "zorvik"))
    if (e.path().filename().string().rfind("times-", 0) == 0) times = e.path();
  ASSERT_FALSE(times.empty());
  const auto ownerOnly = [&] {
    EXPECT_EQ(fs::status(cache_ / "zorvik").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(times).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  };
  ownerOnly();
  fs::permissions(cache_ / "zorvik", fs::perms::all);
  fs::permissions(times, fs::perms::all);
  Mount();
  sim_->clearLog();
  ASSERT_EQ(Shell(backup + " >/dev/null"), 0) << Log();
  EXPECT_EQ(Commands("AT+FSFR"), 0) << sim_->logText();

  // Restore into another folder: rsync's temporaries cross the line once,
  // under their final names.
  sim_->clearLog();
  const std::string restore = "rsync -a " + Quote(pc_ / "backup/") + " " + Quote(mnt_ / "Pictures/");
  ASSERT_EQ(Shell(restore), 0) << Log();
  EXPECT_EQ(Commands("AT+FSFW"), 6) << sim_->logText();
  EXPECT_EQ(Commands("AT+FSFR"), 0) << sim_->logText();
  EXPECT_EQ(sim_->logText().find("AT+FSFW=-1,\"."), std::string::npos) << "a temporary reached the phone";
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(ReadAll(phone_ / "a/Pictures" / ("f" + std::to_string(i) + ".bin")) == Data(900 + i, 10 + i));
  sim_->clearLog();
  ASSERT_EQ(Shell(restore), 0) << Log();
  EXPECT_EQ(Commands("AT+FSFW"), 0) << sim_->logText();
  ASSERT_EQ(Unmount(), 0) << Log();
  ownerOnly();
}

TEST_F(MountTest, ListingsAreKeptForAShortTimeAndFollowOurChanges) {
  for (int i = 0; i < 500; ++i) WriteAll(phone_ / "a/Other" / ("n" + std::to_string(i)), std::to_string(i));
  Mount();
  for (int run = 0; run < 10; ++run) ASSERT_EQ(Shell("ls -l " + Quote(mnt_ / "Other") + " >/dev/null"), 0);
  // Ten runs of ls -l ask for the attributes of 500 files each. Init turns off the kernel's own
  // name cache, so it is the mount's kept listing that answers them with a single command to the
  // phone.
  EXPECT_EQ(Commands("AT+FSDL=\"/a/Other\""), 1);
  ASSERT_EQ(WriteError(mnt_ / "Other/new.txt", "new"), 0);
  ASSERT_EQ(Shell("echo shell > " + Quote(mnt_ / "Other/echo.txt")), 0);
  EXPECT_EQ(ReadAll(phone_ / "a/Other/echo.txt"), "shell\n");
  ASSERT_EQ(Shell("touch " + Quote(mnt_ / "Other/empty.txt")), 0);
  EXPECT_TRUE(fs::exists(phone_ / "a/Other/empty.txt"));
  ASSERT_EQ(::unlink((mnt_ / "Other/n7").c_str()), 0);
  const std::string listing = [&] {
    std::string names;
    for (const auto& e : fs::directory_iterator(mnt_ / "Other")) names += e.path().filename().string() + "\n";
    return names;
  }();
  EXPECT_NE(listing.find("new.txt\n"), std::string::npos);
  // The leading n and the line end keep "n17" and "n70" from matching.
  EXPECT_EQ(listing.find("n7\n"), std::string::npos);
  // The new files and the removed one were entered into the kept listing; a second AT+FSDL would
  // mean it had been thrown away and asked for again.
  EXPECT_EQ(Commands("AT+FSDL=\"/a/Other\""), 1);
}

TEST_F(MountTest, NamesAndFoldersThePhoneCannotTakeAreRefused) {
  WriteAll(phone_ / "a/System/sys.bin", "s");
  // Names run from melody01.mel to melody10.mel and fill the ten slots of the folder.
  for (int i = 1; i <= 10; ++i)
    WriteAll(phone_ / "a/Sounds" / ("melody" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mel"),
             "m");
  Mount();
  struct Case {
    fs::path path;
    int error;
  } cases[] = {
      {mnt_ / "Other" / (std::string(40, 'a') + ".txt"), ENAMETOOLONG},  // 44 bytes
      {mnt_ / "Other" / (std::string(12, 'b') + "\xd0\xb6" + std::string(11, 'c') + ".mmf"),
       ENAMETOOLONG},  // 29 bytes
      {mnt_ / "Other/a:b.txt", EINVAL},
      {mnt_ / "Other/quote\".txt", EINVAL},
      {mnt_ / "System/x.txt", EROFS},
      {mnt_ / "Sounds/song.mel", ENOSPC},  // ten slots, all taken
      {mnt_ / "nofolder/x.txt", ENOENT},
  };
  // The second name has only 29 bytes, well under 43, and is refused all the same: its one
  // Cyrillic letter, two bytes long, puts it under a tighter limit.
  for (const auto& c : cases) EXPECT_EQ(CreateError(c.path), c.error) << c.path;
  EXPECT_EQ(CreateError(mnt_ / "Other" / (std::string(39, 'a') + ".txt")), 0) << "43 bytes fit";
  EXPECT_EQ(::mkdir((mnt_ / "Other/sub").c_str(), 0755), -1);
  // errno is checked right after the call that set it, before another call can change it.
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(::unlink((mnt_ / "System/sys.bin").c_str()), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_TRUE(fs::exists(phone_ / "a/System/sys.bin"));
  EXPECT_EQ(Commands("AT+FSFW"), 1);  // only the name that fits
  // A full folder refuses new files but can still be read.
  EXPECT_EQ(ReadAll(mnt_ / "Sounds/melody03.mel"), "m");
}

// A fault on the line in the middle of an upload: close() fails, no half
// file stays on the phone, an overwritten file keeps its old bytes, and the
// next write works.
TEST_F(MountTest, AFailedUploadFailsCloseAndLeavesNothingHalfDone) {
  struct Case {
    const char* what;
    phonesim::FaultKind kind;
  } cases[] = {
      {"hang-up", phonesim::FaultKind::HangUp},
      {"ERROR", phonesim::FaultKind::Error},
      {"silence", phonesim::FaultKind::Silent},
  };
  const std::string data = Data(20000, 5);
  const std::string old = Data(3000, 6);
  WriteAll(phone_ / "a/Other/old.bin", old);
  Mount();
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "new" + std::to_string(round++) + ".bin";
    sim_->addFault({c.kind, "AT+FSFW", 10000});
    EXPECT_EQ(WriteError(mnt_ / "Other" / name, data), EIO);
    sim_->addFault({c.kind, "AT+FSFW", 10000});
    EXPECT_EQ(WriteError(mnt_ / "Other/old.bin", data), EIO) << sim_->logText();
    sim_->clearFaults();
    EXPECT_FALSE(fs::exists(mnt_ / "Other" / name));
    EXPECT_EQ(PhoneFiles("Other"), (std::vector<std::string>{"old.bin"}));
    EXPECT_TRUE(ReadAll(phone_ / "a/Other/old.bin") == old);
    EXPECT_EQ(fs::file_size(mnt_ / "Other/old.bin"), old.size()) << "the failed writer's size kept";
    EXPECT_TRUE(ReadAll(mnt_ / "Other/old.bin") == old);

    EXPECT_EQ(WriteError(mnt_ / "Other" / name, data), 0) << Log() << sim_->logText();
    EXPECT_TRUE(ReadAll(phone_ / "a/Other" / name) == data);
    ASSERT_EQ(::unlink((mnt_ / "Other" / name).c_str()), 0);
  }
  EXPECT_EQ(Unmount(), 0) << Log();
}

// The kernel asks again for pages whose read failed, so the reader gets the
// whole file from the second fetch, which connects afresh; never a cut one.
TEST_F(MountTest, AReadThatLosesThePhoneConnectsAgainAndGivesTheWholeFile) {
  const std::string data = Data(30000, 12);
  WriteAll(phone_ / "a/Other/r.bin", data);
  Mount();
  sim_->addFault({phonesim::FaultKind::HangUp, "AT+FSFR", 15000});
  ASSERT_EQ(Shell("cat " + Quote(mnt_ / "Other/r.bin") + " >" + Quote(pc_ / "r.bin")), 0) << Log();
  EXPECT_TRUE(ReadAll(pc_ / "r.bin") == data);
  EXPECT_EQ(sim_->hangUps(), 1);
  // The first fetch broke off at the hang-up, and the second started over and brought all 30000
  // bytes.
  EXPECT_EQ(Commands("AT+FSFR"), 2);
  EXPECT_EQ(Commands("ATZ"), 3) << "the probe, the mount, the reconnect";
}

TEST_F(MountTest, ReadingWhileAnotherProcessWrites) {
  const std::string written = Data(120000, 7);
  const std::string read = Data(40000, 8);
  WriteAll(pc_ / "w.bin", written);
  WriteAll(phone_ / "a/Other/r.bin", read);
  // Must come before Mount(), which would otherwise start a phone without pacing. The 120000 bytes
  // are 960000 bits, so at this speed the upload lasts about a second.
  StartPhone(1000000);  // a paced line keeps the upload running
  Mount();
  // The full path is needed because posix_spawn does not search PATH.
  Child writer({"/bin/cp", (pc_ / "w.bin").string(), (mnt_ / "Other/w.bin").string()}, {}, work_ / "cp.log");
  // Once the command is in the log the upload is under way, so the reader's download has to wait
  // for its turn on the line.
  ASSERT_TRUE(Eventually([&] { return Commands("AT+FSFW") == 1; }));
  Child reader({"/bin/cp", (mnt_ / "Other/r.bin").string(), (pc_ / "r.bin").string()}, {}, work_ / "cp.log");
  EXPECT_EQ(writer.Wait(), 0) << ReadAll(work_ / "cp.log");
  EXPECT_EQ(reader.Wait(), 0) << ReadAll(work_ / "cp.log");
  EXPECT_TRUE(ReadAll(pc_ / "r.bin") == read);
  EXPECT_TRUE(ReadAll(phone_ / "a/Other/w.bin") == written);
}

TEST_F(MountTest, UnmountWaitsForTheRunningUpload) {
  const std::string data = Data(120000, 9);
  WriteAll(pc_ / "w.bin", data);
  StartPhone(1000000);
  Mount();
  Child writer({"/bin/cp", (pc_ / "w.bin").string(), (mnt_ / "Other/w.bin").string()}, {}, work_ / "cp.log");
  ASSERT_TRUE(Eventually([&] { return Commands("AT+FSFW") == 1; }));
  // The signal comes while cp still waits in close() for its upload.
  ASSERT_EQ(::kill(mount_->pid(), SIGTERM), 0);
  EXPECT_EQ(writer.Wait(), 0) << ReadAll(work_ / "cp.log");
  // libfuse reports an end by signal as a failure; the mount's own handler notes the signal, so
  // main returns 0 and not 4.
  EXPECT_EQ(mount_->Wait(), 0) << Log();
  EXPECT_TRUE(ReadAll(phone_ / "a/Other/w.bin") == data);
  EXPECT_FALSE(IsMounted(mnt_));
}

TEST_F(MountTest, AHiddenFileNeverRenamedIsUploadedAtUnmount) {
  Mount();
  ASSERT_EQ(WriteError(mnt_ / "Other/.kept", "hidden"), 0);
  EXPECT_EQ(Commands("AT+FSFW"), 0) << "still a work file";
  // The phone has no such file yet, so these bytes come from the work file.
  EXPECT_EQ(ReadAll(mnt_ / "Other/.kept"), "hidden");
  ASSERT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(ReadAll(phone_ / "a/Other/.kept"), "hidden");
}

// Times the threads of a process were switched to so far.
long Wakeups(pid_t pid) {
  long n = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "status");
    std::string key;
    long value = 0;
    while (in >> key)
      if ((key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") && in >> value)
        n += value;
  }
  return n;
}

// At rest, before a change and after its rebuild, the mount sleeps: no
// thread wakes at every quiet interval.
TEST_F(MountTest, CompileOptionRebuildsTheRegistryOnceAfterAQuietTime) {
  // One change, so one rebuild whatever the load.
  WriteAll(phone_ / "a/java/Tetra.jar", Data(4000, 11));
  WriteAll(pc_ / "Tetra.jad", "MIDlet-Name: Tetra\n");
  Mount({"-o", "compile,compile_quiet=1"});
  auto restsFor = [&](std::chrono::milliseconds span) {
    const long before = Wakeups(mount_->pid());
    std::this_thread::sleep_for(span);
    return Wakeups(mount_->pid()) - before;
  };
  // Settled once a short while passes with no wake-up (the work after a
  // change ends); then it rests over several quiet intervals.
  auto settle = [&] { return Eventually([&] { return restsFor(std::chrono::milliseconds(300)) == 0; }); };
  ASSERT_TRUE(settle());
  EXPECT_EQ(restsFor(std::chrono::milliseconds(2500)), 0) << "woken with nothing changed";
  ASSERT_EQ(Shell("cp " + Quote(pc_ / "Tetra.jad") + " " + Quote(mnt_ / "java/")), 0);
  EXPECT_TRUE(Eventually([&] { return Commands("AT+FSFW=-1,\"suitesList.utf\"") == 1; })) << Log();
  ASSERT_TRUE(settle());
  EXPECT_EQ(restsFor(std::chrono::milliseconds(2500)), 0) << "woken after the rebuild";
  ASSERT_EQ(Shell("ls " + Quote(mnt_ / "java") + " >/dev/null"), 0);
  ASSERT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(ParseSuiteRegistry(ReadAll(phone_ / "a/java/suitesList.utf")), std::vector<std::string>{"Tetra"});
  EXPECT_EQ(Commands("AT+FSFW=-1,\"suitesList.utf\""), 1) << "no second rebuild at unmount";
}

TEST_F(MountTest, CompileOptionRebuildsTheRegistryOnceAtUnmount) {
  WriteAll(pc_ / "Tetra.jad", "MIDlet-Name: Tetra\n");
  WriteAll(pc_ / "Tetra.jar", Data(4000, 11));
  // The quiet time stays at its default of 10 seconds, far longer than the copy takes, so the
  // rebuild is still due when the mount ends.
  Mount({"-o", "compile"});
  ASSERT_EQ(
      Shell("cp " + Quote(pc_ / "Tetra.jad") + " " + Quote(pc_ / "Tetra.jar") + " " + Quote(mnt_ / "java/")),
      0);
  // Both files are on the phone, but the registry does not name the suite yet.
  EXPECT_EQ(ParseSuiteRegistry(ReadAll(phone_ / "a/java/suitesList.utf")), std::vector<std::string>{});
  ASSERT_EQ(Unmount(), 0) << Log();
  EXPECT_EQ(ParseSuiteRegistry(ReadAll(phone_ / "a/java/suitesList.utf")), std::vector<std::string>{"Tetra"});
  // Two changed files still make one rebuild.
  EXPECT_EQ(Commands("AT+FSFW=-1,\"suitesList.utf\""), 1);
}

// After mv the old name is gone from the mount at once, its bytes with it.
TEST_F(MountTest, AMovedFilesOldNameIsGoneAtOnce) {
  const std::string data = Data(4000, 40);
  WriteAll(phone_ / "a/Other/old.txt", data);
  Mount();
  ASSERT_TRUE(ReadAll(mnt_ / "Other/old.txt") == data);  // a fetched copy is kept
  ASSERT_EQ(Shell("mv " + Quote(mnt_ / "Other/old.txt") + " " + Quote(mnt_ / "Other/new.txt")), 0) << Log();
  struct stat st {};
  EXPECT_EQ(::stat((mnt_ / "Other/old.txt").c_str(), &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(::open((mnt_ / "Other/old.txt").c_str(), O_RDONLY), -1) << "the old bytes served";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(mnt_ / "Other")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"new.txt"});
  EXPECT_TRUE(ReadAll(mnt_ / "Other/new.txt") == data);
  EXPECT_EQ(PhoneFiles("Other"), std::vector<std::string>{"new.txt"});
}

// A phone that falls silent ends the mount's session: the next operation
// starts afresh, so no reply or folder of the old one is taken for its own.
TEST_F(MountTest, ATimeOutEndsTheSessionSoNoOtherFolderIsRead) {
  const std::string other = Data(3000, 41), pictures = Data(3500, 42);
  WriteAll(phone_ / "a/Other/same.bin", other);
  WriteAll(phone_ / "a/Pictures/same.bin", pictures);
  struct Case {
    const char* what;
    phonesim::Fault fault;
  } cases[] = {
      {"folder change swallowed", {phonesim::FaultKind::Silent, "AT+FSCD", 0}},
      {"read swallowed", {phonesim::FaultKind::Silent, "AT+FSFR", 0}},
      {"read stopped half-way", {phonesim::FaultKind::Silent, "AT+FSFR", 1500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Mount();
    ASSERT_TRUE(ReadAll(mnt_ / "Other/same.bin") == other);  // the phone is in /Other now
    sim_->addFault(c.fault);
    const std::string got = ReadAll(mnt_ / "Pictures/same.bin");
    EXPECT_TRUE(got.empty() || got == pictures)
        << "got " << got.size() << " bytes, /Other's: " << (got == other);
    sim_->clearFaults();
    EXPECT_TRUE(ReadAll(mnt_ / "Pictures/same.bin") == pictures);
    ASSERT_EQ(Unmount(), 0) << Log();
  }
}

// errno of reading path whole (0 when it could be read).
int ReadError(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
  }
  const int e = n < 0 ? errno : 0;
  ::close(fd);
  return e;
}

// errno of listing a folder (0 when it could be listed).
int ListError(const fs::path& path) {
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
  }
  return ec.value();
}

// A phone unplugged: whatever needs it answers EIO, also what the mount had
// seen of it before. Plugged back at the same link it is found again by
// itself, no remount, with its files as they are now.
TEST_F(MountTest, AnUnpluggedPhoneGivesEIOAndIsFoundAgainWhenBack) {
  for (const char* mode : {"blocking", "overlapped"}) {
    SCOPED_TRACE(mode);
    for (const auto& e : fs::directory_iterator(phone_ / "a/Other")) fs::remove(e.path());
    WriteAll(phone_ / "a/Other/seen.txt", "before");
    WriteAll(phone_ / "a/Other/unread.bin", Data(3000, 50));
    Mount({"--mode", mode});
    ASSERT_EQ(ReadAll(mnt_ / "Other/seen.txt"), "before");
    struct stat st {};
    ASSERT_EQ(::stat((mnt_ / "Other/seen.txt").c_str(), &st), 0);

    sim_.reset();  // the pty is gone; the link names nothing
    EXPECT_EQ(ReadError(mnt_ / "Other/unread.bin"), EIO);
    // The kernel is told right after the failed read has returned.
    EXPECT_TRUE(
        Eventually([&] { return ::stat((mnt_ / "Other/seen.txt").c_str(), &st) == -1 && errno == EIO; }));
    EXPECT_EQ(ReadError(mnt_ / "Other/seen.txt"), EIO) << "the copy fetched before the phone went";
    EXPECT_EQ(ListError(mnt_ / "Other"), EIO);
    EXPECT_EQ(WriteError(mnt_ / "Other/new.txt", "new"), EIO);
    ASSERT_TRUE(IsMounted(mnt_));

    // Changed on the phone while it was away.
    WriteAll(phone_ / "a/Other/seen.txt", "after, and longer");
    WriteAll(phone_ / "a/Other/there.txt", "there");
    StartPhone();
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(mnt_ / "Other")) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"seen.txt", "there.txt", "unread.bin"}));
    EXPECT_EQ(ReadAll(mnt_ / "Other/seen.txt"), "after, and longer");
    EXPECT_TRUE(ReadAll(mnt_ / "Other/unread.bin") == Data(3000, 50));
    EXPECT_EQ(WriteError(mnt_ / "Other/new.txt", "new"), 0) << Log();
    EXPECT_EQ(ReadAll(phone_ / "a/Other/new.txt"), "new");
    ASSERT_EQ(Unmount(), 0) << Log();
  }
}

// A file keeps its inode number while the phone is away and back, so the
// first program to use it then takes it whole: cp compares what it stat'ed
// with what it opened, and what a backup noted before with what it sees.
TEST_F(MountTest, AFileKeepsItsInodeNumberWhileThePhoneIsAwayAndBack) {
  const std::string data = Data(30000, 70);
  WriteAll(phone_ / "a/Other/fresh.bin", data);
  WriteAll(phone_ / "a/Other/unread.bin", Data(3000, 71));  // read only while the phone is away
  const fs::path file = mnt_ / "Other/fresh.bin";
  Mount();
  ASSERT_EQ(ListError(mnt_ / "Other"), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  auto sameFile = [&](const struct stat& st) {
    return st.st_ino == before.st_ino && st.st_dev == before.st_dev;
  };
  auto loseAndFindThePhone = [&] {
    sim_.reset();
    EXPECT_EQ(ReadError(mnt_ / "Other/unread.bin"), EIO);
    struct stat st {};
    EXPECT_TRUE(Eventually([&] { return ::stat(file.c_str(), &st) == -1 && errno == EIO; }));
    StartPhone();
  };

  loseAndFindThePhone();
  // What cp does, as the first thing after the phone is back.
  struct stat named {
  }, opened{};
  ASSERT_EQ(::stat(file.c_str(), &named), 0) << Log();
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << Log();
  EXPECT_EQ(::fstat(fd, &opened), 0);
  std::string got(40000, '\0');
  got.resize(std::max<ssize_t>(0, ::read(fd, got.data(), got.size())));
  ::close(fd);
  EXPECT_TRUE(got == data) << got.size() << " bytes";
  EXPECT_TRUE(sameFile(named)) << before.st_ino << " then " << named.st_ino;
  EXPECT_TRUE(sameFile(opened)) << before.st_ino << " then " << opened.st_ino;
  ASSERT_EQ(ListError(mnt_ / "Other"), 0);
  ASSERT_EQ(::stat(file.c_str(), &named), 0);
  EXPECT_TRUE(sameFile(named)) << "listed afresh: " << named.st_ino;

  loseAndFindThePhone();
  EXPECT_EQ(Shell("cp " + Quote(file) + " " + Quote(pc_ / "rd.bin")), 0) << Log();
  EXPECT_TRUE(ReadAll(pc_ / "rd.bin") == data);
  ASSERT_EQ(::stat(file.c_str(), &named), 0);
  EXPECT_TRUE(sameFile(named)) << named.st_ino;

  // A file moved while open is still the one the descriptor holds.
  const int held = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(Shell("mv " + Quote(file) + " " + Quote(mnt_ / "Other/moved.bin")), 0) << Log();
  ASSERT_EQ(::stat((mnt_ / "Other/moved.bin").c_str(), &named), 0);
  ASSERT_EQ(::fstat(held, &opened), 0);
  ::close(held);
  EXPECT_TRUE(sameFile(named)) << named.st_ino;
  EXPECT_TRUE(sameFile(opened)) << opened.st_ino;
  ASSERT_EQ(::stat((mnt_ / "Other/unread.bin").c_str(), &named), 0);
  EXPECT_NE(named.st_ino, before.st_ino) << "another file, another number";
  EXPECT_EQ(Unmount(), 0) << Log();
}

// A file changed on the phone to another size: once the listing is
// refreshed, the mount's copy fetched before is dropped, so a read gives
// the phone's new bytes, as many as stat tells; a descriptor opened before
// goes on with the old file, whole and with its own size.
TEST_F(MountTest, AFileChangedOnThePhoneIsFetchedAgain) {
  const std::string old = Data(3000, 60), now = Data(5000, 61);
  WriteAll(phone_ / "a/Other/c.bin", old);
  Mount({"-o", "listing_time=1"});
  ASSERT_TRUE(ReadAll(mnt_ / "Other/c.bin") == old);
  const int held = ::open((mnt_ / "Other/c.bin").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  WriteAll(phone_ / "a/Other/c.bin", now);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_EQ(ListError(mnt_ / "Other"), 0);
  EXPECT_TRUE(ReadAll(mnt_ / "Other/c.bin") == now);
  struct stat st {};
  ASSERT_EQ(::stat((mnt_ / "Other/c.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5000);
  std::string before(8000, '\0');
  before.resize(std::max<ssize_t>(0, ::pread(held, before.data(), before.size(), 0)));
  ASSERT_EQ(::fstat(held, &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), before.size());
  EXPECT_TRUE(before == old || before == now) << before.size() << " bytes";
  ::close(held);
  EXPECT_EQ(Commands("AT+FSFR"), 2);
}

}  // namespace
}  // namespace zmount::test
