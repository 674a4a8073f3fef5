// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/KernelNotes.h"

#include <sys/stat.h>

#include <utility>

#define FUSE_USE_VERSION 31
#include <fuse_lowlevel.h>

#include "FileMan/Paths.h"

namespace zmount {

KernelNotes::KernelNotes(std::string mountPoint) : mountPoint_(std::move(mountPoint)) {}

KernelNotes::~KernelNotes() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void KernelNotes::Start(struct fuse* fuse) {
  fuse_ = fuse;
  thread_ = std::thread([this] { Serve(); });
}

void KernelNotes::Forget(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
    ++noted_;
  }
  wake_.notify_one();
}

void KernelNotes::Settle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const uint64_t wanted = noted_;
  done_.wait_for(lock, limit, [&] { return told_ >= wanted || stopping_; });
}

void KernelNotes::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !paths_.empty(); });
    if (stopping_) break;
    const std::string path = std::move(paths_.front());
    paths_.pop_front();
    lock.unlock();
    Tell(path);
    lock.lock();
    ++told_;
    done_.notify_all();
  }
}

void KernelNotes::Tell(const std::string& path) {
  // The high-level library numbers its nodes itself and shows the numbers
  // as inode numbers: a folder's is learnt from a stat of it.
  const std::string folder = ParentPath(path);
  auto known = folders_.find(folder);
  if (known == folders_.end()) {
    struct stat st {};
    if (folder == "/")
      st.st_ino = FUSE_ROOT_ID;
    else if (::lstat((mountPoint_ + folder).c_str(), &st) != 0)
      return;
    known = folders_.emplace(folder, static_cast<uint64_t>(st.st_ino)).first;
  }
  // The file's attributes and pages (this waits for a read of it in
  // progress), then its name: a node number gone stale names nothing, as
  // the kernel then holds nothing below it.
  fuse_invalidate_path(fuse_, path.c_str());
  const std::string name = EntryName(path);
  fuse_lowlevel_notify_inval_entry(fuse_get_session(fuse_), known->second, name.c_str(), name.size());
}

}  // namespace zmount
