// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/MountFs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "FileMan/FileMan.h"
#include "mount/NameRules.h"
#include "platform/CodePage.h"

namespace zmount {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One open file: every handle of a name shares it, as the handles of one
// inode do on a local disk. path, opens, writers, pending and unlinked are
// kept under MountFs::mutex_; the rest under the node's own mutex, which is
// taken first.
struct MountFs::Node {
  // Held while the file is loaded or uploaded, so a read of it waits until its data has crossed.
  // mutex_ is let go around transfers and guards short steps only.
  std::mutex mutex;
  std::string path;
  // Counted from Adopt on, before a handle exists, so the node cannot be closed in between.
  int opens = 0;
  // Tells Truncate and RenameNode whether a later close will upload the data or they must do it
  // themselves.
  int writers = 0;
  bool pending = false;   // a hidden file kept locally until it is renamed
  bool unlinked = false;  // its name is gone: never uploaded
  int fd = -1;            // the whole file, once loaded
  std::string work;       // own work file; empty while fd reads a fetched copy
  bool dirty = false;     // differs from the phone's file under path
  bool onPhone = false;   // the phone holds a file under path
  bool timeSet = false;   // a time given before the upload
  timespec time{};
  timespec changed{};  // the last write or cut
};

namespace {

constexpr uint32_t kNameMax = 43;

timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

off_t FileSize(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_size : 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Positional reads and writes leave the offsets of both descriptors alone. A read of 0 is the end
// and gives true; a read error or a short write gives false, and the caller discards the partial
// copy.
bool CopyBytes(int from, int to) {
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n <= 0) return n == 0;
    if (::pwrite(to, buffer, n, at) != n) return false;
    at += n;
  }
}

void Remove(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

bool IsSuiteFile(const std::string& path) {
  const std::string name = EntryName(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = platform::Utf8Lower(name.substr(dot));
  return ext == ".jad" || ext == ".jar";
}

void FillFile(struct stat& st, off_t size, timespec time, bool readOnly) {
  st.st_mode = S_IFREG | (readOnly ? 0444 : 0644);
  st.st_nlink = 1;
  st.st_size = size;
  st.st_blksize = 512;
  // Counted in units of 512 bytes, rounded up: 513 bytes give 1024 / 512 = 2 blocks.
  st.st_blocks = (size + 511) / 512;
  st.st_mtim = st.st_ctim = st.st_atim = time;
  st.st_uid = getuid();
  st.st_gid = getgid();
}

}  // namespace

MountFs::MountFs(PhoneLink& link, std::vector<FolderRule> folders, const std::string& serial,
                 const std::string& cacheFolder, std::string workFolder, MountOptions options)
    : link_(link),
      folders_(std::move(folders)),
      workFolder_(std::move(workFolder)),
      options_(options),
      book_(cacheFolder + "times-" + serial),
      listings_(options_.listingLife) {
  // Started in the constructor's body, when all the members the thread uses are constructed.
  if (options_.compile) compiler_ = std::thread([this] { QuietCompile(); });
}

MountFs::~MountFs() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  quiet_.notify_all();
  if (compiler_.joinable()) compiler_.join();
  // Handles first, as a node that lost its name may be reached only through them. Several handles
  // can share a node, and it may also be in nodes_; setting fd to -1 keeps the same descriptor
  // from being closed twice.
  for (auto& [id, h] : handles_)
    if (h.node->fd >= 0) {
      ::close(h.node->fd);
      h.node->fd = -1;
    }
  for (auto& [path, node] : nodes_)
    if (node->fd >= 0) ::close(node->fd);
}

// Null for a folder the model description does not list. "/" counts as a folder even without a
// rule, so callers test for null before they read a flag.
const FolderRule* MountFs::RuleOf(const std::string& folder) const {
  for (const FolderRule& f : folders_)
    if (f.path == folder) return &f;
  return nullptr;
}

bool MountFs::IsFolder(const std::string& path) const { return path == "/" || RuleOf(path) != nullptr; }

std::vector<std::string> MountFs::SubFolders(const std::string& folder) const {
  std::vector<std::string> names;
  for (const FolderRule& f : folders_)
    if (f.path != "/" && ParentPath(f.path) == folder) names.push_back(EntryName(f.path));
  return names;
}

void MountFs::OnChangedBehind(std::function<void(const std::string& path)> hook) {
  changedBehind_ = std::move(hook);
}

// Runs with mutex_ held in several places, so the hook must be quick and must not call back into
// this class.
void MountFs::ChangedBehind(const std::string& path) {
  if (changedBehind_) changedBehind_(path);
}

// A session other than the one the listings and copies came from: the
// phone may have been away and changed meanwhile, so all is asked afresh.
void MountFs::FollowSession() {
  // Needs mutex_. It runs after a phone call and before the result is stored: if the session
  // changed during that call, storing first would let the next check throw the new result away
  // with the old ones.
  const uint64_t now = link_.Session();
  if (now == session_) return;
  session_ = now;
  for (const std::string& path : listings_.StaleAll()) ChangedBehind(path);
  fetched_.DropAll();
}

int MountFs::FreshListing(const std::string& folder) {
  auto fresh = [&] {
    FollowSession();
    return listings_.Fresh(folder, Clock::now());
  };
  {
    std::lock_guard lock(mutex_);
    if (fresh()) return 0;
  }
  // One fetch at a time. A second caller waits here, and the check below then finds the listing
  // the first one stored, so many lookups in one folder cost a single request.
  std::lock_guard fetching(listingFetch_);
  {
    std::lock_guard lock(mutex_);
    if (fresh()) return 0;
  }
  // Remains of failed uploads are erased first, so that the listing fetched next does not show
  // them as files.
  TidyHalfFiles();
  std::vector<PhoneFile> files;
  const int e = link_.List(folder, files);
  {
    std::lock_guard lock(mutex_);
    FollowSession();
    if (e) return e;
    // A copy fetched before is the phone's file no more once its size changed.
    for (const std::string& path : listings_.Store(folder, files, Clock::now())) {
      fetched_.Drop(path);
      ChangedBehind(path);
    }
  }
  // The times of what is new here, kept in one write for the whole folder
  // rather than one per entry as each is looked at.
  for (const PhoneFile& file : files) book_.TimeOf(PathIn(folder, file.name), file.size);
  book_.Save();
  return 0;
}

bool MountFs::Listed(const std::string& path, uint32_t* size) { return listings_.Has(path, size); }

std::shared_ptr<MountFs::Node> MountFs::NodeAt(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = nodes_.find(path);
  return found == nodes_.end() ? nullptr : found->second;
}

// Finds an open file by its name or, once Detach has taken that away, by its alias. A file open
// under the name itself wins.
std::shared_ptr<MountFs::Node> MountFs::NodeOrDetached(const std::string& path) {
  if (auto node = NodeAt(path)) return node;
  std::lock_guard lock(mutex_);
  auto found = detached_.find(path);
  return found == detached_.end() ? nullptr : found->second;
}

// A name that no file has and none could take: too long for the phone.
int MountFs::NameError(const std::string& path) {
  const std::string name = EntryName(path);
  return IsHiddenName(name) ? PhoneNameCharError(name) : PhoneNameError(name);
}

// No file has path: ENAMETOOLONG when none could.
int MountFs::Missing(const std::string& path) {
  return NameError(path) == ENAMETOOLONG ? ENAMETOOLONG : ENOENT;
}

// The caller holds node.mutex and has seen a loaded fd. The size is that of the local file, which
// already includes writes the phone has not received.
void MountFs::FileAttr(Node& node, const std::string& path, struct stat& st) {
  const FolderRule* rule = RuleOf(ParentPath(path));
  FillFile(st, FileSize(node.fd), node.timeSet ? node.time : node.changed, rule && rule->readOnly);
}

// Asks the nearest source first: the handle's node or an open file, then the folder rules, then
// the listing. Going through the handle lets a file whose name is gone still answer.
int MountFs::GetAttr(const std::string& path, struct stat& st, const uint64_t* handle) {
  st = {};
  std::shared_ptr<Node> node;
  if (handle) {
    if (auto h = Find(*handle)) node = h->node;
  } else if (!IsFolder(path)) {
    node = NodeOrDetached(path);
  }
  if (node) {
    std::lock_guard own(node->mutex);
    // A file opened for reading and not read yet has no local data; the listing below answers for
    // it.
    if (node->fd >= 0) {
      FileAttr(*node, path, st);
      return 0;
    }
  }
  if (IsFolder(path)) {
    const FolderRule* rule = RuleOf(path);
    st.st_mode = S_IFDIR | (rule && rule->readOnly ? 0555 : 0755);
    st.st_nlink = 2;
    st.st_mtim = st.st_ctim = st.st_atim = book_.TimeOf(path, 0);
    st.st_uid = getuid();
    st.st_gid = getgid();
    return 0;
  }
  const std::string folder = ParentPath(path);
  const FolderRule* rule = RuleOf(folder);
  if (!rule && folder != "/") return ENOENT;
  if (int e = FreshListing(folder)) return e;
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(path, &size)) return Missing(path);
  }
  FillFile(st, size, book_.TimeOf(path, size), rule && rule->readOnly);
  book_.Save();
  return 0;
}

int MountFs::ReadDir(const std::string& path, std::vector<std::string>& names) {
  if (!IsFolder(path)) return ENOTDIR;
  if (int e = FreshListing(path)) return e;
  // The set merges subfolders, the phone's files and open files not uploaded yet. A name in more
  // than one of them, such as an open file the phone also holds, appears once.
  std::set<std::string> shown;
  for (const std::string& f : SubFolders(path)) shown.insert(f);
  {
    std::lock_guard lock(mutex_);
    for (const std::string& name : listings_.Names(path)) shown.insert(name);
    for (const auto& [p, node] : nodes_)
      if (ParentPath(p) == path) shown.insert(EntryName(p));
  }
  names.assign(shown.begin(), shown.end());
  return 0;
}

int MountFs::CheckNewName(const std::string& path, const FolderRule& rule, bool hidden) {
  if (rule.readOnly) return EROFS;
  const std::string name = EntryName(path);
  if (int e = hidden ? PhoneNameCharError(name) : PhoneNameError(name)) return e;
  if (hidden || rule.maxFiles <= 0) return 0;
  if (int e = FreshListing(rule.path)) return e;
  std::lock_guard lock(mutex_);
  // Writing over a listed file takes no further slot.
  if (Listed(path)) return 0;
  // Open files the phone does not list yet count too. With maxFiles 40, 39 listed files and one
  // such open file make 40, and another new name gets ENOSPC.
  size_t count = listings_.Count(rule.path);
  for (const auto& [p, node] : nodes_)
    if (p != path && ParentPath(p) == rule.path && !Listed(p)) ++count;
  return count >= static_cast<size_t>(rule.maxFiles) ? ENOSPC : 0;
}

// Locks mutex_ itself, so callers must not hold it. The counter only rises, which keeps two
// threads from getting the same name.
std::string MountFs::NewWorkPath() {
  std::lock_guard lock(mutex_);
  return workFolder_ + "f" + std::to_string(nextWork_++);
}

// The open file of path, made when none is open; counts one more open.
std::shared_ptr<MountFs::Node> MountFs::Adopt(const std::string& path, bool writable) {
  // Needs mutex_: lookup, insertion and counting must be one step, or CloseIfUnused could drop the
  // node in between.
  std::shared_ptr<Node>& node = nodes_[path];
  if (!node) {
    node = std::make_shared<Node>();
    node->path = path;
  }
  ++node->opens;
  if (writable) ++node->writers;
  return node;
}

uint64_t MountFs::Keep(const std::shared_ptr<Node>& node, bool writable) {
  std::lock_guard lock(mutex_);
  const uint64_t id = nextHandle_++;
  handles_[id] = {node, writable};
  return id;
}

std::optional<MountFs::Handle> MountFs::Find(uint64_t handle) {
  std::lock_guard lock(mutex_);
  auto found = handles_.find(handle);
  if (found == handles_.end()) return std::nullopt;
  return found->second;
}

void MountFs::CloseIfUnused(const std::shared_ptr<Node>& node) {
  std::lock_guard own(node->mutex);
  {
    std::lock_guard lock(mutex_);
    // A pending file outlives its last handle, as its work file holds the only copy until a rename
    // or Finish uploads it. Once unlinked it has no such claim.
    if (node->opens > 0 || (node->pending && !node->unlinked)) return;
    // The name may belong to another node by now, and that entry must stay.
    if (auto found = nodes_.find(node->path); found != nodes_.end() && found->second == node)
      nodes_.erase(found);
  }
  if (node->fd >= 0) ::close(node->fd);
  node->fd = -1;
  Remove(node->work);
  node->work.clear();
}

int MountFs::Create(const std::string& path, int flags, uint64_t& handle) {
  if (IsFolder(path)) return EEXIST;
  const FolderRule* rule = RuleOf(ParentPath(path));
  if (!rule) return ParentPath(path) == "/" ? EROFS : ENOENT;
  const bool hidden = IsHiddenName(EntryName(path));
  if (int e = CheckNewName(path, *rule, hidden)) return e;
  if (NodeAt(path)) {
    if (flags & O_EXCL) return EEXIST;
    // O_CREAT is taken off because Open calls Create for a name it does not find; with the flag
    // the two could go on calling each other.
    return Open(path, flags & ~O_CREAT, handle);
  }
  const std::string work = NewWorkPath();
  // Opened before the node is made, so a failure here leaves no node behind.
  const int fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::shared_ptr<Node> node;
  {
    std::lock_guard lock(mutex_);
    node = Adopt(path, true);
    node->onPhone = Listed(path);
    // Only a hidden name new to the phone waits for its rename. A hidden file the phone already
    // holds is uploaded on close like any other.
    node->pending = hidden && !node->onPhone;
  }
  std::lock_guard own(node->mutex);
  node->fd = fd;
  node->work = work;
  // Dirty from the start, so a file created and closed without a write still reaches the phone,
  // empty.
  node->dirty = true;
  node->changed = Now();
  handle = Keep(node, true);
  return 0;
}

// Gives the work file with path's bytes, fetching them if no copy is kept. The file belongs to
// fetched_ and may be unlinked later, so a caller opens it and does not remove it.
int MountFs::Fetched(const std::string& path, std::string& local) {
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (const std::string* copy = fetched_.Find(path)) {
      local = *copy;
      return 0;
    }
  }
  if (int e = FreshListing(ParentPath(path))) return e;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(path, &size)) return ENOENT;
  }
  const std::string work = NewWorkPath();
  if (size == 0) {
    // Nothing to fetch: the phone hands out no empty file.
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
  } else if (int e = link_.Download(path, work)) {
    // The work file may hold part of the data; it goes before anyone can take it for a whole copy.
    Remove(work);
    std::lock_guard lock(mutex_);
    FollowSession();
    // EINVAL would tell the reading program that its own arguments were wrong, so it gets EIO.
    return e == EINVAL ? EIO : e;
  }
  std::lock_guard lock(mutex_);
  // Must come before Put: on a changed session it drops every copy, and would take this one along.
  FollowSession();
  fetched_.Put(path, work);
  local = work;
  return 0;
}

int MountFs::Load(Node& node) {
  if (node.fd >= 0) return 0;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    // Without a name there is nothing to fetch by. UnlinkNode loads the data before it takes the
    // name away, so open handles do not end up here.
    if (node.unlinked) return EIO;
    path = node.path;
  }
  std::string whole;
  if (int e = Fetched(path, whole)) return e;
  // Read-only, with work left empty: that is how MakeWritable knows the bytes are a shared copy.
  // The descriptor stays readable if the copy is unlinked later.
  node.fd = ::open(whole.c_str(), O_RDONLY | O_CLOEXEC);
  if (node.fd < 0) return errno;
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    Listed(path, &size);
  }
  node.changed = book_.TimeOf(path, size);
  return 0;
}

int MountFs::MakeWritable(Node& node, bool truncate) {
  // Copy on first write: a node that already has a work file keeps it, and later writers share it.
  if (node.work.empty()) {
    // With truncate the old content is not wanted, so neither a download nor a copy is made.
    if (!truncate)
      if (int e = Load(node)) return e;
    const std::string work = NewWorkPath();
    const int fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    if (!truncate && !CopyBytes(node.fd, fd)) {
      ::close(fd);
      Remove(work);
      return EIO;
    }
    // Handles reach the file through the node, so those opened earlier for reading go on with the
    // new descriptor and see the writes.
    if (node.fd >= 0) ::close(node.fd);
    node.fd = fd;
    node.work = work;
  }
  if (truncate) {
    if (::ftruncate(node.fd, 0) != 0) return errno;
    // Set only for a cut. Opening for writing and closing without a write leaves dirty as it was
    // and uploads nothing more.
    node.dirty = true;
    node.changed = Now();
  }
  return 0;
}

int MountFs::OpenNode(const std::shared_ptr<Node>& node, int flags, bool writable, uint64_t& handle) {
  int e = 0;
  {
    std::lock_guard own(node->mutex);
    // A reader fetches nothing here; the download waits for its first Read.
    if (writable) e = MakeWritable(*node, (flags & O_TRUNC) != 0);
  }
  if (e) {
    {
      std::lock_guard lock(mutex_);
      // Takes back what Adopt counted: no handle was given out, so no Release will come to do it.
      --node->opens;
      if (writable) --node->writers;
    }
    CloseIfUnused(node);
    return e;
  }
  handle = Keep(node, writable);
  return 0;
}

int MountFs::Open(const std::string& path, int flags, uint64_t& handle) {
  if (IsFolder(path)) return EISDIR;
  const std::string folder = ParentPath(path);
  const FolderRule* rule = RuleOf(folder);
  if (!rule && folder != "/") return ENOENT;
  const bool writable = (flags & O_ACCMODE) != O_RDONLY;
  if (writable && (!rule || rule->readOnly)) return EROFS;
  std::shared_ptr<Node> node;
  {
    std::lock_guard lock(mutex_);
    // A file already open needs no listing, and the phone may not hold it yet.
    if (nodes_.count(path)) node = Adopt(path, writable);
  }
  if (!node) {
    if (int e = FreshListing(folder)) return e;
    std::lock_guard lock(mutex_);
    // nodes_ is looked at again because the lock was free during the listing, and another thread
    // may have created the file meanwhile.
    if (Listed(path) || nodes_.count(path)) {
      node = Adopt(path, writable);
      node->onPhone = node->onPhone || Listed(path);
    }
  }
  // The kernel may still know a name whose upload failed: O_CREAT makes it anew.
  if (!node) return (flags & O_CREAT) ? Create(path, flags, handle) : Missing(path);
  return OpenNode(node, flags, writable, handle);
}

// Gives the number of bytes or a negated errno, as Write does; the methods that return int give
// errno as it is.
long MountFs::Read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  auto h = Find(handle);
  if (!h) return -EBADF;
  Node& node = *h->node;
  std::lock_guard own(node.mutex);
  // The first read of a file opened for reading downloads all of it; later reads find fd set.
  if (int e = Load(node)) return -e;
  const ssize_t n = ::pread(node.fd, buffer, size, offset);
  return n < 0 ? -errno : n;
}

long MountFs::Write(uint64_t handle, const char* buffer, size_t size, off_t offset) {
  auto h = Find(handle);
  if (!h || !h->writable) return -EBADF;
  Node& node = *h->node;
  std::lock_guard own(node.mutex);
  // No load is needed: a writable handle exists only after Create or MakeWritable has given the
  // node a work file of its own.
  const ssize_t n = ::pwrite(node.fd, buffer, size, offset);
  if (n < 0) return -errno;
  node.dirty = true;
  node.changed = Now();
  return n;
}

void MountFs::TidyHalfFiles() {
  std::set<std::string> half;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock and erased without it. A path whose erase fails goes back into the
    // set for the next call; ENOENT means it is gone already.
    half.swap(halfFiles_);
  }
  for (const std::string& path : half) {
    const int e = link_.Erase(path);
    std::lock_guard lock(mutex_);
    FollowSession();
    if (e == 0 || e == ENOENT)
      listings_.Remove(path);
    else
      halfFiles_.insert(path);
  }
}

void MountFs::NoteChange(const std::string& path) {
  const FolderRule* rule = RuleOf(ParentPath(path));
  if (!rule || !rule->registry || !IsSuiteFile(path)) return;
  {
    std::lock_guard lock(mutex_);
    registryChanged_ = true;
    // Each change moves the time forward, so a series of copied suites ends in one rebuild and not
    // one for each file.
    lastChange_ = Clock::now();
  }
  quiet_.notify_all();
}

int MountFs::UploadAs(const std::string& local, const std::string& path, const timespec* time) {
  const std::string folder = ParentPath(path);
  const FolderRule* rule = RuleOf(folder);
  if (!rule) return EROFS;
  if (rule->readOnly) return EROFS;
  if (int e = PhoneNameError(EntryName(path))) return e;
  if (int e = CheckNewName(path, *rule, false)) return e;
  TidyHalfFiles();
  bool existed;
  {
    std::lock_guard lock(mutex_);
    // Remembered for the failure path: a new name may be left half written and is erased later,
    // while a file that was there before must not be erased because writing over it failed.
    existed = Listed(path);
  }
  // The phone replaces a file only when the new one has arrived whole, so
  // an existing file is written over, never erased first.
  const int e = link_.Upload(local, path);
  std::error_code ec;
  const auto size = static_cast<uint32_t>(fs::file_size(local, ec));
  if (e) {
    std::fprintf(stderr, "zorvik-mount: %s: upload failed: %s\n", path.c_str(), std::strerror(e));
    std::lock_guard lock(mutex_);
    FollowSession();
    if (!existed) halfFiles_.insert(path);
    listings_.Stale(folder);  // ask the phone what it holds now
    fetched_.Drop(path);
    ChangedBehind(path);
    return e;
  }
  const std::string cached = NewWorkPath();
  // The bytes just sent become the fetched copy, so a later read needs no download. It is a file
  // of its own, as local may be a work file that is written to again or removed. If copying fails,
  // the next read downloads instead.
  const bool keptCopy = CopyFile(local, cached);
  {
    std::lock_guard lock(mutex_);
    FollowSession();
    listings_.Put(path, size);
    fetched_.Drop(path);
    if (keptCopy) fetched_.Put(path, cached);
  }
  timespec when = time ? *time : Now();
  // A time taken from the clock is cut to whole seconds; a time that was given is stored as it is.
  if (!time) when.tv_nsec = 0;
  book_.Set(path, size, when);
  book_.Save();
  NoteChange(path);
  return 0;
}

// The caller holds node.mutex. A clean node returns 0 at once, so repeated calls after one write
// upload once.
int MountFs::UploadNode(Node& node) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    // A pending file waits for its rename, and an unlinked one has no name to be uploaded under.
    if (!node.dirty || node.pending || node.unlinked) return 0;
    path = node.path;
  }
  if (::fsync(node.fd) != 0) return EIO;
  // Tried once: a failure reached the closing program, later writes try again.
  node.dirty = false;
  const int e = UploadAs(node.work, path, node.timeSet ? &node.time : nullptr);
  if (e == 0) node.onPhone = true;
  return e;
}

// FUSE hands this result to the program's close(), but ignores that of Release, so an upload error
// has to surface here. A descriptor that was duplicated flushes more than once; the dirty flag
// makes the later calls cheap.
int MountFs::Flush(uint64_t handle) {
  auto h = Find(handle);
  if (!h) return EBADF;
  if (!h->writable) return 0;
  std::lock_guard own(h->node->mutex);
  return UploadNode(*h->node);
}

int MountFs::Release(uint64_t handle) {
  std::optional<Handle> h;
  {
    std::lock_guard lock(mutex_);
    auto found = handles_.find(handle);
    if (found == handles_.end()) return EBADF;
    h = std::move(found->second);
    handles_.erase(found);
  }
  int e = 0;
  if (h->writable) {
    // A writer that was never flushed (the kernel flushes on every close).
    std::lock_guard own(h->node->mutex);
    e = UploadNode(*h->node);
  }
  {
    std::lock_guard lock(mutex_);
    // Lowered only after the upload, so the node and its work file stay in place while the data
    // crosses.
    --h->node->opens;
    if (h->writable) --h->node->writers;
  }
  CloseIfUnused(h->node);
  return e;
}

int MountFs::Truncate(const std::string& path, off_t size, const uint64_t* handle) {
  std::shared_ptr<Node> node;
  if (handle) {
    auto h = Find(*handle);
    if (!h || !h->writable) return EBADF;
    node = h->node;
  } else {
    node = NodeOrDetached(path);
  }
  if (!node) {
    // A file not open: opened, cut and uploaded at once.
    uint64_t id = 0;
    // Size 0 opens with O_TRUNC and downloads nothing. Any other size needs the old bytes: cutting
    // 10000 bytes to 100 fetches the whole file and uploads the first 100.
    if (int e = Open(path, size == 0 ? O_WRONLY | O_TRUNC : O_RDWR, id)) return e;
    const int e = Truncate(path, size, &id);
    // Released even when the cut failed, or the handle would stay open; the error of the cut comes
    // before that of the upload.
    const int released = Release(id);
    return e ? e : released;
  }
  std::lock_guard own(node->mutex);
  if (int e = MakeWritable(*node, false)) return e;
  if (::ftruncate(node->fd, size) != 0) return errno;
  node->dirty = true;
  node->changed = Now();
  bool writers;
  {
    std::lock_guard lock(mutex_);
    writers = node->writers > 0;
  }
  // No writer left to close it: the cut crosses now.
  return writers ? 0 : UploadNode(*node);
}

int MountFs::Unlink(const std::string& path) {
  if (IsFolder(path)) return EISDIR;
  {
    std::lock_guard lock(mutex_);
    // An alias stands for a file already erased from the phone, so forgetting it is all there is
    // to do.
    if (detached_.erase(path)) return 0;
  }
  const std::string folder = ParentPath(path);
  const FolderRule* rule = RuleOf(folder);
  if (!rule) return ENOENT;
  if (rule->readOnly) return EROFS;
  if (int e = FreshListing(folder)) return e;
  std::shared_ptr<Node> node = NodeAt(path);
  {
    std::lock_guard lock(mutex_);
    if (!node && !Listed(path)) return Missing(path);
  }
  if (!node) return EraseFromPhone(path);
  if (int e = UnlinkNode(node, path)) return e;
  // Frees a pending file that has no handle left; with handles open this does nothing, and the
  // last Release cleans up.
  CloseIfUnused(node);
  return 0;
}

// Erases path from the phone while its handles stay usable, and files the node under alias, so
// that later calls which come by that name still find it.
int MountFs::Detach(const std::string& path, const std::string& alias) {
  const FolderRule* rule = RuleOf(ParentPath(path));
  if (!rule) return ENOENT;
  if (rule->readOnly) return EROFS;
  if (int e = FreshListing(rule->path)) return e;
  std::shared_ptr<Node> node = NodeAt(path);
  if (!node) return ENOENT;
  if (int e = UnlinkNode(node, path)) return e;
  {
    std::lock_guard lock(mutex_);
    detached_[alias] = node;
  }
  CloseIfUnused(node);
  return 0;
}

int MountFs::UnlinkNode(const std::shared_ptr<Node>& node, const std::string& path) {
  {
    std::lock_guard own(node->mutex);
    // Its handles go on reading and writing the file that had the name.
    if (int e = Load(*node)) return e;
    bool listed;
    {
      std::lock_guard lock(mutex_);
      listed = Listed(path);
    }
    // A file created here and not yet uploaded is not listed, and there is nothing to erase on the
    // phone.
    if (listed)
      if (int e = EraseFromPhone(path); e && e != ENOENT) return e;
    node->onPhone = false;
  }
  // The name goes only after the phone's erase has worked; an error above leaves the file open
  // under it as before.
  std::lock_guard lock(mutex_);
  Orphan(path);
  return 0;
}

// The open file of path loses its name (with mutex_ held).
std::shared_ptr<MountFs::Node> MountFs::Orphan(const std::string& path) {
  auto found = nodes_.find(path);
  if (found == nodes_.end()) return nullptr;
  std::shared_ptr<Node> node = found->second;
  nodes_.erase(found);
  // From here on UploadNode skips the node, so a late close cannot bring the erased name back.
  node->unlinked = true;
  return node;
}

// The open file takes the name to; one open under to loses its name.
void MountFs::Rekey(const std::shared_ptr<Node>& node, const std::string& to) {
  std::lock_guard lock(mutex_);
  // Must come before the entry is overwritten: a replaced node not marked as unlinked would upload
  // its old data over the renamed file when it is closed.
  if (auto found = nodes_.find(to); found != nodes_.end() && found->second != node) Orphan(to);
  if (auto found = nodes_.find(node->path); found != nodes_.end() && found->second == node)
    nodes_.erase(found);
  nodes_[to] = node;
  node->path = to;
}

int MountFs::EraseFromPhone(const std::string& path) {
  const int e = link_.Erase(path);
  {
    std::lock_guard lock(mutex_);
    FollowSession();
  }
  // ENOENT goes on to clean up, since the listing is then wrong about the file. It is still
  // returned, and callers for whom gone is good enough turn it into success.
  if (e && e != ENOENT) return e;
  {
    std::lock_guard lock(mutex_);
    listings_.Remove(path);
    fetched_.Drop(path);
  }
  book_.Forget(path);
  book_.Save();
  NoteChange(path);
  return e;
}

// The phone has no rename: the file is fetched (unless a whole copy is
// here already), uploaded under the new name, and the old one erased.
// node: the open file of from, whose mutex is held, or null.
int MountFs::MoveOnPhone(Node* node, const std::string& from, const std::string& to) {
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(from, &size)) return ENOENT;
  }
  std::string local;
  // A moved file keeps the time it had, unless it carries changes that are uploaded with the move.
  timespec time = book_.TimeOf(from, size);
  if (node) {
    if (int e = Load(*node)) return e;
    if (::fsync(node->fd) != 0) return EIO;
    // A node without a work file reads a fetched copy that may have been unlinked since; the path
    // under /proc reaches the open file all the same.
    local = node->work.empty() ? "/proc/self/fd/" + std::to_string(node->fd) : node->work;
    if (node->dirty) time = node->timeSet ? node->time : Now();
  } else if (int e = Fetched(from, local)) {
    return e;
  }
  // Upload first, erase second: if the upload fails, the file is still there under its old name.
  if (int e = UploadAs(local, to, &time)) return e;
  // The upload carried the latest writes, so the next flush has nothing to send.
  if (node) node->dirty = false;
  const int e = EraseFromPhone(from);
  return e == ENOENT ? 0 : e;
}

int MountFs::RenameNode(const std::shared_ptr<Node>& node, const std::string& from, const std::string& to) {
  std::lock_guard own(node->mutex);
  bool listed, toListed, writers;
  {
    std::lock_guard lock(mutex_);
    listed = Listed(from);
    toListed = Listed(to);
    writers = node->writers > 0;
  }
  if (node->onPhone && listed) {
    if (int e = MoveOnPhone(node.get(), from, to)) return e;
    Rekey(node, to);
    return 0;
  }
  // Not on the phone yet: a hidden name stays local, a writer uploads when
  // it is closed, a closed file crosses now, under its new name.
  if (node->work.empty()) return ENOENT;
  // An editor that writes ".a.tmp", closes it and renames it to "a.txt" gets stayLocal false and
  // no writers, so the only upload happens here. Renamed to another hidden name that the phone
  // lacks, the file stays local.
  const bool stayLocal = IsHiddenName(EntryName(to)) && !toListed;
  if (!stayLocal && !writers) {
    if (int e = UploadAs(node->work, to, node->timeSet ? &node->time : nullptr)) return e;
    node->dirty = false;
    node->onPhone = true;
  } else {
    // Dirty makes the writer's close upload the file under its new name, even if nothing more is
    // written.
    node->dirty = true;
    node->onPhone = toListed;
  }
  {
    std::lock_guard lock(mutex_);
    // Clearing pending is what lets UploadNode send the file at all.
    node->pending = stayLocal;
  }
  Rekey(node, to);
  return 0;
}

int MountFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  if (flags & RENAME_EXCHANGE) return EINVAL;
  if (IsFolder(from) || IsFolder(to)) return EPERM;
  const FolderRule* fromRule = RuleOf(ParentPath(from));
  const FolderRule* toRule = RuleOf(ParentPath(to));
  if (!fromRule || !toRule) return ENOENT;
  if (fromRule->readOnly || toRule->readOnly) return EROFS;
  if (int e = NameError(to)) return e;
  if (from == to) return 0;
  if (int e = FreshListing(toRule->path)) return e;
  if (int e = FreshListing(fromRule->path)) return e;
  std::shared_ptr<Node> node = NodeAt(from);
  {
    std::lock_guard lock(mutex_);
    if (!node && !Listed(from)) return Missing(from);
    // nodes_ is asked as well, because an open file the phone does not hold yet also has the name.
    if ((flags & RENAME_NOREPLACE) && (Listed(to) || nodes_.count(to))) return EEXIST;
  }
  std::shared_ptr<Node> replaced = NodeAt(to);
  if (replaced && replaced != node) {
    // Its handles go on reading what the name held.
    std::lock_guard own(replaced->mutex);
    // Loaded now, because the upload to this name replaces the bytes on the phone.
    if (int e = Load(*replaced)) return e;
  }
  if (node) {
    if (int e = RenameNode(node, from, to)) return e;
  } else if (int e = MoveOnPhone(nullptr, from, to)) {
    return e;
  } else if (replaced) {
    // With no open file under from, Rekey does not run, so the replaced node loses its name here.
    std::lock_guard lock(mutex_);
    Orphan(to);
  }
  if (replaced && replaced != node) CloseIfUnused(replaced);
  // A closed file may have been kept only because it was pending; now that it has been renamed and
  // uploaded, this lets it go.
  if (node) CloseIfUnused(node);
  return 0;
}

// Uses only times[1], the modification time; the access time is ignored, and null stands for now.
int MountFs::SetTimes(const std::string& path, const timespec times[2]) {
  timespec when = Now();
  if (times && times[1].tv_nsec == UTIME_OMIT) return 0;
  if (times && times[1].tv_nsec != UTIME_NOW) when = times[1];
  if (IsFolder(path)) {
    book_.Set(path, 0, when);
    book_.Save();
    return 0;
  }
  if (std::shared_ptr<Node> node = NodeOrDetached(path)) {
    std::lock_guard own(node->mutex);
    node->timeSet = true;
    node->time = when;
    // Kept with the data when it crosses; a file on the phone as it is
    // takes it now.
    if (node->dirty || !node->onPhone) return 0;
  }
  if (int e = FreshListing(ParentPath(path))) return e;
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(path, &size)) return Missing(path);
  }
  book_.Set(path, size, when);
  book_.Save();
  return 0;
}

// Stores no mode: gives 0 when path can be looked up, and GetAttr's error otherwise.
int MountFs::KeepsNoMode(const std::string& path) {
  struct stat st {};
  return GetAttr(path, st);
}

int MountFs::StatFs(struct statvfs& st) {
  // The phone reports no sizes of its memory: only the name limit is known.
  st = {};
  st.f_bsize = 512;
  st.f_frsize = 512;
  st.f_namemax = kNameMax;
  return 0;
}

void MountFs::QuietCompile() {
  // Asleep until a change is noted, then until the folder has been quiet.
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!registryChanged_) {
      quiet_.wait(lock);
      continue;
    }
    // Worked out afresh after each wake-up. With a quiet time of 5 seconds and changes at 0 and 3,
    // the first wait is cut short and the rebuild starts at 8.
    const Clock::time_point due = lastChange_ + options_.compileQuiet;
    if (Clock::now() < due) {
      quiet_.wait_until(lock, due);
      continue;
    }
    // Cleared before the lock is let go, so a change noted during the rebuild sets it again and
    // gets a rebuild of its own.
    registryChanged_ = false;
    lock.unlock();
    const int e = link_.CompileJava();
    lock.lock();
    FollowSession();
    if (e) {
      registryChanged_ = true;  // tried again after another quiet time
      lastChange_ = Clock::now();
    }
    // The rebuild rewrote the registry file behind the kernel's back.
    for (const FolderRule& f : folders_) {
      if (!f.registry) continue;
      listings_.Stale(f.path);
      // Stale keeps the names, so they can still be reported here.
      for (const std::string& name : listings_.Names(f.path)) ChangedBehind(PathIn(f.path, name));
    }
  }
}

bool MountFs::Finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  quiet_.notify_all();
  // The thread is joined before the uploads, so no rebuild of its own runs beside them. Changes
  // they note are picked up by the last rebuild below.
  if (compiler_.joinable()) compiler_.join();
  bool ok = true;
  std::vector<std::shared_ptr<Node>> pending;
  {
    std::lock_guard lock(mutex_);
    // These files were never renamed to a visible name, and their work files hold the only data.
    // They are uploaded under the hidden name, if the phone's rules allow it.
    for (const auto& [path, node] : nodes_)
      if (node->pending) pending.push_back(node);
  }
  for (const std::shared_ptr<Node>& node : pending) {
    std::lock_guard own(node->mutex);
    const std::string path = node->path;
    if (UploadAs(node->work, path, node->timeSet ? &node->time : nullptr) != 0) {
      std::fprintf(stderr, "zorvik-mount: %s was not uploaded; its data stays in %s\n", path.c_str(),
                   node->work.c_str());
      ok = false;
    }
  }
  // After the uploads, as one that failed may have left another half file.
  TidyHalfFiles();
  bool compile;
  {
    std::lock_guard lock(mutex_);
    compile = options_.compile && registryChanged_;
  }
  if (compile && link_.CompileJava() != 0) {
    std::fprintf(stderr, "zorvik-mount: the Java registry could not be rebuilt: run zorvik-cli compile\n");
    ok = false;
  }
  // A failed write of the times also makes the result false, but stops none of the work above.
  if (!book_.Save()) ok = false;
  return ok;
}

}  // namespace zmount
