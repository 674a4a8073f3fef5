// SPDX-License-Identifier: GPL-2.0-or-later
// The mount's file-system logic driven directly, without FUSE, on the
// simulated phone over a real pseudo-terminal, in both port modes: what
// each file operation answers and what the phone holds after it.
#include <fcntl.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mount/MountFs.h"
#include "mount/PhoneLink.h"
#include "mount/test/MountFixture.h"
#include "platform/Paths.h"

namespace zmount::test {
namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes, in /Other

// Runs MountFs on a PhoneLink connected to the simulated phone, once for each port mode. SetUp
// starts the simulator before the link connects; NewMount then builds a MountFs that sees the
// files the phone holds at that moment. The table test puts files on the phone, runs one operation
// through the mount and compares the errno, the phone's files and the mount's listing with the
// expected ones. The last test takes the phone away and brings it back under the same mount and
// link.
class MountFsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    phone_ = work_ / "phone";
    phonesim::createLayout(phone_, fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml", "SGH-X100");
    for (const char* d : {"cache", "files", "ports"}) fs::create_directories(work_ / d);
    StartPhone();
    // Joining an empty path leaves a slash at the end. The link below uses the default COM port 1,
    // and the simulator's line is already linked as ports/com1 under this folder.
    platform::SetPluginDir((work_ / "").string());
    PhoneSettings settings;
    settings.overlapped = GetParam();
    settings.modelFile = fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml";
    settings.workFolder = (work_ / "files/").string();
    link_ = std::make_unique<PhoneLink>(settings);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // connected link.
    ASSERT_EQ(link_->Connect(), 0) << link_->ConnectFailure();
  }

  void TearDown() override {
    // The mount was built on *link_ and goes first. The simulator outlives both, so the link can
    // still end its session with a phone that answers.
    fs_.reset();
    link_.reset();
  }

  void StartPhone() {
    phonesim::Options o;
    o.root = phone_;
    // A second call destroys the old simulator and starts a new one on the same files, as when a
    // phone is plugged in again.
    sim_.emplace(o);
    sim_->linkAs(work_ / "ports/com1");
  }

  // A mount on the phone's files as they are now.
  MountFs& NewMount(std::chrono::seconds listingLife) {
    // Destroyed before the new one is made. Assignment alone would build the new mount while the
    // old one still used the same cache and work folders.
    fs_.reset();
    MountOptions options;
    options.listingLife = listingLife;
    fs_ = std::make_unique<MountFs>(*link_, link_->Folders(), link_->Serial(), (work_ / "cache/").string(),
                                    (work_ / "files/").string(), options);
    // The reference holds until the next NewMount or TearDown.
    return *fs_;
  }

  Files PhoneHolds() const {
    Files files;
    // Takes in hidden names too, so a work file left behind on the phone makes the comparison
    // fail.
    for (const auto& e : fs::directory_iterator(phone_ / "a/Other"))
      files[e.path().filename()] = ReadAll(e.path());
    return files;
  }

  testfiles::TempDir made_;
  fs::path work_ = made_.path(), phone_;
  std::optional<phonesim::PhoneSim> sim_;
  std::unique_ptr<PhoneLink> link_;
  std::unique_ptr<MountFs> fs_;
};

// errno of writing data to a file opened with flags, and closing it.
int WriteFile(MountFs& m, const std::string& path, int flags, const std::string& data) {
  uint64_t h = 0;
  // When opening fails there is no handle to flush or release, so the errno is returned at once.
  if (int e = (flags & O_CREAT) ? m.Create(path, flags, h) : m.Open(path, flags, h)) return e;
  const long n = m.Write(h, data.data(), data.size(), 0);
  // Flush and Release run even after a failed write, so that no handle stays open in the mount.
  // The first error wins, in the order write, flush, release.
  const int flushed = m.Flush(h);
  const int released = m.Release(h);
  if (n < 0) return static_cast<int>(-n);
  return flushed ? flushed : released;
}

// The bytes of path as read through the mount, or "errno N".
std::string ReadFile(MountFs& m, const std::string& path) {
  uint64_t h = 0;
  if (int e = m.Open(path, O_RDONLY, h)) return "errno " + std::to_string(e);
  // Larger than any file used here (at most 4100 bytes), so one Read is enough.
  std::string out(100000, '\0');
  const long n = m.Read(h, out.data(), out.size(), 0);
  m.Release(h);
  if (n < 0) return "errno " + std::to_string(-n);
  out.resize(static_cast<size_t>(n));
  return out;
}

// What stat of path answers: its size, or minus the errno.
long SizeOf(MountFs& m, const std::string& path) {
  struct stat st {};
  const int e = m.GetAttr(path, st);
  // One number carries both answers: 3000 for a file of that size, 0 for an empty one, -ENOENT for
  // a missing one.
  return e ? -e : static_cast<long>(st.st_size);
}

struct Ctx {
  MountFs& m;
  phonesim::PhoneSim& sim;
  // The simulator's root; the folder /Other of the phone lies under it as a/Other.
  const fs::path& phone;
};

// One row of the table: before is put on the phone, run acts on a new mount, then error and after
// are what must come out. A run that checks several things returns an errno that differs from
// error when one of them does not hold.
struct Case {
  const char* what;
  Files before;
  std::function<int(Ctx&)> run;  // the errno of the operation that matters
  int error;
  Files after;
  // Last and with a default, so that rows can leave it out.
  std::chrono::seconds listingLife{20};
};

TEST_P(MountFsTest, FileOperationsOnTheLogicItself) {
  // Different seeds and lengths (3000, 2000 and 4100 bytes) make a mix-up of two files show in
  // both the bytes and the size.
  const std::string a = Data(3000, 70), b = Data(2000, 71), n = Data(4100, 72);
  // The name has 40 + 4 = 44 bytes, one more than the 43 the phone keeps for an ordinary file.
  const std::string tooLong = "/Other/" + std::string(40, 'x') + ".txt";
  const Case cases[] = {
      {"create and write",
       {},
       [&](Ctx& c) { return WriteFile(c.m, "/Other/n.bin", O_WRONLY | O_CREAT, n); },
       0,
       {{"n.bin", n}}},
      {"read whole",
       {{"a.bin", a}},
       [&](Ctx& c) {
         return ReadFile(c.m, "/Other/a.bin") == a && SizeOf(c.m, "/Other/a.bin") == 3000 ? 0 : EIO;
       },
       0,
       {{"a.bin", a}}},
      {"overwrite",
       {{"a.bin", a}},
       [&](Ctx& c) { return WriteFile(c.m, "/Other/a.bin", O_WRONLY | O_TRUNC, b); },
       0,
       {{"a.bin", b}}},
      {"truncate a path",
       {{"a.bin", a}},
       [&](Ctx& c) { return c.m.Truncate("/Other/a.bin", 100, nullptr); },
       0,
       {{"a.bin", a.substr(0, 100)}}},
      {"rename",
       {{"a.bin", a}, {"b.bin", b}},
       [&](Ctx& c) {
         if (int e = c.m.Rename("/Other/a.bin", "/Other/b.bin", 0)) return e;
         // The target is checked through after; this makes sure the mount has forgotten the old
         // name as well.
         return SizeOf(c.m, "/Other/a.bin") == -ENOENT ? 0 : EEXIST;
       },
       0,
       {{"b.bin", a}}},
      {"rename without replacing",
       {{"a.bin", a}, {"b.bin", b}},
       [&](Ctx& c) { return c.m.Rename("/Other/a.bin", "/Other/b.bin", RENAME_NOREPLACE); },
       EEXIST,
       {{"a.bin", a}, {"b.bin", b}}},
      {"unlink", {{"a.bin", a}}, [&](Ctx& c) { return c.m.Unlink("/Other/a.bin"); }, 0, {}},
      {"unlink of none", {}, [&](Ctx& c) { return c.m.Unlink("/Other/none"); }, ENOENT, {}},
      {"an open writer unlinked is never uploaded",
       {{"a.bin", a}},
       [&](Ctx& c) {
         uint64_t h = 0;
         if (int e = c.m.Open("/Other/a.bin", O_RDWR, h)) return e;
         c.m.Write(h, n.data(), n.size(), 0);
         // Unlinked while the handle is open: the written bytes must still be readable through it,
         // and Release must not bring the file back on the phone.
         if (int e = c.m.Unlink("/Other/a.bin")) return e;
         std::string back(n.size(), '\0');
         const bool kept =
             c.m.Read(h, back.data(), back.size(), 0) == static_cast<long>(n.size()) && back == n;
         const int released = c.m.Release(h);
         return released ? released : kept ? 0 : EIO;
       },
       0,
       {}},
      {"an open writer renamed lands under its new name",
       {},
       [&](Ctx& c) {
         uint64_t h = 0;
         if (int e = c.m.Create("/Other/n.bin", O_RDWR | O_CREAT, h)) return e;
         c.m.Write(h, n.data(), n.size(), 0);
         if (int e = c.m.Rename("/Other/n.bin", "/Other/m.bin", 0)) return e;
         // Asked before Release, so the size has to come from the open writer under its new name.
         const long size = SizeOf(c.m, "/Other/m.bin");
         const int released = c.m.Release(h);
         return released ? released : size == static_cast<long>(n.size()) ? 0 : EIO;
       },
       0,
       {{"m.bin", n}}},
      {"a hidden file crosses once renamed",
       {},
       [&](Ctx& c) {
         if (int e = WriteFile(c.m, "/Other/.n.tmp", O_WRONLY | O_CREAT, n)) return e;
         // After the writer closed, the hidden file must still be missing on the phone; only the
         // rename uploads it.
         if (fs::exists(c.phone / "a/Other/.n.tmp")) return EEXIST;
         return c.m.Rename("/Other/.n.tmp", "/Other/n.bin", 0);
       },
       0,
       {{"n.bin", n}}},
      {"create too long",
       {},
       [&](Ctx& c) { return WriteFile(c.m, tooLong, O_WRONLY | O_CREAT, n); },
       ENAMETOOLONG,
       {}},
      {"stat too long",
       {},
       [&](Ctx& c) { return static_cast<int>(-SizeOf(c.m, tooLong)); },
       ENAMETOOLONG,
       {}},
      {"truncate too long", {}, [&](Ctx& c) { return c.m.Truncate(tooLong, 0, nullptr); }, ENAMETOOLONG, {}},
      {"open too long", {}, [&](Ctx& c) { return WriteFile(c.m, tooLong, O_WRONLY, n); }, ENAMETOOLONG, {}},
      {"unlink too long", {}, [&](Ctx& c) { return c.m.Unlink(tooLong); }, ENAMETOOLONG, {}},
      {"touch too long", {}, [&](Ctx& c) { return c.m.SetTimes(tooLong, nullptr); }, ENAMETOOLONG, {}},
      {"rename from too long",
       {},
       [&](Ctx& c) { return c.m.Rename(tooLong, "/Other/a.bin", 0); },
       ENAMETOOLONG,
       {}},
      {"rename to too long",
       {{"a.bin", a}},
       [&](Ctx& c) { return c.m.Rename("/Other/a.bin", tooLong, 0); },
       ENAMETOOLONG,
       {{"a.bin", a}}},
      {"read-only folder",
       {},
       [&](Ctx& c) { return WriteFile(c.m, "/System/n.bin", O_WRONLY | O_CREAT, n); },
       EROFS,
       {}},
      {"failed upload: close fails, the name is gone",
       {},
       [&](Ctx& c) {
         c.sim.addFault({phonesim::FaultKind::Error, "AT+FSFW", 1000});
         const int e = WriteFile(c.m, "/Other/n.bin", O_WRONLY | O_CREAT, n);
         // All cases share one simulator, so a fault left in place would hit the next ones.
         c.sim.clearFaults();
         // EIO is the expected result and stands for both checks holding; -1 is no errno and makes
         // the case fail.
         return e == EIO && SizeOf(c.m, "/Other/n.bin") == -ENOENT ? EIO : -1;
       },
       EIO,
       {}},
      {"a file changed on the phone is fetched again",
       {{"a.bin", a}},
       [&](Ctx& c) {
         if (ReadFile(c.m, "/Other/a.bin") != a) return EIO;
         // Changed behind the mount's back. With a listing life of 0 the next read lists the
         // folder again and sees 4100 bytes instead of 3000, so the copy fetched before must not
         // be used.
         WriteAll(c.phone / "a/Other/a.bin", n);
         return ReadFile(c.m, "/Other/a.bin") == n && SizeOf(c.m, "/Other/a.bin") == 4100 ? 0 : EIO;
       },
       0,
       {{"a.bin", n}},
       std::chrono::seconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Phone and link stay the same for all cases, so the folder is emptied and refilled before the
    // new mount looks at it.
    for (const auto& e : fs::directory_iterator(phone_ / "a/Other")) fs::remove(e.path());
    for (const auto& [name, data] : c.before) WriteAll(phone_ / "a/Other" / name, data);
    MountFs& m = NewMount(c.listingLife);
    Ctx ctx{m, *sim_, phone_};
    EXPECT_EQ(c.run(ctx), c.error);
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not thousands of raw
    // bytes.
    EXPECT_TRUE(PhoneHolds() == c.after) << "the phone's files";
    std::vector<std::string> names, wanted;
    EXPECT_EQ(m.ReadDir("/Other", names), 0);
    // The map yields its names sorted, so ReadDir must list them in that order and without "." or
    // "..".
    for (const auto& [name, data] : c.after) wanted.push_back(name);
    EXPECT_EQ(names, wanted) << "the mount's listing";
    EXPECT_TRUE(m.Finish());
  }
}

// A phone unplugged and plugged back: EIO meanwhile, then its files as
// they are now, on the same mount.
TEST_P(MountFsTest, APhoneAwayAnswersEIOAndIsFoundAgain) {
  WriteAll(phone_ / "a/Other/a.bin", "before");
  // With a life of 20 seconds the listing would normally still be fresh when the phone goes, so
  // the EIO answers below do not depend on its expiry.
  MountFs& m = NewMount(std::chrono::seconds(20));
  ASSERT_EQ(ReadFile(m, "/Other/a.bin"), "before");
  sim_.reset();
  // Needs the phone, so this call meets the loss first; the size asked for next must no longer
  // come from the old listing.
  EXPECT_EQ(m.Unlink("/Other/a.bin"), EIO);
  EXPECT_EQ(SizeOf(m, "/Other/a.bin"), -EIO) << "what was seen before the phone went";
  EXPECT_EQ(ReadFile(m, "/Other/a.bin"), "errno " + std::to_string(EIO));
  // The new text has 13 bytes against 6, so the change also shows in the listed size.
  WriteAll(phone_ / "a/Other/a.bin", "after, longer");
  StartPhone();
  EXPECT_EQ(ReadFile(m, "/Other/a.bin"), "after, longer");
  EXPECT_TRUE(m.Finish());
}

INSTANTIATE_TEST_SUITE_P(PortModes, MountFsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the two runs by port mode instead of by 0 and 1; the parameter
                           // becomes settings.overlapped in SetUp.
                           return info.param ? "Overlapped" : "Blocking";
                         });

}  // namespace
}  // namespace zmount::test
