// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/CodePage.h"

namespace platform {
namespace {

// Room for ".part-XXXXXX" within the usual 255-byte name limit, with margin
// for a file system that counts differently.
constexpr size_t kBaseBytes = 200;

// Draws from 62 letters and digits; sizeof also counts the closing NUL, so the last index is 63 -
// 2 = 61. The generator is per thread, so concurrent calls share no state.
std::string RandomMark() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string mark(6, ' ');
  for (char& c : mark) c = kLetters[pick(random)];
  return mark;
}

// Makes a rename last through a crash by flushing the folder that holds the new name. Failures are
// ignored, since the rename has already taken place by then.
void FlushFolder(int folderFd, const std::string& folder) {
  if (folderFd != AT_FDCWD) {
    fsync(folderFd);
    return;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The folder of a path, for the flush after a rename into it.
std::string FolderOf(const std::string& path) {
  // "a/b" gives "a", "b" gives ".", and "/b" keeps its one slash instead of becoming empty.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this == &other) return *this;
  // The unfinished work file held so far is removed before its fields are overwritten. Emptying
  // other's fd_ and work_ below leaves its destructor nothing to close or unlink.
  Discard();
  folderFd_ = std::exchange(other.folderFd_, -1);
  folder_ = std::move(other.folder_);
  target_ = std::move(other.target_);
  work_ = std::exchange(other.work_, {});
  fd_ = std::exchange(other.fd_, -1);
  writeErrno_ = other.writeErrno_;
  errno_ = other.errno_;
  error_ = std::move(other.error_);
  return *this;
}

bool AtomicFile::Open(const std::string& target, FileMode mode) {
  return Create(AT_FDCWD, FolderOf(target), target, mode);
}

bool AtomicFile::OpenAt(int folderFd, const std::string& name, FileMode mode) {
  return Create(folderFd, {}, name, mode);
}

bool AtomicFile::Create(int folderFd, const std::string& folder, const std::string& target, FileMode mode) {
  // Discard unlinks relative to folderFd_, so it has to run before the new folder is stored.
  Discard();
  folderFd_ = folderFd;
  folder_ = folder;
  target_ = target;
  writeErrno_ = 0;
  const size_t nameStart = target.rfind('/') + 1;  // 0 without a folder part
  // Only the work name is shortened: at most 200 bytes plus 12 for the suffix makes 212. The
  // rename still uses the full target name.
  const std::string base = Utf8CutToBytes(target.substr(nameStart), kBaseBytes);
  if (base.empty()) {
    errno_ = EINVAL;
    error_ = "no file name in " + target;
    return false;
  }
  const std::string stem = target.substr(0, nameStart) + base + ".part-";
  // O_EXCL makes a taken name fail with EEXIST, the one error that another random mark can cure.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    work_ = stem + RandomMark();
    fd_ = openat(folderFd, work_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.create);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    // The last name tried was not created here, so it is forgotten before Fail calls Discard,
    // which would unlink it.
    work_.clear();
    return Fail("cannot create a file beside", errno);
  }
  struct stat old {};
  // openat has already applied the umask (0666 under 022 gives 0644), so fchmod is needed only to
  // copy a replaced regular file's mode or to set create exactly.
  if (mode.keepExisting && fstatat(folderFd, target.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode)) {
    if (fchmod(fd_, old.st_mode & 07777) != 0) return Fail("cannot create a file beside", errno);
  } else if (!mode.lessUmask && fchmod(fd_, mode.create) != 0) {
    return Fail("cannot create a file beside", errno);
  }
  return true;
}

bool AtomicFile::Write(const void* data, size_t count) {
  if (fd_ < 0 || writeErrno_ != 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    // A short write continues with the rest and an interrupted one is repeated. Zero bytes written
    // counts as a full disk, so the loop cannot spin.
    const ssize_t n = write(fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeErrno_ = n < 0 ? errno : ENOSPC;
      errno_ = writeErrno_;
      error_ = "cannot write " + target_ + ": " + std::strerror(writeErrno_);
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) {
    errno_ = EBADF;
    error_ = "no file open for " + target_;
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the target name on
  // incomplete content. After a failed Write the flush is skipped, but the descriptor is still
  // closed and the first error kept.
  if (writeErrno_ == 0 && fsync(fd_) != 0) writeErrno_ = errno;
  if (close(std::exchange(fd_, -1)) != 0 && writeErrno_ == 0) writeErrno_ = errno;
  if (writeErrno_ != 0) return Fail("cannot write", writeErrno_);
  if (renameat(folderFd_, work_.c_str(), folderFd_, target_.c_str()) != 0)
    return Fail("cannot replace", errno);
  // The work name is gone after the rename; clearing it leaves the destructor nothing to unlink.
  work_.clear();
  FlushFolder(folderFd_, folder_);
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  if (!work_.empty()) unlinkat(folderFd_, work_.c_str(), 0);
  work_.clear();
}

// The code comes by value, so the close and unlink in Discard may change errno without spoiling
// the message.
bool AtomicFile::Fail(const char* what, int code) {
  errno_ = code;
  error_ = std::string(what) + " " + target_ + ": " + std::strerror(code);
  Discard();
  return false;
}

bool WriteFileAtomically(const std::string& target, std::string_view content, FileMode mode,
                         std::string* error) {
  AtomicFile file;
  // The chain stops at the first failure, and the destructor of file then removes the work file.
  const bool done = file.Open(target, mode) && file.Write(content.data(), content.size()) && file.Commit();
  if (!done && error) *error = file.Error();
  return done;
}

bool MoveIntoPlace(const std::string& from, const std::string& target) {
  if (rename(from.c_str(), target.c_str()) != 0) return false;
  FlushFolder(AT_FDCWD, FolderOf(target));
  return true;
}

OwnWorkFile::OwnWorkFile(const std::string& stem, const std::string& extension) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = stem + "-" + RandomMark() + extension;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The file left on disk keeps the name taken, so the descriptor is not needed.
      close(fd);
      path_ = std::move(path);
      return;
    }
    if (errno != EEXIST) return;
  }
}

OwnWorkFile::~OwnWorkFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace platform
