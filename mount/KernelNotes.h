// SPDX-License-Identifier: GPL-2.0-or-later
// Tells the kernel to drop what it keeps of names whose file changed other
// than by an operation it saw succeed, so its name and attribute caches may
// last (a warm `ls -l` then asks the mount nothing). It runs on a thread of
// its own: the kernel takes the folder's lock to drop a name, which an
// operation in that folder may hold while it waits for the mount.
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zmount {

class KernelNotes {
 public:
  // mountPoint: an absolute path, as the notes' thread stats its folders.
  explicit KernelNotes(std::string mountPoint);
  ~KernelNotes();
  KernelNotes(const KernelNotes&) = delete;
  KernelNotes& operator=(const KernelNotes&) = delete;

  // From the file system's init; notes taken before wait for it.
  void Start(struct fuse* fuse);
  // path: inside the mount ("/Other/a.txt"). Only takes note.
  void Forget(const std::string& path);
  // Waits until every name noted so far is dropped, at most limit (a mount
  // served by one thread cannot answer the notes' own stat meanwhile).
  void Settle(std::chrono::milliseconds limit);

 private:
  void Serve();
  void Tell(const std::string& path);

  const std::string mountPoint_;
  struct fuse* fuse_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::string> paths_;
  uint64_t noted_ = 0, told_ = 0;
  bool stopping_ = false;
  std::map<std::string, uint64_t> folders_;  // the kernel's node of each folder
  std::thread thread_;
};

}  // namespace zmount
