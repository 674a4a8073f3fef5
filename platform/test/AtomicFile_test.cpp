// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/test/TestFiles.h"

namespace fs = std::filesystem;
using platform::AtomicFile;
using platform::FileMode;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t Umask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace

// The mode of what is put in place, for a new file and for one replaced.
TEST(AtomicFile, GivesTheFileItsMode) {
  const struct Case {
    const char* what;
    mode_t existing;  // 0: no file before
    FileMode mode;
    mode_t expected;
  } cases[] = {
      {"new, umask taken off", 0, {}, 0666 & ~Umask()},
      {"new, exact mode", 0, {0600, false, false}, 0600},
      {"replaced, own mode kept", 0604, {0600, false, true}, 0604},
      {"replaced, mode not kept", 0604, {0640, false, false}, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testfiles::TempDir dir;
    const fs::path file = dir / "f";
    if (c.existing) {
      testfiles::WriteFile(file, "old");
      ASSERT_EQ(chmod(file.c_str(), c.existing), 0);
    }
    std::string error;
    ASSERT_TRUE(platform::WriteFileAtomically(file.string(), "new", c.mode, &error)) << error;
    EXPECT_EQ(testfiles::ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file), c.expected);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
  }
}

// Every way out short of a commit leaves the target as it was and no work
// file behind.
TEST(AtomicFile, AnUnfinishedFileLeavesTheTargetAlone) {
  testfiles::TempDir dir;
  const fs::path file = dir / "f";
  testfiles::WriteFile(file, "old");
  {
    AtomicFile dropped;
    ASSERT_TRUE(dropped.Open(file.string())) << dropped.Error();
    ASSERT_TRUE(dropped.Write("new", 3));
    EXPECT_EQ(Names(dir.path()).size(), 2u) << "the work file lies beside the target";
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
  AtomicFile discarded;
  ASSERT_TRUE(discarded.Open(file.string()));
  discarded.Write("new", 3);
  discarded.Discard();
  EXPECT_FALSE(discarded.Commit());
  EXPECT_EQ(testfiles::ReadFile(file), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
}

// A target that cannot be replaced (a folder stands there): a clear error,
// the folder untouched, the work file gone.
TEST(AtomicFile, AFailedRenameSaysWhyAndCleansUp) {
  testfiles::TempDir dir;
  testfiles::WriteFile(dir / "f" / "inside", "kept");
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically((dir / "f").string(), "new", {}, &error));
  EXPECT_NE(error.find("cannot replace " + (dir / "f").string() + ": "), std::string::npos) << error;
  EXPECT_EQ(testfiles::ReadFile(dir / "f" / "inside"), "kept");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
}

// A complete file moved into place replaces the target whole and leaves no
// trace under its old name; one that cannot go there stays where it was.
TEST(AtomicFile, MoveIntoPlaceReplacesOrLeavesTheFileWhereItWas) {
  testfiles::TempDir dir;
  testfiles::WriteFile(dir / "received", "new");
  testfiles::WriteFile(dir / "target", "old");
  ASSERT_TRUE(platform::MoveIntoPlace((dir / "received").string(), (dir / "target").string()));
  EXPECT_EQ(testfiles::ReadFile(dir / "target"), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"target"});

  testfiles::WriteFile(dir / "again", "kept");
  errno = 0;
  EXPECT_FALSE(platform::MoveIntoPlace((dir / "again").string(), (dir / "none" / "target").string()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(testfiles::ReadFile(dir / "again"), "kept");
  EXPECT_EQ(testfiles::ReadFile(dir / "target"), "new");
}

// In a folder given by descriptor, a link at the name is replaced, never
// followed: the file it points to stays as it was.
TEST(AtomicFile, OpenAtReplacesALinkInsteadOfFollowingIt) {
  testfiles::TempDir dir;
  fs::create_directory(dir / "in");
  testfiles::WriteFile(dir / "outside", "outside");
  fs::create_symlink(dir / "outside", dir / "in" / "f");
  const int folder = open((dir / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  AtomicFile file;
  ASSERT_TRUE(file.OpenAt(folder, "f")) << file.Error();
  ASSERT_TRUE(file.Write("inside", 6));
  ASSERT_TRUE(file.Commit()) << file.Error();
  close(folder);
  EXPECT_FALSE(fs::is_symlink(dir / "in" / "f"));
  EXPECT_EQ(testfiles::ReadFile(dir / "in" / "f"), "inside");
  EXPECT_EQ(testfiles::ReadFile(dir / "outside"), "outside");
}

// A name near the length limit, in two-byte characters: the work name is cut
// on a character boundary so it fits, and the target keeps its whole name.
TEST(AtomicFile, ALongNameIsCutForTheWorkFileOnly) {
  testfiles::TempDir dir;
  std::string name;
  while (name.size() < 250) name += "\xD1\x8F";  // "я"
  AtomicFile file;
  ASSERT_TRUE(file.Open((dir / name).string())) << file.Error();
  const std::vector<std::string> during = Names(dir.path());
  ASSERT_EQ(during.size(), 1u);
  const std::string& work = during[0];
  EXPECT_LE(work.size(), 255u);
  const size_t mark = work.rfind(".part-");
  ASSERT_NE(mark, std::string::npos) << work;
  EXPECT_EQ(mark % 2, 0u) << "cut inside a character";
  EXPECT_EQ(work.substr(0, mark), name.substr(0, mark));
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
}

// Two work files of one stem are two files, private to their owner, and each
// goes with its object; where none can be made the path says so.
TEST(OwnWorkFile, IsTheCallersAloneAndGoesWithIt) {
  testfiles::TempDir dir;
  const std::string stem = (dir.path() / "temp").string();
  std::string first, second;
  {
    const platform::OwnWorkFile a(stem, ".dat"), b(stem, ".dat");
    first = a.Path();
    second = b.Path();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
      EXPECT_EQ(st.st_size, 0) << path;
      EXPECT_EQ(path.rfind(stem + "-", 0), 0u) << path;
      EXPECT_TRUE(path.ends_with(".dat")) << path;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(
      platform::OwnWorkFile((dir.path() / "no-such-folder" / "temp").string(), ".dat").Path().empty());
}
