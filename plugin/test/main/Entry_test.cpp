// SPDX-License-Identifier: GPL-2.0-or-later
// The export guard and the enumeration's name limit.
#include <cstring>
#include <stdexcept>

#include "PluginFixture.h"
#include "Zorvik/ExportGuard.h"
#include "platform/CodePage.h"

namespace zorvik_test {
namespace {

// The busy flag and reply state start out dirty, so finding them cleared afterwards shows that
// RunExport reset them while handling the exception.
TEST(ExportGuard, ExceptionsBecomeTheErrorResultAndLeaveNothingHeld) {
  FMState.Busy = true;
  FMState.ReplyState = kReplyCommand;
  int errors = 0;
  testing::internal::CaptureStderr();
  const int r = zorvik::RunExport(
      "FsTest", -1, []() -> int { throw std::runtime_error("boom"); }, [&] { ++errors; });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zorvik: FsTest: boom\n");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(FMState.Busy);
  EXPECT_EQ(FMState.ReplyState, kReplyIdle);
  EXPECT_FALSE(zorvik::InsideExport());
  // A second call that returns its own 3 shows that the exception released the guard; a guard
  // still held would give -1.
  EXPECT_EQ(zorvik::RunExport("FsTest", -1, [] { return 3; }), 3);
}

TEST(ExportGuard, ReentryOnTheSameThreadIsRefused) {
  int inner = 0, refused = 0;
  const int r = zorvik::RunExport("FsOuter", -1, [&] {
    EXPECT_TRUE(zorvik::InsideExport());
    // The refused inner call returns its own error result, which the outer body passes on, so r is
    // -2 and not -1.
    return zorvik::RunExport(
        "FsInner", -2, [&] { return ++inner; }, [&] { ++refused; });
  });
  EXPECT_EQ(r, -2);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(refused, 1);
}

// The phone stores short names; a longer one (from another phone, say) is cut
// to whole characters with its NUL inside the record.
TEST_F(PluginTest, LongEntryNamesAreCutAtACharacterBoundary) {
  zorvik::Setup(0, 0, 3, 115200, "");
  ASSERT_EQ(zorvik::Connect(), 1);
  FsFindData fd;
  ASSERT_NE(zorvik::FindFirst("/", &fd), FS_INVALID_HANDLE);
  ASSERT_NE(FMState.Listing, nullptr);
  std::string cyrillic;
  for (int i = 0; i < 150; ++i) cyrillic += "Ж";  // 300 bytes
  // The longest name is 259 bytes plus the NUL. 300 bytes of two-byte letters stop at 258, since
  // byte 259 would split a letter; 300 'a' stop at 259; 259 'b' fit whole.
  FMState.Listing->Items = {{cyrillic, 1}, {std::string(300, 'a'), 2}, {std::string(259, 'b'), 3}};
  for (const size_t bytes : {258u, 259u, 259u}) {
    // The non-zero fill exposes a missing NUL or an alternate name that FindNext left unwritten.
    std::memset(&fd, 0x55, sizeof fd);
    ASSERT_EQ(zorvik::FindNext(nullptr, &fd), FS_TRUE);
    EXPECT_EQ(strnlen(fd.cFileName, sizeof fd.cFileName), bytes);
    EXPECT_TRUE(platform::Utf8Valid(fd.cFileName));
    EXPECT_EQ(fd.cAlternateFileName[0], 0);
  }
  EXPECT_EQ(std::string(fd.cFileName), std::string(259, 'b'));
}

}  // namespace
}  // namespace zorvik_test
