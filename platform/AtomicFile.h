// SPDX-License-Identifier: GPL-2.0-or-later
// A file written in full or not at all: the bytes go to a work file beside
// the target (the target's name cut to fit the folder's name length limit,
// then ".part-" and six random characters), which is flushed to disk and
// renamed over the target only when complete. Any failure removes the work
// file and leaves the target as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The mode of the file put in place.
struct FileMode {
  mode_t create = 0666;       // a new file's mode
  bool lessUmask = true;      // the process's umask taken off create
  bool keepExisting = false;  // a replaced file keeps its own mode instead
};

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the work file unless Commit succeeded
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the work file beside target; false with Error() set.
  bool Open(const std::string& target, FileMode mode = {});
  // The same for the entry name in the open folder folderFd, which stays the
  // caller's; name is taken as it stands (no link in the way is followed).
  bool OpenAt(int folderFd, const std::string& name, FileMode mode = {});

  // Writes all count bytes; false on failure (remembered until Commit).
  bool Write(const void* data, size_t count);
  // The work file's descriptor while open, -1 otherwise.
  int Descriptor() const { return fd_; }

  // Flushes the work file, gives it its mode and renames it to the target;
  // after an earlier failure, or when this fails, the work file is removed.
  bool Commit();
  // Removes the work file; the target stays as it was.
  void Discard();

  // Why the last failed call failed ("cannot write NAME: reason").
  const std::string& Error() const { return error_; }
  // Its errno.
  int ErrorNumber() const { return errno_; }

 private:
  bool Create(int folderFd, const std::string& folder, const std::string& target, FileMode mode);
  bool Fail(const char* what, int code);

  int folderFd_ = -1;   // the caller's folder (OpenAt), or AT_FDCWD
  std::string folder_;  // the folder to flush after the rename (Open)
  std::string target_;  // relative to folderFd_
  std::string work_;
  int fd_ = -1;
  int writeErrno_ = 0;
  int errno_ = 0;
  std::string error_;
};

// An empty work file of the caller's own, removed with this object: stem (a
// path such as "/tmp/temp"), "-", six random characters and extension, mode
// 0600, so that two processes or two calls working beside each other never
// share one.
class OwnWorkFile {
 public:
  OwnWorkFile(const std::string& stem, const std::string& extension);
  ~OwnWorkFile();
  OwnWorkFile(const OwnWorkFile&) = delete;
  OwnWorkFile& operator=(const OwnWorkFile&) = delete;

  // Its path; empty when it could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Replaces target by content in one step; on failure error (when given)
// tells why.
bool WriteFileAtomically(const std::string& target, std::string_view content, FileMode mode = {},
                         std::string* error = nullptr);

// Puts a complete file written elsewhere in the same folder (a finished
// AtomicFile's, a received one) in place of target: one rename, then the
// folder flushed so that the new name survives a crash. False with errno set
// when the rename failed; from is then left as it was.
bool MoveIntoPlace(const std::string& from, const std::string& target);

}  // namespace platform
