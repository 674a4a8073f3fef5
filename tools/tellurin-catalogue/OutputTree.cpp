// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/OutputTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "tools/tellurin-catalogue/AtOnce.h"

namespace fs = std::filesystem;

namespace catalogue {

namespace {

// A file that cannot be opened gives nullopt, an empty one "", so an existing empty file can still
// count as unchanged.
std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, hence the loop; a result of 0 counts as failure, or
    // the loop could spin for ever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The whole of `from` into `to`, inside the kernel where it can.
bool CopyAll(int from, int to) {
  for (;;) {
    // With null offsets the call moves both files' own positions, so the read loop below can take
    // over wherever the kernel copy stopped. The size is only a limit for one call; larger files
    // take several rounds.
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These codes mean that the kernel cannot copy between these two files this way, which plain
    // reads and writes still can. Any other code is a real failure.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    if (!WriteAll(to, std::string(buf, static_cast<size_t>(n)))) return false;
  }
}

// fsync flushes the file, not just what went through this descriptor, so opening a work file again
// for reading is enough to flush what WriteWork wrote.
bool SyncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

bool SyncFolder(const fs::path& path) { return SyncPath(path, O_RDONLY | O_DIRECTORY); }

std::string Reason() { return std::strerror(errno); }

// The first failure of work done on many threads at once, handed on only
// when there is one (error may hold an earlier note).
class TFirstFailure {
 public:
  void Note(std::string why) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (first_.empty()) first_ = std::move(why);
  }
  // Reads first_ without the lock, so it may be called only when no thread can call Note any more,
  // as after ForEachAtOnce.
  bool Passed(std::string& error) const {
    if (first_.empty()) return true;
    error = first_;
    return false;
  }

 private:
  std::mutex lock_;
  std::string first_;
};

}  // namespace

// 1200 bytes changed at second 1700000000 and 5 nanoseconds give "1200:1700000000.5". The
// nanoseconds are not padded: the text is for comparing, not for reading as a decimal number. It
// is never empty, which leaves "" free to mean no file.
std::string Stamp(const struct stat& st) {
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

std::string FileStamp(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? Stamp(st) : std::string();
}

TOutputTree::TOutputTree(fs::path root) : root_(std::move(root)), work_(root_ / kWorkFolderName) {
  std::error_code ec;
  fs::remove_all(work_, ec);
  // Without a state file previous_ stays empty: every converted file is then made anew and Finish
  // removes nothing.
  std::ifstream in(root_ / kStateFileName);
  std::string line;
  while (std::getline(in, line)) {
    // The line is split at its first tab, so a path must hold neither a tab nor a line break, and
    // a signature no line break.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) previous_[line.substr(0, tab)] = line.substr(tab + 1);
  }
}

TOutputTree::~TOutputTree() {
  std::error_code ec;
  fs::remove_all(work_, ec);
}

fs::path TOutputTree::WorkPath(size_t index) const { return work_ / std::to_string(index); }

// written_ and pending_ must grow together: one index names the path, its content and its work
// file. The order of the calls is the order of the renames, so the file that must appear last has
// to be queued last.
void TOutputTree::Queue(const std::string& rel, TContent content) {
  written_.push_back(rel);
  pending_.push_back(std::move(content));
}

// Every file that is to stay must come through here, changed or not: Finish removes whatever is in
// previous_ but not in produced_.
void TOutputTree::Keep(const std::string& rel, const std::string& signature) { produced_[rel] = signature; }

bool TOutputTree::Put(const std::string& rel, const std::string& bytes, std::string& /*error*/) {
  if (auto old = ReadWhole(root_ / rel); old && *old == bytes) {
    ++unchanged_;
  } else {
    Queue(rel, {bytes, {}, {}});
  }
  // Put compares the bytes themselves, so this signature decides nothing for it; the entry is what
  // keeps the file from being removed.
  Keep(rel, "text");
  return true;
}

TOutputTree::TCopyLook TOutputTree::LookAtCopy(const std::string& rel, const fs::path& source) const {
  TCopyLook look;
  look.Source = source;
  // The failure is stored in the look and reported by PutCopy, so looks made at the same time
  // share no error string.
  if (::stat(source.c_str(), &look.Stat) != 0) {
    look.Error = "cannot read " + source.string() + ": " + Reason();
    return look;
  }
  look.Stamp = Stamp(look.Stat);
  // A copy carries its source's time, so equal stamps mean an equal file.
  look.Unchanged = FileStamp(root_ / rel) == look.Stamp;
  return look;
}

bool TOutputTree::PutCopy(const std::string& rel, const TCopyLook& look, std::string& error) {
  if (look.Stamp.empty()) {
    error = look.Error;
    return false;
  }
  if (look.Unchanged) {
    ++unchanged_;
  } else {
    // The times are those seen by LookAtCopy. WriteWork sets them on the copy, which is how the
    // next build finds it unchanged; a source modified in between has a newer time and is copied
    // again then.
    Queue(rel, {{}, look.Source, {look.Stat.st_atim, look.Stat.st_mtim}});
  }
  Keep(rel, "copy:" + look.Stamp);
  return true;
}

// The file itself is looked for as well, since it may have been deleted after the state was saved.
// Its content is not compared.
bool TOutputTree::NeedsMaking(const std::string& rel, const std::string& signature) const {
  auto last = previous_.find(rel);
  return last == previous_.end() || last->second != signature || !fs::is_regular_file(root_ / rel);
}

void TOutputTree::KeepMade(const std::string& rel, const std::string& signature) {
  ++unchanged_;
  Keep(rel, signature);
}

bool TOutputTree::PutMade(const std::string& rel, const std::string& signature,
                          const std::function<std::optional<std::string>(std::string& error)>& make,
                          std::string& error) {
  if (!NeedsMaking(rel, signature)) {
    KeepMade(rel, signature);
    return true;
  }
  auto bytes = make(error);
  // rel is not kept on this path, so if the build still goes on to Finish, the file of the last
  // build is removed.
  if (!bytes) return false;
  // A new signature can still give the old bytes, for instance when a source was only touched. The
  // file then stays, but the new signature is kept, so that the next build need not call make.
  if (auto old = ReadWhole(root_ / rel); old && *old == *bytes) {
    ++unchanged_;
  } else {
    Queue(rel, {std::move(*bytes), {}, {}});
  }
  Keep(rel, signature);
  return true;
}

// One work file: the bytes, or the source's copied with its times.  Its
// write-back starts at once, so that the flush after mostly waits for what
// is already under way.
bool TOutputTree::WriteWork(size_t index) const {
  const TContent& c = pending_[index];
  const int to = ::open(WorkPath(index).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (to < 0) return false;
  bool ok = true;
  if (c.Source.empty()) {
    ok = WriteAll(to, c.Bytes);
  } else {
    const int from = ::open(c.Source.c_str(), O_RDONLY | O_CLOEXEC);
    // The times are set after the copying, because writing would change the modification time
    // again.
    ok = from >= 0 && CopyAll(from, to) && ::futimens(to, c.Times.data()) == 0;
    if (from >= 0) ::close(from);
  }
  // This only starts the writing and promises nothing, so its result is not looked at; SyncPath
  // does the real flush.
  if (ok) ::sync_file_range(to, 0, 0, SYNC_FILE_RANGE_WRITE);
  return ::close(to) == 0 && ok;
}

// The one flush of the build: every work file written, then each flushed,
// on all cores, so that the file system commits many of them together.
bool TOutputTree::WriteAndSync(std::string& error) const {
  std::error_code ec;
  // Makes only the last level, so the root must exist by now. A failure here shows when WriteWork
  // cannot open its file.
  fs::create_directory(work_, ec);
  TFirstFailure failure;
  auto failed = [&](size_t i) {
    failure.Note("cannot write " + (root_ / written_[i]).string() + ": " + Reason());
  };
  ForEachAtOnce(written_.size(), [&](size_t i) {
    if (!WriteWork(i)) failed(i);
  });
  if (!failure.Passed(error)) return false;
  ForEachAtOnce(written_.size(), [&](size_t i) {
    if (!SyncPath(WorkPath(i), O_RDONLY)) failed(i);
  });
  return failure.Passed(error);
}

// Renames the work files from..to-1 over their names, then flushes the
// folders they went into (and those above them, which may be new).
bool TOutputTree::PutInPlace(size_t from, size_t to, std::string& error) {
  std::set<fs::path> folders;
  for (size_t i = from; i < to; ++i) {
    const fs::path path = root_ / written_[i];
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (::rename(WorkPath(i).c_str(), path.c_str()) != 0) {
      error = "cannot replace " + path.string() + ": " + Reason();
      return false;
    }
    // For Base/games/a.jar this gathers Base/games and Base, and the root is added after. The set
    // has each folder flushed once, however many files went into it.
    for (fs::path p = path.parent_path(); p != root_ && p.has_relative_path(); p = p.parent_path())
      folders.insert(p);
    folders.insert(root_);
  }
  // All at once, so that the file system commits them together.
  const std::vector<fs::path> list(folders.begin(), folders.end());
  TFirstFailure failure;
  ForEachAtOnce(list.size(), [&](size_t i) {
    if (!SyncFolder(list[i])) failure.Note("cannot write " + list[i].string() + ": " + Reason());
  });
  return failure.Passed(error);
}

bool TOutputTree::SaveState(std::string& error) {
  std::string state;
  for (const auto& [rel, signature] : produced_) state += rel + "\t" + signature + "\n";
  // produced_ is sorted by path, so a build with the same files and signatures gives the same text
  // and the state file is left alone.
  if (auto old = ReadWhole(root_ / kStateFileName); old && *old == state) return true;
  return platform::WriteFileAtomically((root_ / kStateFileName).string(), state, {}, &error);
}

bool TOutputTree::Finish(std::string& error) {
  const size_t count = written_.size();
  // Of three files, 0 and 1 are renamed and their folders flushed before 2 is touched. A single
  // file makes the first range empty, which passes; with none, count - 1 would wrap round, hence
  // the test.
  if (count > 0 &&
      (!WriteAndSync(error) || !PutInPlace(0, count - 1, error) || !PutInPlace(count - 1, count, error)))
    return false;
  std::set<fs::path> folders;
  for (const auto& [rel, signature] : previous_) {
    std::error_code ec;
    // remove gives false for a file that is already gone, so only files really deleted here are
    // listed as removed.
    if (produced_.count(rel) || !fs::remove(root_ / rel, ec)) continue;
    removed_.push_back(rel);
    folders.insert((root_ / rel).parent_path());
  }
  for (const fs::path& folder : folders) SyncFolder(folder);
  // The state comes last: if the build breaks off earlier, the old signatures stand, and the next
  // build makes the converted files again instead of trusting signatures that were never saved.
  return SaveState(error);
}

}  // namespace catalogue
