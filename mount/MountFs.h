// SPDX-License-Identifier: GPL-2.0-or-later
// The phone as a file system: what the mount shows and does, apart from
// FUSE's calling conventions (zorvik-mount.cpp). Every method returns 0 or
// an errno value (Read and Write: the byte count, or minus an errno value).
//
// Reads fetch a file whole into a work file and serve it from there; writes
// collect in a work file that Flush uploads, so close() reports a failed
// upload. Every open of one name shares one open file, as on a local disk:
// its size is what stat shows, and a rename or unlink acts on it (an
// unlinked file is never uploaded; a renamed one lands under its new name).
// A new file with a hidden name (rsync's and editors' temporaries) stays a
// local work file until it is renamed, and crosses the line once, under its
// final name. Listings are kept for a short time per folder and follow the
// mount's own changes.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mount/FetchedCopies.h"
#include "mount/ListingCache.h"
#include "mount/PhoneLink.h"
#include "mount/TimeBook.h"

namespace zmount {

struct MountOptions {
  bool compile = false;  // rebuild the Java registry after .jad/.jar changes
  std::chrono::seconds compileQuiet{10};
  std::chrono::seconds listingLife{20};
};

class MountFs {
 public:
  // folders: the model's folders; cacheFolder: where the times are kept;
  // workFolder: this mount's private work files.
  MountFs(PhoneLink& link, std::vector<FolderRule> folders, const std::string& serial,
          const std::string& cacheFolder, std::string workFolder, MountOptions options);
  ~MountFs();
  MountFs(const MountFs&) = delete;
  MountFs& operator=(const MountFs&) = delete;

  // Called with each name whose file changed other than by an operation
  // the kernel saw succeed (a failed upload, a listing that changed, a
  // session lost), so the kernel's caches of it can be dropped. Set before
  // the first operation; called with the mount's locks held, so it must
  // only take note.
  void OnChangedBehind(std::function<void(const std::string& path)> hook);

  // handle: the open file asked about (fstat), which may have no name left.
  int GetAttr(const std::string& path, struct stat& st, const uint64_t* handle = nullptr);
  int ReadDir(const std::string& path, std::vector<std::string>& names);
  int Create(const std::string& path, int flags, uint64_t& handle);
  int Open(const std::string& path, int flags, uint64_t& handle);
  long Read(uint64_t handle, char* buffer, size_t size, off_t offset);
  long Write(uint64_t handle, const char* buffer, size_t size, off_t offset);
  int Flush(uint64_t handle);
  int Release(uint64_t handle);
  // handle: the open file to cut, or null for a path not open.
  int Truncate(const std::string& path, off_t size, const uint64_t* handle);
  int Unlink(const std::string& path);
  // The open file of path loses its name, as by Unlink, and is known by
  // alias until alias is unlinked (the FUSE library's hidden names).
  int Detach(const std::string& path, const std::string& alias);
  int Rename(const std::string& from, const std::string& to, unsigned flags);
  int SetTimes(const std::string& path, const timespec times[2]);
  // chmod and chown: the phone keeps no owners or modes.
  int KeepsNoMode(const std::string& path);
  int StatFs(struct statvfs& st);
  // At unmount: uploads hidden files never renamed, rebuilds the registry
  // when asked, keeps the times. False when any of it failed (told on stderr).
  bool Finish();

 private:
  struct Node;
  struct Handle {
    std::shared_ptr<Node> node;
    bool writable = false;
  };

  const FolderRule* RuleOf(const std::string& folder) const;
  bool IsFolder(const std::string& path) const;
  std::vector<std::string> SubFolders(const std::string& folder) const;
  int FreshListing(const std::string& folder);
  void FollowSession();  // with mutex_ held
  void ChangedBehind(const std::string& path);
  bool Listed(const std::string& path, uint32_t* size = nullptr);
  int NameError(const std::string& path);
  int Missing(const std::string& path);
  int CheckNewName(const std::string& path, const FolderRule& rule, bool hidden);
  int Fetched(const std::string& path, std::string& local);
  std::string NewWorkPath();
  void FileAttr(Node& node, const std::string& path, struct stat& st);
  // The open files: with mutex_ held unless said otherwise.
  std::shared_ptr<Node> NodeAt(const std::string& path);  // takes mutex_
  std::shared_ptr<Node> NodeOrDetached(const std::string& path);
  int UnlinkNode(const std::shared_ptr<Node>& node, const std::string& path);
  std::shared_ptr<Node> Adopt(const std::string& path, bool writable);
  void Rekey(const std::shared_ptr<Node>& node, const std::string& to);
  std::shared_ptr<Node> Orphan(const std::string& path);
  void CloseIfUnused(const std::shared_ptr<Node>& node);  // takes the node's and mutex_
  // With the node's mutex held:
  int Load(Node& node);
  int MakeWritable(Node& node, bool truncate);
  int UploadNode(Node& node);
  int MoveOnPhone(Node* node, const std::string& from, const std::string& to);
  int RenameNode(const std::shared_ptr<Node>& node, const std::string& from, const std::string& to);
  int OpenNode(const std::shared_ptr<Node>& node, int flags, bool writable, uint64_t& handle);
  int UploadAs(const std::string& local, const std::string& path, const timespec* time);
  // Erases a phone file and forgets it; ENOENT when the phone had none.
  int EraseFromPhone(const std::string& path);
  void TidyHalfFiles();
  void NoteChange(const std::string& path);
  void QuietCompile();
  uint64_t Keep(const std::shared_ptr<Node>& node, bool writable);
  std::optional<Handle> Find(uint64_t handle);

  PhoneLink& link_;
  const std::vector<FolderRule> folders_;
  const std::string workFolder_;
  const MountOptions options_;
  TimeBook book_;
  std::function<void(const std::string&)> changedBehind_;

  std::mutex mutex_;  // everything below
  ListingCache listings_;
  // Open files and hidden work files by name; an unlinked one lives on in
  // its handles only.
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<std::string, std::shared_ptr<Node>> detached_;  // alias -> unlinked open file
  FetchedCopies fetched_;                                  // whole copies of files not open
  std::map<uint64_t, Handle> handles_;
  std::set<std::string> halfFiles_;  // failed new uploads to erase
  uint64_t session_ = 0;             // the phone session the listings and copies are of
  uint64_t nextHandle_ = 1;
  uint64_t nextWork_ = 1;
  bool registryChanged_ = false;
  std::chrono::steady_clock::time_point lastChange_;
  bool stopping_ = false;
  std::condition_variable quiet_;
  std::mutex listingFetch_;  // one listing fetched at a time
  std::thread compiler_;
};

}  // namespace zmount
