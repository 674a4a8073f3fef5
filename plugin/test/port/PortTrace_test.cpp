// SPDX-License-Identifier: GPL-2.0-or-later
// The protocol trace's file: the user's only, with a first line that says
// what private data it holds, appended to run after run.
#include "PortTrace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/test/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The permission bits alone, without the file type. A file that cannot be examined gives 0, which
// fails the comparison with 0600.
mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PortTrace, FileIsPrivateAndSaysWhatItHolds) {
  testfiles::TempDir tmp;
  // With this mask an ordinarily created file would be readable by everybody, so 0600 on the fresh
  // file has to come from Open. The mask belongs to the whole process, hence the restore below.
  const mode_t oldMask = umask(022);
  const fs::path fresh = tmp / "fresh.txt", old = tmp / "old.txt";
  testfiles::WriteFile(old, "# an earlier run\n");
  // 0644 is set explicitly, so Open must also narrow the rights of a file that already exists.
  fs::permissions(
      old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  for (const fs::path& file : {fresh, old}) {
    ASSERT_TRUE(porttrace::Open(file.string())) << file;
    porttrace::Sent("AT+CGSN\r\n");
    porttrace::Received("356789012345678");
    // An empty name ends the trace and counts as success; Active() is false afterwards.
    ASSERT_TRUE(porttrace::Open(""));
    EXPECT_EQ(ModeOf(file), 0600u) << file;
  }
  umask(oldMask);

  const std::string text = testfiles::ReadFile(fresh);
  const std::string header = text.substr(0, text.find('\n'));
  EXPECT_NE(header.find("serial number"), std::string::npos) << header;
  EXPECT_NE(header.find("file names"), std::string::npos) << header;
  // CR and LF are written as visible escapes, so a command stays on one line of the trace.
  EXPECT_NE(text.find("> AT+CGSN\\r\\n"), std::string::npos) << text;
  const std::string appended = testfiles::ReadFile(old);
  // rfind with position 0 tests for a beginning: the earlier text stays, and the header follows
  // it.
  EXPECT_EQ(appended.rfind("# an earlier run\n" + header + "\n", 0), 0u) << appended;
  EXPECT_FALSE(porttrace::Active());
  EXPECT_FALSE(porttrace::Open((tmp / "no such folder/trace.txt").string()));
}

}  // namespace
