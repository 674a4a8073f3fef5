// SPDX-License-Identifier: GPL-2.0-or-later
// Files held open in zorvik-mount behave as on a local disk: what editors,
// file managers, rsync, mmap and file-system exercisers expect.
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "MountFixture.h"

namespace zmount::test {
namespace {

using namespace std::chrono_literals;

// Mounted with a one-second attribute cache, so the kernel asks the mount
// again after this.
const std::vector<std::string> kShortCache{"-o", "attr_timeout=1,entry_timeout=1"};
// Outlasts the one-second timeouts of kShortCache by 200 ms. Change the two together: with a
// shorter sleep the kernel may answer the next stat from its own cache, and the check says nothing
// about the mount.
constexpr auto kPastAttributeCache = 1200ms;

// One pread without a retry: a short read gives a short string, and both an error and the end of
// the file give an empty one, so comparing with a model checks the length too.
std::string PRead(int fd, size_t size, off_t offset) {
  std::string out(size, '\0');
  const ssize_t n = ::pread(fd, out.data(), size, offset);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

off_t FdSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// One number carries size or error: a missing name gives -ENOENT, which no real size can equal, so
// tests compare it directly.
off_t PathSize(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_size : -errno;
}

bool PWriteAll(int fd, const std::string& data, off_t offset) {
  return ::pwrite(fd, data.data(), data.size(), offset) == static_cast<ssize_t>(data.size());
}

// Writes data into the shared mapping of fd at offset; false when it failed.
bool MapWrite(int fd, off_t mapSize, off_t offset, const std::string& data) {
  // The mapping starts at file offset 0 because mmap wants a page-aligned offset; the caller's
  // offset is added to the pointer instead. offset + data.size() must stay within mapSize.
  void* map = ::mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  std::memcpy(static_cast<char*>(map) + offset, data.data(), data.size());
  // MS_SYNC waits until the changed pages are written back, so a failed write shows here. The
  // munmap stands first in the return expression so that it runs even when the sync failed.
  const bool synced = ::msync(map, mapSize, MS_SYNC) == 0;
  return ::munmap(map, mapSize) == 0 && synced;
}

// A failed mapping returns its error text as if it were the content, so the caller's comparison
// fails instead of the program crashing. The size must be above zero, as mmap refuses an empty
// length.
std::string MapRead(int fd, off_t size) {
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return "mmap failed: " + std::string(std::strerror(errno));
  std::string out(static_cast<const char*>(map), size);
  ::munmap(map, size);
  return out;
}

// The same folder seen from two ends: Other() goes through the mount, OnPhone() straight to the
// files behind it. Tests use the second to place files before mounting and to check uploads
// without the mount's caches answering.
class OpenFilesTest : public MountTest {
 protected:
  fs::path Other(const std::string& name) const { return mnt_ / "Other" / name; }
  fs::path OnPhone(const std::string& name) const { return phone_ / "a/Other" / name; }
};

// The writer's size, not the phone's, is what stat shows, also once the
// kernel asks again: reads stop at it, a cut upward shows, and a mapping
// past the old end works.
TEST_F(OpenFilesTest, AWritersSizeAndCutsAreWhatStatAndReadsSee) {
  const std::string old = Data(3000, 30);
  WriteAll(OnPhone("w.bin"), old);
  Mount(kShortCache);
  const int fd = ::open(Other("w.bin").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  std::string model = old;
  const std::string tail = Data(2010, 31);
  // Starts exactly at the old end, so there is no gap: 3000 + 2010 gives the 5010 bytes expected
  // below.
  ASSERT_TRUE(PWriteAll(fd, tail, 3000));
  model += tail;
  std::this_thread::sleep_for(kPastAttributeCache);
  EXPECT_EQ(FdSize(fd), 5010);
  EXPECT_EQ(PathSize(Other("w.bin")), 5010);
  // Asks for 8000 bytes of a 5010-byte file; the strings are equal only if the read stops at the
  // writer's end.
  EXPECT_TRUE(PRead(fd, 8000, 0) == model);

  // Bytes 5010 to 8999 were never written and must read as zeros, which the model's resize
  // mirrors.
  ASSERT_EQ(::ftruncate(fd, 9000), 0);
  model.resize(9000, '\0');
  std::this_thread::sleep_for(kPastAttributeCache);
  EXPECT_EQ(PathSize(Other("w.bin")), 9000);
  const std::string mapped = Data(1500, 32);
  // Bytes 7000 to 8499 lie wholly in the part that only the ftruncate made.
  ASSERT_TRUE(MapWrite(fd, 9000, 7000, mapped)) << "a mapping past the phone's old end";
  model.replace(7000, mapped.size(), mapped);
  EXPECT_TRUE(MapRead(fd, 9000) == model);

  ASSERT_EQ(::ftruncate(fd, 100), 0);
  model.resize(100);
  std::this_thread::sleep_for(kPastAttributeCache);
  EXPECT_EQ(PathSize(Other("w.bin")), 100);
  EXPECT_TRUE(PRead(fd, 8000, 0) == model);
  // The phone's copy is compared only after the close, as the writer's bytes need not be there
  // earlier. close() returns what the mount's flush answered, so a failed upload shows here.
  ASSERT_EQ(::close(fd), 0) << Log();
  EXPECT_TRUE(ReadAll(OnPhone("w.bin")) == model);
  EXPECT_EQ(PathSize(Other("w.bin")), 100);
}

// rm of a file held open removes the name; the program goes on with the
// file, and its close uploads nothing.
TEST_F(OpenFilesTest, AFileUnlinkedWhileOpenIsNeverUploaded) {
  // Only old.bin exists beforehand; O_CREAT makes new.bin. The loop thus covers a file the phone
  // already holds and one it has never had.
  WriteAll(OnPhone("old.bin"), Data(4000, 33));
  Mount(kShortCache);
  for (const char* name : {"new.bin", "old.bin"}) {
    SCOPED_TRACE(name);
    // Cleared for each name, so the command count at the end of the round covers this file alone.
    sim_->clearLog();
    const int fd = ::open(Other(name).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string data = Data(2500, 34);
    ASSERT_TRUE(PWriteAll(fd, data, 0));
    ASSERT_EQ(::unlink(Other(name).c_str()), 0) << Log();
    EXPECT_FALSE(fs::exists(OnPhone(name)));
    EXPECT_EQ(PathSize(Other(name)), -ENOENT);
    ASSERT_TRUE(PWriteAll(fd, data, 2500)) << "the file lives on in its descriptor";
    std::this_thread::sleep_for(kPastAttributeCache);
    EXPECT_GE(FdSize(fd), 5000);
    // old.bin is opened without truncation and has 4000 bytes, but the two writes of 2500 cover 0
    // to 4999, so the same content is expected for both names.
    EXPECT_TRUE(PRead(fd, 5000, 0) == data + data);
    ASSERT_EQ(::close(fd), 0) << Log();
    EXPECT_FALSE(fs::exists(OnPhone(name))) << "uploaded again at close";
    EXPECT_EQ(Commands("AT+FSFW"), 0);
  }
  EXPECT_EQ(PhoneFiles("Other"), std::vector<std::string>{});
  EXPECT_EQ(Unmount(), 0) << Log();
  // Looked at again after the unmount, because work that the mount leaves for its end could still
  // put a file on the phone.
  EXPECT_EQ(PhoneFiles("Other"), std::vector<std::string>{});
}

// mv of a file held open moves that file: its close lands under the new
// name, never under the old, and no data changes names.
TEST_F(OpenFilesTest, MovingAFileHeldOpenMovesThatFile) {
  // edit is shorter than a: a correct result is 700 new bytes followed by 2300 old ones, so a held
  // file that lost its earlier content would show.
  const std::string a = Data(3000, 35), b = Data(2000, 36), edit = Data(700, 37);
  struct Case {
    const char* what;
    std::string held, from, to;  // the file held open, and the move
    // The whole folder expected at the end, not just the moved file, so a leftover name fails too.
    // In the third case the held a.bin is replaced by b.bin: what was written to it must vanish
    // and a.bin must hold b.
    std::map<std::string, std::string> after;
  } cases[] = {
      {"held file to a new name", "a.bin", "a.bin", "c.bin", {{"b.bin", b}, {"c.bin", edit + a.substr(700)}}},
      {"held file onto another", "a.bin", "a.bin", "b.bin", {{"b.bin", edit + a.substr(700)}}},
      {"another onto the held file", "a.bin", "b.bin", "a.bin", {{"a.bin", b}}},
      {"new file still open", "n.bin", "n.bin", "m.bin", {{"a.bin", a}, {"b.bin", b}, {"m.bin", edit}}},
  };
  Mount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is refilled without telling the running mount, whose listing may then be stale;
    // hence the unmount and new mount before the file is opened.
    for (const auto& e : fs::directory_iterator(phone_ / "a/Other")) fs::remove(e.path());
    WriteAll(OnPhone("a.bin"), a);
    WriteAll(OnPhone("b.bin"), b);
    ASSERT_EQ(Unmount(), 0) << Log();
    Mount();  // lists the phone afresh
    const int fd = ::open(Other(c.held).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(PWriteAll(fd, edit, 0));
    ASSERT_EQ(Shell("mv " + Quote(Other(c.from)) + " " + Quote(Other(c.to))), 0) << Log();
    // The bytes are the same, but the descriptor is written once more under its new name, or with
    // no name left, before the close.
    ASSERT_TRUE(PWriteAll(fd, edit, 0)) << "written again after the move";
    ASSERT_EQ(::close(fd), 0) << Log();
    // held here means the files on the phone, unlike c.held, which names the file kept open.
    std::map<std::string, std::string> shown, held;
    for (const auto& e : fs::directory_iterator(mnt_ / "Other"))
      shown[e.path().filename()] = ReadAll(e.path());
    for (const auto& e : fs::directory_iterator(phone_ / "a/Other"))
      held[e.path().filename()] = ReadAll(e.path());
    EXPECT_TRUE(shown == c.after) << "the mount's names and bytes";
    EXPECT_TRUE(held == c.after) << "the phone's names and bytes";
  }
}

// Every over-long name answers ENAMETOOLONG, whether a file has it or not.
TEST_F(OpenFilesTest, EveryOverLongNameIsTooLong) {
  WriteAll(OnPhone("here.txt"), "here");
  Mount();
  // The two lengths sit on either side of the limit: 44 bytes must be refused as too long, while
  // 43 bytes pass that check and fail only because no such file exists.
  const fs::path tooLong = Other(std::string(40, 'x') + ".txt");  // 44 bytes
  const fs::path fits = Other(std::string(39, 'x') + ".txt");     // 43 bytes
  struct stat st {};
  struct Case {
    const char* what;
    std::function<int()> call;
    int error;
  } cases[] = {
      {"stat", [&] { return ::stat(tooLong.c_str(), &st); }, ENAMETOOLONG},
      {"truncate", [&] { return ::truncate(tooLong.c_str(), 0); }, ENAMETOOLONG},
      {"rename from it", [&] { return ::rename(tooLong.c_str(), Other("a.txt").c_str()); }, ENAMETOOLONG},
      {"rename to it", [&] { return ::rename(Other("here.txt").c_str(), tooLong.c_str()); }, ENAMETOOLONG},
      {"create", [&] { return ::open(tooLong.c_str(), O_WRONLY | O_CREAT, 0644); }, ENAMETOOLONG},
      {"open", [&] { return ::open(tooLong.c_str(), O_RDONLY); }, ENAMETOOLONG},
      {"unlink", [&] { return ::unlink(tooLong.c_str()); }, ENAMETOOLONG},
      {"touch", [&] { return ::utimensat(AT_FDCWD, tooLong.c_str(), nullptr, 0); }, ENAMETOOLONG},
      {"chmod", [&] { return ::chmod(tooLong.c_str(), 0600); }, ENAMETOOLONG},
      {"truncate of one that fits", [&] { return ::truncate(fits.c_str(), 0); }, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A successful call leaves errno as it was, so without this the error of the case before could
    // pass for this one's.
    errno = 0;
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(errno, c.error) << std::strerror(errno);
  }
  // The refused rename of here.txt must leave its source in place and whole.
  EXPECT_EQ(ReadAll(OnPhone("here.txt")), "here");
  EXPECT_EQ(Commands("AT+FSFW"), 0);
}

// A seeded random run of the operations programs do on open files, each
// step checked against a model of the files, and after each close against
// the phone's own files. ZORVIK_MOUNT_SEED=N runs one seed.
class RandomRun {
 public:
  // mnt and phone are the same folder from both ends. The seed goes into each name, so runs with
  // different seeds share the folder without touching each other's files.
  RandomRun(const fs::path& mnt, const fs::path& phone, unsigned seed)
      : mnt_(mnt), phone_(phone), rng_(seed), prefix_("s" + std::to_string(seed) + "-") {
    for (const char* n : {"a.bin", "b.bin", "c.txt", ".part"}) pool_.push_back(prefix_ + n);
    // The loop made "s1-.part" for seed 1, which does not begin with a dot; ".s1-part" does, as
    // CheckPhone tests for, and still contains the prefix StatAll looks for.
    pool_[3] = "." + prefix_ + "part";
  }
  // Descriptors are left here only when a failed check stopped the run; open ones would keep the
  // mount busy at unmount.
  ~RandomRun() {
    for (const Open& o : fds_) ::close(o.fd);
  }

  // The steps done so far, for the failure message.
  std::string Trail() const { return trail_.str(); }

  // One random step; a failed check is a gtest failure.
  void Step() {
    // Writing, closing and the full stat (10 and 11 fall to default) get two chances in twelve,
    // the other steps one.
    switch (Pick(12)) {
      case 0:
        OpenOne();
        break;
      case 1:
      case 2:
        WriteOne();
        break;
      case 3:
        CutOne();
        break;
      case 4:
        ReadOne();
        break;
      case 5:
        MapReadOne();
        break;
      case 6:
        MapWriteOne();
        break;
      case 7:
        RenameOne();
        break;
      case 8:
        UnlinkOne();
        break;
      case 9:
      case 10:
        CloseOne();
        break;
      default:
        StatAll();
        break;
    }
  }

  void CloseAll() {
    while (!fds_.empty()) CloseAt(0);
  }

  // The phone holds every named file that no writer holds open, byte for
  // byte, and no file of a name that is gone. Hidden names may still be
  // work files of the mount, unless all is closed.
  void CheckPhone(bool allUploaded) {
    // Goes through the pool, not names_, so that names unlinked or renamed away are checked for
    // absence.
    for (const std::string& name : pool_) {
      const bool hidden = name[0] == '.';
      auto f = names_.find(name);
      if (f == names_.end()) {
        if (!hidden || allUploaded) {
          EXPECT_FALSE(fs::exists(phone_ / name)) << name << Trail();
        }
        continue;
      }
      // Readers do not exempt a file: one cut by path while only readers hold it must already be
      // cut on the phone.
      if ((hidden && !allUploaded) || HeldByWriter(f->second)) continue;
      EXPECT_TRUE(ReadAll(phone_ / name) == f->second->data)
          << name << ": the phone has " << ReadAll(phone_ / name).size() << " bytes, the model "
          << f->second->data.size() << Trail();
    }
  }

 private:
  // Stands for a file apart from its name. names_ and fds_ share it by pointer, so a rename moves
  // the pointer, and an unlinked file lives on while a descriptor holds it.
  struct File {
    std::string data;
  };
  struct Open {
    int fd;
    std::shared_ptr<File> file;
    bool writable;
  };

  // n must not be zero. Each call uses up a number of the seeded sequence, so adding or reordering
  // calls changes what a given seed does.
  unsigned Pick(unsigned n) { return rng_() % n; }
  const std::string& AnyName() { return pool_[Pick(pool_.size())]; }
  fs::path At(const std::string& name) const { return mnt_ / name; }

  bool HeldByWriter(const std::shared_ptr<File>& f) const {
    for (const Open& o : fds_)
      if (o.file == f && o.writable) return true;
    return false;
  }

  // Null when no descriptor fits, and the step is then skipped. The pointer goes into fds_ and
  // holds only until a descriptor is added or removed.
  Open* AnyOpen(bool writable) {
    std::vector<Open*> fit;
    for (Open& o : fds_)
      if (o.writable || !writable) fit.push_back(&o);
    return fit.empty() ? nullptr : fit[Pick(fit.size())];
  }

  void OpenOne() {
    if (fds_.size() >= 4) return;
    const std::string& name = AnyName();
    auto f = names_.find(name);
    // A missing name must be opened for writing, since only that branch passes O_CREAT; a
    // read-only open would fail.
    const bool writable = f == names_.end() || Pick(2) == 0;
    const bool cut = writable && Pick(4) == 0;
    int flags = writable ? O_RDWR | O_CREAT : O_RDONLY;
    if (cut) flags |= O_TRUNC;
    trail_ << " open(" << name << (writable ? ",rw" : ",r") << (cut ? ",trunc" : "") << ")";
    const int fd = ::open(At(name).c_str(), flags, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno) << Trail();
    if (f == names_.end()) f = names_.emplace(name, std::make_shared<File>()).first;
    // Clears the shared File, so descriptors opened earlier on the same file are expected to see
    // the truncation too.
    if (cut) f->second->data.clear();
    fds_.push_back({fd, f->second, writable});
  }

  void WriteOne() {
    Open* o = AnyOpen(true);
    if (!o) return;
    const size_t at = Pick(o->file->data.size() + 1000);
    const std::string data = Data(1 + Pick(3000), rng_());
    trail_ << " write(" << at << "," << data.size() << ")";
    ASSERT_TRUE(PWriteAll(o->fd, data, static_cast<off_t>(at))) << std::strerror(errno) << Trail();
    std::string& model = o->file->data;
    // A write may start up to 999 bytes past the end, and the gap reads as zeros: 100 bytes at
    // 1200 in a 500-byte file make 1300, with zeros from 500 to 1199.
    if (model.size() < at + data.size()) model.resize(at + data.size(), '\0');
    model.replace(at, data.size(), data);
  }

  void CutOne() {
    const size_t size = Pick(12000);
    if (Pick(2) == 0) {
      Open* o = AnyOpen(true);
      if (!o) return;
      trail_ << " ftruncate(" << size << ")";
      ASSERT_EQ(::ftruncate(o->fd, static_cast<off_t>(size)), 0) << std::strerror(errno) << Trail();
      o->file->data.resize(size, '\0');
      return;
    }
    const std::string& name = AnyName();
    auto f = names_.find(name);
    trail_ << " truncate(" << name << "," << size << ")";
    const int r = ::truncate(At(name).c_str(), static_cast<off_t>(size));
    if (f == names_.end()) {
      // errno counts only after a failure, so success is mapped to 0. Truncating a missing name
      // must not create it.
      ASSERT_EQ(r == -1 ? errno : 0, ENOENT) << Trail();
      return;
    }
    ASSERT_EQ(r, 0) << std::strerror(errno) << Trail();
    f->second->data.resize(size, '\0');
  }

  void ReadOne() {
    Open* o = AnyOpen(false);
    if (!o) return;
    const std::string& model = o->file->data;
    const size_t at = Pick(model.size() + 100), size = 1 + Pick(6000);
    trail_ << " read(" << at << "," << size << ")";
    // The start may lie up to 99 bytes past the end, where substr would throw; nothing is expected
    // there. With 50 bytes in the file, a read at 30 must give 20.
    const std::string wanted = at < model.size() ? model.substr(at, size) : std::string();
    ASSERT_TRUE(PRead(o->fd, size, static_cast<off_t>(at)) == wanted) << Trail();
    ASSERT_EQ(FdSize(o->fd), static_cast<off_t>(model.size())) << Trail();
  }

  void MapReadOne() {
    Open* o = AnyOpen(false);
    if (!o || o->file->data.empty()) return;
    trail_ << " mmap-read";
    ASSERT_TRUE(MapRead(o->fd, static_cast<off_t>(o->file->data.size())) == o->file->data) << Trail();
  }

  void MapWriteOne() {
    Open* o = AnyOpen(true);
    if (!o || o->file->data.empty()) return;
    std::string& model = o->file->data;
    const size_t at = Pick(model.size());
    // A mapping cannot make a file longer, so the data is capped at the end: at 900 of 1000 bytes,
    // at most 100 are written.
    const std::string data = Data(std::min<size_t>(1 + Pick(2000), model.size() - at), rng_());
    trail_ << " mmap-write(" << at << "," << data.size() << ")";
    ASSERT_TRUE(MapWrite(o->fd, static_cast<off_t>(model.size()), static_cast<off_t>(at), data))
        << std::strerror(errno) << Trail();
    model.replace(at, data.size(), data);
  }

  void RenameOne() {
    const std::string& from = AnyName();
    const std::string& to = AnyName();
    if (from == to) return;
    trail_ << " rename(" << from << "," << to << ")";
    const int r = ::rename(At(from).c_str(), At(to).c_str());
    auto f = names_.find(from);
    if (f == names_.end()) {
      ASSERT_EQ(r == -1 ? errno : 0, ENOENT) << Trail();
      return;
    }
    ASSERT_EQ(r, 0) << std::strerror(errno) << Trail();
    // Inserting into a std::map leaves f valid. A File replaced under the target name survives
    // only through descriptors still open on it.
    names_[to] = f->second;
    names_.erase(from);
  }

  void UnlinkOne() {
    const std::string& name = AnyName();
    trail_ << " unlink(" << name << ")";
    const int r = ::unlink(At(name).c_str());
    ASSERT_EQ(r == -1 ? errno : 0, names_.count(name) ? 0 : ENOENT) << Trail();
    names_.erase(name);
  }

  void CloseOne() {
    if (!fds_.empty()) CloseAt(Pick(fds_.size()));
  }

  void CloseAt(size_t i) {
    trail_ << " close";
    const int fd = fds_[i].fd;
    // Taken off the list before the close: CheckPhone must no longer count it as a writer, and the
    // destructor must not close it again if the check fails.
    fds_.erase(fds_.begin() + static_cast<long>(i));
    ASSERT_EQ(::close(fd), 0) << std::strerror(errno) << Trail();
    CheckPhone(false);
  }

  void StatAll() {
    trail_ << " stat";
    for (const std::string& name : pool_) {
      auto f = names_.find(name);
      const off_t wanted = f == names_.end() ? -ENOENT : static_cast<off_t>(f->second->data.size());
      ASSERT_EQ(PathSize(At(name)), wanted) << name << Trail();
    }
    // stat alone would miss a stray name, so the listing must match the model exactly, leaving out
    // names without this run's prefix.
    std::set<std::string> listed, named;
    for (const auto& e : fs::directory_iterator(mnt_))
      if (e.path().filename().string().find(prefix_) != std::string::npos) listed.insert(e.path().filename());
    for (const auto& [name, file] : names_) named.insert(name);
    ASSERT_TRUE(listed == named) << Trail();
  }

  fs::path mnt_, phone_;
  std::mt19937 rng_;
  std::string prefix_;
  std::vector<std::string> pool_;
  std::map<std::string, std::shared_ptr<File>> names_;
  std::vector<Open> fds_;
  std::ostringstream trail_;
};

TEST_F(OpenFilesTest, RandomOperationsOnOpenFilesMatchAModelAndThePhone) {
  std::vector<unsigned> seeds{1, 2, 3, 4};
  if (const char* one = std::getenv("ZORVIK_MOUNT_SEED")) seeds = {static_cast<unsigned>(std::atoi(one))};
  // The mount's own caches (names and attributes kept 20 s, the kernel told
  // of what changed behind it), a short one, and none: then every stat asks
  // the mount.
  for (const char* cache :
       {"attr_timeout=20", "attr_timeout=1,entry_timeout=1", "attr_timeout=0,entry_timeout=0"}) {
    SCOPED_TRACE(cache);
    Mount({"-o", cache});
    // The runs outlive the unmount, because their models are needed for the last check of the
    // phone.
    std::vector<std::unique_ptr<RandomRun>> runs;
    for (unsigned seed : seeds) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      runs.push_back(std::make_unique<RandomRun>(mnt_ / "Other", phone_ / "a/Other", seed));
      RandomRun& run = *runs.back();
      // A failed ASSERT inside a step leaves only that helper, so the loop has to ask before going
      // on.
      for (int step = 0; step < 150 && !HasFatalFailure(); ++step) run.Step();
      ASSERT_FALSE(HasFatalFailure()) << Log();
      run.CloseAll();
      // CloseAll checks nothing when no descriptor was open, so the phone is compared once more
      // here.
      run.CheckPhone(false);
    }
    ASSERT_EQ(Unmount(), 0) << Log();
    for (auto& run : runs) run->CheckPhone(true);
    // The next cache setting reuses the same seeds and names with empty models, so files left here
    // would count as strays.
    for (const auto& e : fs::directory_iterator(phone_ / "a/Other")) fs::remove(e.path());
  }
}

}  // namespace
}  // namespace zmount::test
