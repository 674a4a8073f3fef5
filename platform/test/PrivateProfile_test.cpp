// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/test/TestFiles.h"

using namespace platform;

namespace {

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// the code under test opens it.
void Put(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string Get(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

size_t EntryCount(const std::filesystem::path& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

// Mixes CRLF line ends, a comment, blanks around "=", a quoted value and a blank line between
// sections, so that a rewrite which tidies any of them fails the byte comparison. Several tests
// search for these exact lines, so change them together.
const char* kIni =
    "; settings\r\n"
    "[FileManager]\r\n"
    "Port = 3\r\n"
    "Speed=115200\r\n"
    "Name=\"  quoted  \"\r\n"
    "Hex=0x1F\r\n"
    "Neg=-12\r\n"
    "Tail=42abc\r\n"
    "Word=abc\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "Port=9\r\n";

}  // namespace

TEST(PrivateProfile, ReadsWithoutRegardToCase) {
  testfiles::TempDir dir;
  std::string file = (dir / "Zorvik.ini").string();
  Put(file, kIni);
  struct Case {
    const char* section;
    const char* key;
    int def;
    int expected;
  } ints[] = {
      {"FileManager", "Port", 0, 3},    {"filemanager", "PORT", 0, 3}, {"FILEMANAGER", "speed", 0, 115200},
      {"Other", "port", 0, 9},          {"FileManager", "Hex", 0, 31}, {"FileManager", "Neg", 0, -12},
      {"FileManager", "Tail", 0, 42},   {"FileManager", "Word", 7, 0}, {"FileManager", "Empty", 7, 7},
      {"FileManager", "Missing", 5, 5}, {"Nowhere", "Port", -1, -1},
  };
  // The number cases differ in how they fail: 0x1F is read as 16 + 15 = 31, "42abc" stops at the
  // first letter and gives 42, and "abc" gives 0 rather than its default 7. An empty value or a
  // missing key does give the default.
  for (const Case& c : ints)
    EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.def, file), c.expected) << c.section << "/" << c.key;
  // The quotes are removed but the blanks they protect stay.
  EXPECT_EQ(GetPrivateProfileString("filemanager", "name", "", file), "  quoted  ");
  EXPECT_EQ(GetPrivateProfileString("FileManager", "Port", "", file), "3");
  EXPECT_EQ(GetPrivateProfileString("FileManager", "none", "dflt", file), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("FileManager", "Port", 11, (dir / "absent.ini").string()), 11);
}

TEST(PrivateProfile, WritingKeepsEverythingElse) {
  testfiles::TempDir dir;
  std::string file = (dir / "Zorvik.ini").string();
  Put(file, kIni);
  std::string original = kIni;

  ASSERT_TRUE(WritePrivateProfileString("FILEMANAGER", "speed", "57600", file));
  std::string expected = original;
  // The 12 characters of "Speed=115200" are replaced. The key keeps the spelling it has in the
  // file, although the call wrote "speed".
  expected.replace(expected.find("Speed=115200"), 12, "Speed=57600");
  EXPECT_EQ(Get(file), expected);

  ASSERT_TRUE(WritePrivateProfileString("other", "NewKey", "v", file));
  // Other is the last section, so its new key lands at the end of the file, with the file's own
  // CRLF.
  expected += "NewKey=v\r\n";
  EXPECT_EQ(Get(file), expected);

  ASSERT_TRUE(WritePrivateProfileString("FileManager", "Added", "1", file));
  // "Empty=\r\n" is 8 characters long, so the new key is expected right after the section's last
  // entry and before the blank line that separates the sections.
  expected.replace(expected.find("Empty=\r\n") + 8, 0, "Added=1\r\n");
  EXPECT_EQ(Get(file), expected);

  ASSERT_TRUE(WritePrivateProfileString("Third", "K", "x y", file));
  // A new section is appended after a blank line of its own.
  expected += "\r\n[Third]\r\nK=x y\r\n";
  EXPECT_EQ(Get(file), expected);
  EXPECT_EQ(GetPrivateProfileString("third", "k", "", file), "x y");

  ASSERT_TRUE(DeletePrivateProfileKey("FileManager", "hex", file));
  expected.erase(expected.find("Hex=0x1F\r\n"), 10);
  EXPECT_EQ(Get(file), expected);
  ASSERT_TRUE(DeletePrivateProfileSection("other", file));
  EXPECT_EQ(GetPrivateProfileInt("Other", "Port", -1, file), -1);
  EXPECT_EQ(GetPrivateProfileInt("FileManager", "Port", -1, file), 3);
  EXPECT_EQ(EntryCount(dir.path()), 1u);  // no temporary file left behind
}

TEST(PrivateProfile, CreatesAMissingFileAndKeepsAMissingLineEnd) {
  testfiles::TempDir dir;
  std::string file = (dir / "new.ini").string();
  ASSERT_TRUE(WritePrivateProfileString("FileManager", "Port", "4", file));
  // A file made from nothing gets plain LF line ends and no blank line before its first section.
  EXPECT_EQ(Get(file), "[FileManager]\nPort=4\n");
  Put(file, "[S]\nA=1");
  ASSERT_TRUE(WritePrivateProfileString("s", "B", "2", file));
  // The unfinished line "A=1" has to be ended first, or the result would read "A=1B=2".
  EXPECT_EQ(Get(file), "[S]\nA=1\nB=2\n");
}

TEST(PrivateProfile, AFailedWriteLeavesTheOldFile) {
  testfiles::TempDir dir;
  std::string file = (dir / "Zorvik.ini").string();
  Put(file, kIni);
  // A value larger than the file size limit: the temporary file cannot be
  // written in full (this holds for every user, root included).
  bool written;
  {
    // The 8192-byte value cannot fit under 4096 bytes. The scope lifts the limit again before the
    // checks run.
    testfiles::FileSizeLimit limit(4096);
    written = WritePrivateProfileString("FileManager", "Big", std::string(8192, 'x'), file);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(Get(file), kIni);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(PrivateProfile, AReadOnlyFolderRefusesTheWriteAndKeepsTheFile) {
  testfiles::TempDir dir;
  std::filesystem::path sub = dir / "ro";
  std::filesystem::create_directory(sub);
  std::string file = (sub / "Zorvik.ini").string();
  Put(file, kIni);
  // The file itself is writable by everyone, so only the folder's mode can stop the write. The
  // outer folder is opened to 0755 because mkdtemp makes it private, and the child under another
  // user must still reach the file.
  chmod(file.c_str(), 0666);
  chmod(sub.c_str(), 0555);
  chmod(dir.path().c_str(), 0755);
  // In a child that is not root (root writes anywhere), try the write.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The change of user happens in the child only, as it could not be undone for the rest of the
    // tests. Exit code 3 marks a failed change, 1 a write that wrongly succeeded, 0 the expected
    // refusal.
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(3);
    // _exit leaves without running the exit handlers or flushing the streams inherited from the
    // test process.
    _exit(WritePrivateProfileString("FileManager", "Port", "8", file) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get(file), kIni);
  EXPECT_EQ(EntryCount(sub), 1u);
}

TEST(PrivateProfile, ConcurrentWritersLoseNoUpdate) {
  testfiles::TempDir dir;
  std::string file = (dir / "Zorvik.ini").string();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int k = 0; k < 10; ++k)
        WritePrivateProfileString("S", "k" + std::to_string(t) + "_" + std::to_string(k), std::to_string(k),
                                  file);
    });
  // All 40 writes must be finished before reading. An update overwritten by another thread's older
  // copy of the file would show up as -1; k2_7, for instance, must read 7.
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 10; ++k)
      EXPECT_EQ(GetPrivateProfileInt("s", "K" + std::to_string(t) + "_" + std::to_string(k), -1, file), k);
}
