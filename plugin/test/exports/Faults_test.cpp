// SPDX-License-Identifier: GPL-2.0-or-later
// Phone faults against the real zorvik.so: the simulated phone hangs up, falls
// silent, answers ERROR or sends line noise at each tenth of an upload, a
// download, a listing and the registry rebuild's transfers (and at a few
// points of a download converted to BMP), in both port modes. Every case checks the export's answer, the
// phone's and the PC's files afterwards, that the next connect and the same operation succeed, and that no
// thread or descriptor is left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/test/TestFiles.h"
#include "plugin/test/exports/ZorvikHost.h"
#include "tools/phone-sim/PhoneSim.h"

namespace zorvik_test {
namespace {

using phonesim::FaultKind;

const char kModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\" compile=\"suitesList.utf\">\r\n"
    "<dir name=\"/Other\" alias=\"/a/Other\">\r\n"
    "<dir name=\"/Pictures\" alias=\"/a/Pictures\" ext=\"ani\" width=\"128\" height=\"20\" bpp=\"16\">\r\n"
    "</filemanager>\r\n";

// Ten records (and ten upload blocks) of 512 bytes: every tenth is a record end.
constexpr size_t kFileBytes = 5120;
constexpr int kListedFiles = 60;
// One line of the listing of /Other (two-digit index and one-digit size),
// with its line end, in the phone's format.
constexpr size_t kListingLineBytes = 51;
// A .jad name of the length the phone cuts names to, and its base.
const std::string kCutBase = "LongGameNameThatThePhoneCutShort0123456";  // 39 bytes
const std::string kCutJad = kCutBase + ".jad";

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 256) % 256);
  return s;
}

std::string Registry(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& e : entries) out += std::string{char(e.size() >> 8), char(e.size() & 0xFF)} + e;
  return out;
}

// The present registry: exactly kFileBytes long. "A_" and the long entries
// stay (a suite and the cut name's prefix); "Old_" has no suite and goes.
std::vector<std::string> PresentEntries() {
  std::vector<std::string> entries{"A_", "Old_"};
  size_t bytes = 4 + 6;
  for (int i = 0; bytes + 128 <= kFileBytes - 118; ++i, bytes += 128) {
    std::string e = kCutBase + "-" + std::to_string(10 + i);
    entries.push_back(e + std::string(126 - e.size(), 'x'));
  }
  entries.push_back(kCutBase + std::string(116 - kCutBase.size(), 'y'));
  return entries;
}

// What a fault-free rebuild with the present entries kept writes: the entries
// that stay in their order, then the suites not among them in name order.
std::string RebuiltRegistry() {
  std::vector<std::string> entries;
  for (const std::string& e : PresentEntries())
    if (e != "Old_") entries.push_back(e);
  entries.push_back("B");
  entries.push_back(kCutBase);
  return Registry(entries);
}

// The RGB bytes of a phone picture's 16-bit words (blue in bits 0-4, green
// in 6-10, red in 11-15), each component scaled to 8 bits.
std::string PhonePictureRgb(const std::string& words) {
  const auto to8 = [](unsigned c5) { return static_cast<char>((c5 * 255 + 15) / 31); };
  std::string rgb;
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    const unsigned w = uint8_t(words[i]) | uint8_t(words[i + 1]) << 8;
    rgb += {to8(w >> 11 & 31), to8(w >> 6 & 31), to8(w & 31)};
  }
  return rgb;
}

// Any picture file as RGB bytes, read by ImageMagick's convert.
std::string PictureRgb(const fs::path& picture) {
  const fs::path raw = picture.parent_path().parent_path() / "decoded.rgb";
  const std::string command =
      "convert '" + picture.string() + "' -depth 8 'rgb:" + raw.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::string rgb = ReadFile(raw);
  fs::remove(raw);
  return rgb;
}

size_t CountEntries(const char* folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// DownloadPicture: a phone picture (128 x 20 x 2 bytes) that arrives as a BMP.
enum class Op { Upload, Download, DownloadPicture, Listing, RebuildRead, RebuildWrite };

struct FaultCase {
  bool blocking;
  Op op;
  FaultKind kind;
  int tenth;     // of the transfer's bytes, when at is negative
  long at = -1;  // else the fault strikes after this many bytes
  // A phone as real ones talk: unsolicited codes at random points, no echo,
  // prefixed identity replies, noise after the port opens.
  bool realPhone = false;
};

std::string OpName(Op op) {
  switch (op) {
    case Op::Upload:
      return "Upload";
    case Op::Download:
      return "Download";
    case Op::DownloadPicture:
      return "DownloadPicture";
    case Op::Listing:
      return "Listing";
    case Op::RebuildRead:
      return "RebuildRead";
    case Op::RebuildWrite:
      return "RebuildWrite";
  }
  return "";
}

std::string KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Silent:
      return "Silent";
    case FaultKind::Error:
      return "Error";
    case FaultKind::HangUp:
      return "HangUp";
    case FaultKind::Noise:
      return "Noise";
    case FaultKind::Unplug:
      return "Unplug";
  }
  return "";
}

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << (c.blocking ? "blocking " : "overlapped ") << (c.realPhone ? "real-phone " : "") << OpName(c.op)
      << " " << KindName(c.kind) << " at "
      << (c.at < 0 ? std::to_string(c.tenth) + "/10" : "byte " + std::to_string(c.at));
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  const FaultCase& c = info.param;
  return std::string(c.blocking ? "Blocking" : "Overlapped") + (c.realPhone ? "_RealPhone_" : "_") +
         OpName(c.op) + "_" + KindName(c.kind) + "_" +
         (c.at < 0 ? std::to_string(c.tenth) : "byte" + std::to_string(c.at));
}

// Hang-up, ERROR and noise at every tenth; silence, which costs the full time
// limit, at the start and half-way; noise inside a download's record; a few
// points of a converted download; a cable pulled at the start, half-way and
// near the end; every kind at those points against a phone as real ones talk.
std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (bool blocking : {true, false})
    for (Op op : {Op::Upload, Op::Download, Op::Listing, Op::RebuildRead, Op::RebuildWrite}) {
      for (FaultKind kind : {FaultKind::HangUp, FaultKind::Error, FaultKind::Noise})
        for (int tenth = 0; tenth < 10; ++tenth) cases.push_back({blocking, op, kind, tenth});
      for (int tenth : {0, 5}) cases.push_back({blocking, op, FaultKind::Silent, tenth});
    }
  for (bool blocking : {true, false}) {
    cases.push_back({blocking, Op::Download, FaultKind::Noise, 0, 700});
    for (FaultKind kind : {FaultKind::HangUp, FaultKind::Error, FaultKind::Noise})
      for (int tenth : {0, 5, 9}) cases.push_back({blocking, Op::DownloadPicture, kind, tenth});
    cases.push_back({blocking, Op::DownloadPicture, FaultKind::Silent, 5});
  }
  for (bool blocking : {true, false})
    for (Op op : {Op::Upload, Op::Download, Op::Listing, Op::RebuildRead, Op::RebuildWrite}) {
      for (int tenth : {0, 5, 9}) cases.push_back({blocking, op, FaultKind::Unplug, tenth});
      // (Noise next to an unsolicited code may fall on a line of its own and
      // harm nothing, so it is left to the plain phone.)
      for (FaultKind kind : {FaultKind::HangUp, FaultKind::Error, FaultKind::Unplug})
        for (int tenth : {0, 5, 9}) cases.push_back({blocking, op, kind, tenth, -1, true});
      cases.push_back({blocking, op, FaultKind::Silent, 5, -1, true});
    }
  return cases;
}

class PhoneFaults : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    IsolateEnvironment(tmp.path());
    HostEvents::Get().Clear();
    WriteFile(phone / "a/Other/photo.bin", Pattern(kFileBytes, 1));
    WriteFile(phone / "a/Pictures/photo.ani", Pattern(kFileBytes, 7));
    for (int i = 0; i < kListedFiles - 1; ++i)
      WriteFile(phone / ("a/Other/f" + std::to_string(10 + i) + ".txt"), "z");
    WriteFile(phone / "a/java/A_suite.jad", Pattern(10, 2));
    WriteFile(phone / "a/java/A_suite.jar", Pattern(10, 3));
    WriteFile(phone / "a/java/B.jad", Pattern(10, 4));
    WriteFile(phone / "a/java" / kCutJad, Pattern(10, 5));
    WriteFile(phone / "a/java/suitesList.utf", Registry(PresentEntries()));
    WriteFile(phone / "a/java/suitesName.utf", "Zemby");
    WriteFile(pc / "upload.bin", Pattern(kFileBytes, 6));
    WriteFile(pluginDir / "Zorvik.xml", kModel);
    phonesim::Options o;
    o.root = phone;
    o.dataTimeoutMs = 1000;  // a stalled upload is dropped soon
    o.unplugMs = 300;
    if (GetParam().realPhone) {
      o.unsolicitedAt = phonesim::kCodeEverywhere;
      o.unsolicitedSeed = 7;
      o.echo = false;
      o.prefixedReplies = true;
      o.noiseAfterOpen = true;
    }
    sim = std::make_unique<phonesim::PhoneSim>(o);
    fs::create_directories(pluginDir / "ports");
    sim->linkAs(pluginDir / "ports/com3");
    host = std::make_unique<ZorvikHost>(pluginDir);
    ASSERT_EQ(host->Init(), 0);
    fds = CountEntries("/proc/self/fd");
    threads = CountEntries("/proc/self/task");
  }
  void TearDown() override {
    host.reset();
    sim.reset();
  }

  bool Connect() {
    const std::string settings = std::string("AutoAniBmp=1,NewFMMode=") + (GetParam().blocking ? "1" : "0");
    host->FsSetup(0, 0, 3, 115200, settings.c_str());
    return host->FsConnect() == 1;
  }

  // Runs the operation; its export's answer (the number of entries for a
  // listing, 0 for the rebuild).
  int32_t Run(Op op) {
    switch (op) {
      case Op::Upload: {
        std::string remote = "/Other/data.bin";
        return host->FsPutFile((pc / "upload.bin").c_str(), remote.data(), 0);
      }
      case Op::Download: {
        std::string local = (pc / "photo.bin").string();
        return host->FsGetFile("/Other/photo.bin", local.data(), 0, nullptr);
      }
      case Op::DownloadPicture: {
        std::string local = (pc / "photo.ani").string();
        return host->FsGetFile("/Pictures/photo.ani", local.data(), 0, nullptr);
      }
      case Op::Listing:
        return static_cast<int32_t>(Listed().size());
      case Op::RebuildRead:
      case Op::RebuildWrite:
        host->FsCompileJava(1);
        return 0;
    }
    return -1;
  }

  std::vector<std::string> Listed() { return host->Names("/Other"); }

  std::vector<std::string> PhoneListing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(phone / "a/Other"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  phonesim::Fault FaultFor(const FaultCase& c) const {
    if (c.at >= 0) return {c.kind, "AT+FSFR", c.at};
    switch (c.op) {
      case Op::Upload:
        return {c.kind, "AT+FSFW", long(kFileBytes * c.tenth / 10)};
      case Op::Download:
      case Op::DownloadPicture:
      case Op::RebuildRead:
        return {c.kind, "AT+FSFR", long(kFileBytes * c.tenth / 10)};
      case Op::Listing:
        return {c.kind, "AT+FSDL", long(kListingLineBytes * kListedFiles * c.tenth / 10)};
      case Op::RebuildWrite:
        return {c.kind, "AT+FSFW=-1,\"suitesList.utf\"", long(RebuiltRegistry().size() * c.tenth / 10)};
    }
    return {};
  }

  // The PC's folders hold nothing but what the case put there.
  void ExpectNoStrayFiles() {
    std::vector<std::string> inPc;
    for (const auto& e : fs::directory_iterator(pc)) inPc.push_back(e.path().filename().string());
    std::vector<std::string> inPlugin;
    for (const auto& e : fs::directory_iterator(pluginDir)) inPlugin.push_back(e.path().filename().string());
    std::sort(inPlugin.begin(), inPlugin.end());
    const std::vector<std::string> pluginFiles{"Zorvik.xml", "ports", "zorvik.so"};
    EXPECT_EQ(inPlugin, pluginFiles) << "work files left behind";
    const bool downloaded = fs::exists(pc / "photo.bin");
    const bool converted = fs::exists(pc / "photo.bmp");
    EXPECT_EQ(inPc.size(), 1u + downloaded + converted) << "partial files on the PC";
    if (downloaded) {
      EXPECT_EQ(ReadFile(pc / "photo.bin"), Pattern(kFileBytes, 1)) << "a damaged download stands";
    }
    if (converted) {
      EXPECT_EQ(PictureRgb(pc / "photo.bmp"), PhonePictureRgb(Pattern(kFileBytes, 7)))
          << "a damaged picture stands";
    }
  }

  TempDir tmp;
  fs::path phone = tmp / "phone";
  fs::path pc = tmp / "pc";
  fs::path pluginDir = tmp / "plugin";
  std::unique_ptr<phonesim::PhoneSim> sim;
  std::unique_ptr<ZorvikHost> host;
  size_t fds = 0, threads = 0;
};

TEST_P(PhoneFaults, FailsCleanlyAndTheNextRunSucceeds) {
  const FaultCase c = GetParam();
  ASSERT_TRUE(Connect());
  const std::vector<std::string> phoneBefore = PhoneListing();
  sim->addFault(FaultFor(c));
  const int32_t result = Run(c.op);

  // What the export answered, and what is on the phone.
  switch (c.op) {
    case Op::Upload:
      EXPECT_EQ(result, FS_FILE_WRITEERROR);
      EXPECT_FALSE(fs::exists(phone / "a/Other/data.bin"));
      break;
    case Op::Download:
      EXPECT_EQ(result, FS_FILE_READERROR);
      EXPECT_FALSE(fs::exists(pc / "photo.bin"));
      break;
    case Op::DownloadPicture:
      EXPECT_EQ(result, FS_FILE_READERROR);
      EXPECT_FALSE(fs::exists(pc / "photo.bmp"));
      EXPECT_FALSE(fs::exists(pc / "photo.ani"));
      break;
    case Op::Listing:
      // Noise garbles one line, or a page end so that the listing stops; a
      // listing cut short is never shown as the folder's content.
      if (c.kind == FaultKind::Noise && result != 0)
        EXPECT_GE(result, kListedFiles - 1);
      else
        EXPECT_EQ(result, 0);
      break;
    case Op::RebuildRead:
      // A registry that could not be read is left as it was.
      EXPECT_EQ(ReadFile(phone / "a/java/suitesList.utf"), Registry(PresentEntries()));
      break;
    case Op::RebuildWrite:
      // Erased before, not written: the next rebuild makes it again.
      EXPECT_FALSE(fs::exists(phone / "a/java/suitesList.utf"));
      break;
  }
  EXPECT_EQ(PhoneListing(), phoneBefore);
  ExpectNoStrayFiles();
  const bool copies = c.op == Op::Upload || c.op == Op::Download || c.op == Op::DownloadPicture;
  if (c.kind == FaultKind::Unplug) {
    // The host hears that the cable was pulled, not of a mere hang-up, and
    // the same port setting finds the phone once it is back.
    EXPECT_TRUE(HostEvents::Get().Logged(FS_MSG_DISCONNECT, "DISCONNECT UNPLUGGED"));
    for (int i = 0; i < 300 && !sim->pluggedIn(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(sim->pluggedIn());
  }
  // The host's progress of a copy that failed stops short of complete.
  const std::vector<int> failedPercents = HostEvents::Get().Percents();
  if (copies) {
    EXPECT_EQ(std::count(failedPercents.begin(), failedPercents.end(), 100), 0);
  }

  // A fresh connect, and the same operation without a fault. A listing that
  // failed is asked for again the way a file manager does: FsFindFirst
  // alone, which connects by itself when the phone was lost. (A listing
  // garbled by noise looks whole and stays cached for the session.)
  if (c.op != Op::Listing || c.kind == FaultKind::Noise) {
    host->FsDisconnect("\\");
    ASSERT_TRUE(Connect()) << "no connect after the fault";
  }
  switch (c.op) {
    case Op::Upload:
      EXPECT_EQ(Run(c.op), FS_FILE_OK);
      EXPECT_EQ(ReadFile(phone / "a/Other/data.bin"), Pattern(kFileBytes, 6));
      break;
    case Op::Download:
      EXPECT_EQ(Run(c.op), FS_FILE_OK);
      EXPECT_EQ(ReadFile(pc / "photo.bin"), Pattern(kFileBytes, 1));
      break;
    case Op::DownloadPicture:
      EXPECT_EQ(Run(c.op), FS_FILE_OK);
      EXPECT_TRUE(fs::exists(pc / "photo.bmp"));
      break;
    case Op::Listing: {
      std::vector<std::string> listed = Listed();
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, PhoneListing());
      break;
    }
    case Op::RebuildRead:
    case Op::RebuildWrite:
      Run(c.op);
      EXPECT_EQ(ReadFile(phone / "a/java/suitesList.utf"), RebuiltRegistry());
      EXPECT_EQ(ReadFile(phone / "a/java/suitesName.utf"), "Zemby");
      break;
  }
  ExpectNoStrayFiles();
  if (copies) {
    EXPECT_EQ(HostEvents::Get().Percents().back(), 100) << "the whole copy is shown complete";
  }

  host->FsDisconnect("\\");
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds) << "descriptors left open";
  const int threadsBefore = static_cast<int>(threads);
  EXPECT_EQ(testfiles::ThreadCountOnceSettled(threadsBefore), threadsBefore) << "threads left running";
}

INSTANTIATE_TEST_SUITE_P(EveryTenth, PhoneFaults, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace zorvik_test
