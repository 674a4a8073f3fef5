// SPDX-License-Identifier: GPL-2.0-or-later
// Overwrites through the exports that are cut short: the host's abort, the
// phone's error line and a dropped line, at three points of the replacement,
// in both port modes, on a phone that replaces a file only once the new one
// is whole and on one that writes over the name in place. The old file must
// be whole on the phone every time (after a dropped line: once the host has
// connected again), and the same operation run again must replace it.
#include <algorithm>
#include <tuple>

#include "plugin/test/exports/FileOpsHost.h"

namespace zorvik_test {
namespace {

enum class Cut { Abort, Error, HangUp };
const char* CutName(Cut cut) { return cut == Cut::Abort ? "abort" : cut == Cut::Error ? "ERROR" : "hang-up"; }

const std::string kOld(3000, 'o');
const std::string kNew(6000, 'n');

// Where the cut strikes: in the fetch of the old file or in the upload of
// the new one, after how many of its bytes.
struct Point {
  const char* name;
  bool fetch;
  long afterBytes;
};
constexpr Point kPoints[] = {
    {"fetch of the old file, half-way", true, 1536},
    {"upload, first block", false, 512},
    {"upload, half-way", false, 3072},
};

// The share of the host's bar at that point: the fetch and the upload share
// it by their sizes.
int PercentAt(const Point& point) {
  const long all = static_cast<long>(kOld.size() + kNew.size());
  const long fetchShare = static_cast<long>(kOld.size()) * 100 / all;
  if (point.fetch)
    return static_cast<int>(point.afterBytes * 100 / static_cast<long>(kOld.size()) * fetchShare / 100);
  return static_cast<int>(fetchShare +
                          point.afterBytes * 100 / static_cast<long>(kNew.size()) * (100 - fetchShare) / 100);
}

// The blocking port (true) or the overlapped one; a phone that writes in place.
using Modes = std::tuple<bool, bool>;

class CutOverwrite : public FileOpsTest, public ::testing::WithParamInterface<Modes> {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    // A stopped upload is given up by the phone soon, so that aborts stay quick.
    phonesim::Options options;
    options.dataTimeoutMs = 400;
    options.inPlaceUploads = InPlace();
    StartPhone(options);
    WriteFile(pc / "notes.txt", kNew);
  }
  bool Blocking() const { return std::get<0>(GetParam()); }
  bool InPlace() const { return std::get<1>(GetParam()); }

  // Arms the cut for the next replacement of "notes.txt"; the operation
  // makes `before` whole transfers first.
  void Arm(Cut cut, const Point& point, long before = 0) {
    const std::string command = point.fetch ? "AT+FSFR=-1,\"notes.txt\"" : "AT+FSFW=-1,\"notes.txt\"";
    if (cut == Cut::Error) sim->addFault({phonesim::FaultKind::Error, command, point.afterBytes});
    if (cut == Cut::HangUp) sim->addFault({phonesim::FaultKind::HangUp, command, point.afterBytes});
    if (cut != Cut::Abort) return;
    const int percent = PercentAt(point);
    HostEvents::Get().onProgress = [percent, before] {
      const std::vector<int> seen = HostEvents::Get().Percents();
      const long done = std::count(seen.begin(), seen.end(), 100);
      return done == before && seen.back() >= percent && seen.back() < 100 ? 1 : 0;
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
    ASSERT_TRUE(Connect(Blocking()));
    Enumerate("/Other");
  }

  // What the cut left, and then the same operation done whole.
  // How the host comes back after a dropped line: Tellurin connects, a
  // command-line host asks the phone whether it still answers.
  enum class Back { Connect, RawCommand };

  // After a dropped line: a phone that writes in place lost the old file
  // with the line; the PC copy waits in the work folder, named in the log,
  // until the host comes back.
  void CheckHungUp(const Point& point, Back back) {
    const fs::path file = phone / "a/Other/notes.txt";
    const bool lostForNow = InPlace() && !point.fetch;
    EXPECT_EQ(Held(file), lostForNow ? "part" : "old");
    EXPECT_EQ(StrayPluginFiles().size(), point.fetch ? 0u : 1u);
    const std::vector<HostEvents::Log> logs = HostEvents::Get().Logs();
    const bool named = std::any_of(logs.begin(), logs.end(), [](const HostEvents::Log& l) {
      return l.text.rfind("Прежний файл /Other/notes.txt сохранён в ", 0) == 0 && l.text.ends_with(".kept");
    });
    EXPECT_EQ(named, !point.fetch);
    HostEvents::Get().Clear();
    if (back == Back::Connect) {
      ASSERT_EQ(host->FsConnect(), 1);
    } else {
      std::vector<char> reply(65536);
      host->FsSendCommand("AT", reply.data());
      EXPECT_EQ(std::string(reply.data()), "\r\nOK\r\n");
    }
  }

  void Check(Cut cut, const Point& point, int32_t result, const std::function<int32_t()>& operation,
             Back back = Back::Connect) {
    const fs::path file = phone / "a/Other/notes.txt";
    EXPECT_EQ(result, cut == Cut::Abort ? FS_FILE_USERABORT : FS_FILE_WRITEERROR);
    EXPECT_EQ(host->FsIsBusy(), 0);
    if (cut == Cut::HangUp) CheckHungUp(point, back);
    EXPECT_EQ(Held(file), "old");
    EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
    EXPECT_TRUE(HostEvents::Get().Percents().empty() || HostEvents::Get().Percents().back() < 100)
        << "a cut overwrite was shown complete";

    HostEvents::Get().Clear();
    ASSERT_EQ(operation(), FS_FILE_OK);
    EXPECT_EQ(Held(file), "new");
    EXPECT_EQ(HostEvents::Get().Percents().back(), 100);
    EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
  }
};

TEST_P(CutOverwrite, PutKeepsTheOldFile) {
  ASSERT_TRUE(Connect(Blocking()));
  // The file manager's flow: the plain copy says the file is there, the
  // user answers "Overwrite".
  const auto put = [this] {
    HostString remote("/Other/notes.txt");
    if (Put(pc / "notes.txt", remote) != FS_FILE_EXISTS) return -1;
    return Put(pc / "notes.txt", remote, FS_COPYFLAGS_OVERWRITE);
  };
  for (const Cut cut : {Cut::Abort, Cut::Error, Cut::HangUp})
    for (const Point& point : kPoints) {
      SCOPED_TRACE(std::string(point.name) + ", " + CutName(cut));
      WriteFile(phone / "a/Other/notes.txt", kOld);
      Reconnect();
      HostEvents::Get().Clear();
      Arm(cut, point);
      const int32_t result = put();
      Check(cut, point, result, put, Back::RawCommand);
      EXPECT_EQ(Names("/Other"), std::vector<std::string>{"notes.txt"});
    }
}

TEST_P(CutOverwrite, RenameOntoAnExistingNameKeepsBothFiles) {
  ASSERT_TRUE(Connect(Blocking()));
  const auto move = [this] { return host->FsRenMovFile("/Other/a.txt", "/Other/notes.txt", 1, 1, nullptr); };
  for (const Cut cut : {Cut::Abort, Cut::Error, Cut::HangUp})
    for (const Point& point : kPoints) {
      SCOPED_TRACE(std::string(point.name) + ", " + CutName(cut));
      WriteFile(phone / "a/Other/notes.txt", kOld);
      WriteFile(phone / "a/Other/a.txt", kNew);
      Reconnect();
      HostEvents::Get().Clear();
      Arm(cut, point, 1);  // the download of a.txt comes first
      const int32_t result = move();
      EXPECT_EQ(Held(phone / "a/Other/a.txt"), "new") << "the source was erased";
      Check(cut, point, result, move);
      EXPECT_FALSE(fs::exists(phone / "a/Other/a.txt"));
    }
}

// Tellurin's reinstall of a game: each file put with the overwrite flag
// under the name the phone stores. A cut .jar leaves the old game whole.
TEST_P(CutOverwrite, ReinstalledGameStaysWholeUntilItsNewFilesAre) {
  const fs::path jar = phone / "a/java/Game_suite.jar", jad = phone / "a/java/Game_suite.jad";
  WriteFile(pc / "Game.jar", kNew);
  WriteFile(pc / "Game.jad", "MIDlet-Name: Game\r\nMIDlet-Version: 2.0\r\n");
  ASSERT_TRUE(Connect(Blocking()));
  const auto install = [this](const char* file) {
    HostString remote(std::string("/java/") + file);
    return Put(pc / file, remote, FS_COPYFLAGS_OVERWRITE);
  };
  for (const Cut cut : {Cut::Abort, Cut::Error, Cut::HangUp}) {
    SCOPED_TRACE(CutName(cut));
    WriteFile(jar, kOld);
    WriteFile(jad, "MIDlet-Name: Game\r\nMIDlet-Version: 1.0\r\n");
    host->FsDisconnect("\\");
    ASSERT_TRUE(Connect(Blocking()));
    HostEvents::Get().Clear();
    const Point halfWay{"upload, half-way", false, 3072};
    const std::string command = "AT+FSFW=-1,\"Game_suite.jar\"";
    if (cut == Cut::Error) sim->addFault({phonesim::FaultKind::Error, command, halfWay.afterBytes});
    if (cut == Cut::HangUp) sim->addFault({phonesim::FaultKind::HangUp, command, halfWay.afterBytes});
    if (cut == Cut::Abort) Arm(cut, halfWay);
    EXPECT_NE(install("Game.jar"), FS_FILE_OK);
    if (cut == Cut::HangUp) {
      ASSERT_EQ(host->FsConnect(), 1);
    }
    EXPECT_EQ(Held(jar), "old");
    EXPECT_EQ(ReadFile(jad), "MIDlet-Name: Game\r\nMIDlet-Version: 1.0\r\n");

    HostEvents::Get().Clear();
    EXPECT_EQ(install("Game.jar"), FS_FILE_OK);
    EXPECT_EQ(install("Game.jad"), FS_FILE_OK);
    EXPECT_EQ(Held(jar), "new");
    EXPECT_EQ(ReadFile(jad), "MIDlet-Name: Game\r\nMIDlet-Version: 2.0\r\n");
    EXPECT_EQ(StrayPluginFiles(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(PortsAndPhones, CutOverwrite,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Blocking" : "Overlapped") +
                                  (std::get<1>(info.param) ? "InPlace" : "Whole");
                         });

}  // namespace
}  // namespace zorvik_test
