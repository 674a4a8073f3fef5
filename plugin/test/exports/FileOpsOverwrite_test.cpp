// Overwrites through the exports that are cut short: the host's abort, the
// phone's error line and a dropped line, at three points of the replacement,
// in both port modes. The old file must stay whole on the phone every time,
// and the same operation run again must replace it.
#include <algorithm>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

enum class Cut { Abort, Error, HangUp };

// Where the cut strikes: in which upload of the replacement (1: the work
// copy, 2: the one over the old name) and after how many of its bytes.
struct Point {
  const char* name;
  int upload;
  long afterBytes;
};
constexpr Point kPoints[] = {{"work copy, first block", 1, 512},
                             {"work copy, half-way", 1, 3072},
                             {"final upload, half-way", 2, 3072}};

const std::string kOld(3000, 'o');
const std::string kNew(6000, 'n');

// NewFMMode: the blocking port (true) or the overlapped one (false).
class CutOverwrite : public FileOpsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    // A stopped upload is given up by the phone soon, so that aborts stay quick.
    phonesim::Options options;
    options.dataTimeoutMs = 400;
    StartPhone(options);
    WriteFile(pc / "notes.txt", kNew);
  }

  // Arms the cut for the next replacement of "notes.txt"; the operation
  // makes `before` other transfers first.
  void Arm(Cut cut, const Point& point, long before = 0) {
    const std::string command = point.upload == 1 ? "AT+FSFW=-1,\"~notes.txt\"" : "AT+FSFW=-1,\"notes.txt\"";
    if (cut == Cut::Error) sim->addFault({phonesim::FaultKind::Error, command, point.afterBytes});
    if (cut == Cut::HangUp) sim->addFault({phonesim::FaultKind::HangUp, command, point.afterBytes});
    if (cut != Cut::Abort) return;
    // The host answers abort once the phone has that many bytes of that upload.
    const int percent = static_cast<int>(point.afterBytes * 100 / static_cast<long>(kNew.size()));
    HostEvents::Get().onProgress = [percent, point, before] {
      const std::vector<int> seen = HostEvents::Get().Percents();
      const long started = std::count(seen.begin(), seen.end(), 0);
      return started == before + point.upload && seen.back() >= percent && seen.back() < 100 ? 1 : 0;
    };
  }

  // What the phone holds under the name: "old", "new", "none" or "part".
  std::string Held(const fs::path& file) const {
    if (!fs::exists(file)) return "none";
    const std::string data = ReadFile(file);
    return data == kOld ? "old" : data == kNew ? "new" : "part";
  }

  // A fresh session, whose listing shows what the test put on the phone.
  void Reconnect() {
    host->FsDisconnect("\\");
    ASSERT_TRUE(Connect(GetParam()));
    Enumerate("/Other");
  }

  static int32_t Expected(Cut cut) { return cut == Cut::Abort ? FS_FILE_USERABORT : FS_FILE_WRITEERROR; }

  // After a hang-up the host reconnects; then the operation must succeed.
  void RunAgain(Cut cut, const std::function<int32_t()>& operation) {
    HostEvents::Get().Clear();
    if (cut == Cut::HangUp) {
      ASSERT_EQ(host->FsConnect(), 1);
    }
    ASSERT_EQ(operation(), FS_FILE_OK);
    EXPECT_EQ(Held(phone / "a/Other/notes.txt"), "new");
    EXPECT_FALSE(fs::exists(phone / "a/Other/~notes.txt")) << "the work copy stayed";
    EXPECT_EQ(Names("/Other").size(), 1u + (fs::exists(phone / "a/Other/a.txt") ? 1u : 0u));
  }
};

TEST_P(CutOverwrite, PutKeepsTheOldFile) {
  ASSERT_TRUE(Connect(GetParam()));
  const auto put = [this] {
    HostString remote("/Other/notes.txt");
    return Put(pc / "notes.txt", remote, FS_COPYFLAGS_OVERWRITE);
  };
  for (const Cut cut : {Cut::Abort, Cut::Error, Cut::HangUp})
    for (const Point& point : kPoints) {
      SCOPED_TRACE(std::string(point.name) + " cut " + std::to_string(static_cast<int>(cut)));
      WriteFile(phone / "a/Other/notes.txt", kOld);
      Reconnect();
      HostEvents::Get().Clear();
      Arm(cut, point);
      EXPECT_EQ(put(), Expected(cut));
      EXPECT_EQ(Held(phone / "a/Other/notes.txt"), "old");
      // The work copy is erased while the phone answers; a line cut during the
      // final upload leaves it whole.
      const bool workStays = cut == Cut::HangUp && point.upload == 2;
      EXPECT_EQ(Held(phone / "a/Other/~notes.txt"), workStays ? "new" : "none");
      EXPECT_EQ(host->FsIsBusy(), 0);
      RunAgain(cut, put);
    }
}

TEST_P(CutOverwrite, RenameOntoAnExistingNameKeepsBothFiles) {
  ASSERT_TRUE(Connect(GetParam()));
  const auto move = [this] { return host->FsRenMovFile("/Other/a.txt", "/Other/notes.txt", 1, 1, nullptr); };
  for (const Cut cut : {Cut::Abort, Cut::Error, Cut::HangUp})
    for (const Point& point : kPoints) {
      SCOPED_TRACE(std::string(point.name) + " cut " + std::to_string(static_cast<int>(cut)));
      WriteFile(phone / "a/Other/notes.txt", kOld);
      WriteFile(phone / "a/Other/a.txt", kNew);
      Reconnect();
      HostEvents::Get().Clear();
      Arm(cut, point, 1);  // the download of a.txt comes first
      EXPECT_EQ(move(), Expected(cut));
      EXPECT_EQ(Held(phone / "a/Other/notes.txt"), "old");
      EXPECT_EQ(Held(phone / "a/Other/a.txt"), "new") << "the source was erased";
      EXPECT_EQ(host->FsIsBusy(), 0);
      RunAgain(cut, move);
      EXPECT_FALSE(fs::exists(phone / "a/Other/a.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothPortModes, CutOverwrite, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blocking" : "Overlapped"; });

}  // namespace
}  // namespace zorvik_test
