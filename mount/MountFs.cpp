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

struct MountFs::Handle {
  std::mutex mutex;
  std::string path;
  int fd = -1;
  bool writable = false;
  bool dirty = false;
  bool pending = false;  // a hidden file kept locally
  bool existed = false;  // on the phone when opened
  std::string work;      // own work file of a writer
  bool timeSet = false;  // a time given before the upload
  timespec time{};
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
      book_(cacheFolder + "times-" + serial) {
  if (options_.compile) compiler_ = std::thread([this] { QuietCompile(); });
}

MountFs::~MountFs() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  quiet_.notify_all();
  if (compiler_.joinable()) compiler_.join();
  for (auto& [id, h] : handles_)
    if (h->fd >= 0) ::close(h->fd);
}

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

int MountFs::FreshListing(const std::string& folder) {
  auto fresh = [&] {
    const Folder& f = listings_[folder];
    return f.known && Clock::now() - f.fetched < options_.listingLife;
  };
  {
    std::lock_guard lock(mutex_);
    if (fresh()) return 0;
  }
  std::lock_guard fetching(listingFetch_);
  {
    std::lock_guard lock(mutex_);
    if (fresh()) return 0;
  }
  TidyHalfFiles();
  std::vector<PhoneFile> files;
  if (int e = link_.List(folder, files)) return e;
  {
    std::lock_guard lock(mutex_);
    Folder& f = listings_[folder];
    f.files.clear();
    for (const PhoneFile& file : files) f.files[file.name] = file.size;
    f.known = true;
    f.fetched = Clock::now();
  }
  // The times of what is new here, kept in one write for the whole folder
  // rather than one per entry as each is looked at.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  for (const PhoneFile& file : files) book_.TimeOf(prefix + file.name, file.size);
  book_.Save();
  return 0;
}

bool MountFs::Listed(const std::string& path, uint32_t* size) {
  const Folder& f = listings_[ParentPath(path)];
  auto found = f.files.find(EntryName(path));
  if (found == f.files.end()) return false;
  if (size) *size = found->second;
  return true;
}

int MountFs::GetAttr(const std::string& path, struct stat& st) {
  st = {};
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
  const bool readOnly = rule && rule->readOnly;
  {
    std::lock_guard lock(mutex_);
    if (auto p = pending_.find(path); p != pending_.end()) {
      struct stat local {};
      ::stat(p->second.work.c_str(), &local);
      FillFile(st, local.st_size, p->second.time, readOnly);
      return 0;
    }
    if (auto w = writers_.find(path); w != writers_.end() && !w->second->existed) {
      FillFile(st, FileSize(w->second->fd), w->second->timeSet ? w->second->time : Now(), readOnly);
      return 0;
    }
  }
  if (int e = FreshListing(folder)) return e;
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(path, &size)) return ENOENT;
  }
  FillFile(st, size, book_.TimeOf(path, size), readOnly);
  book_.Save();
  return 0;
}

int MountFs::ReadDir(const std::string& path, std::vector<std::string>& names) {
  if (!IsFolder(path)) return ENOTDIR;
  if (int e = FreshListing(path)) return e;
  std::set<std::string> shown;
  for (const std::string& f : SubFolders(path)) shown.insert(f);
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, size] : listings_[path].files) shown.insert(name);
    for (const auto& [p, pending] : pending_)
      if (ParentPath(p) == path) shown.insert(EntryName(p));
    for (const auto& [p, h] : writers_)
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
  if (Listed(path)) return 0;
  size_t count = listings_[rule.path].files.size();
  for (const auto& [p, h] : writers_)
    if (p != path && ParentPath(p) == rule.path && !h->existed) ++count;
  return count >= static_cast<size_t>(rule.maxFiles) ? ENOSPC : 0;
}

std::string MountFs::NewWorkPath() {
  std::lock_guard lock(mutex_);
  return workFolder_ + "f" + std::to_string(nextWork_++);
}

uint64_t MountFs::Keep(std::unique_ptr<Handle> h) {
  std::lock_guard lock(mutex_);
  const uint64_t id = nextHandle_++;
  if (h->writable && !h->pending) writers_[h->path] = h.get();
  handles_[id] = std::move(h);
  return id;
}

MountFs::Handle* MountFs::Find(uint64_t handle) {
  std::lock_guard lock(mutex_);
  auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : found->second.get();
}

int MountFs::Create(const std::string& path, int flags, uint64_t& handle) {
  if (IsFolder(path)) return EEXIST;
  const FolderRule* rule = RuleOf(ParentPath(path));
  if (!rule) return ParentPath(path) == "/" ? EROFS : ENOENT;
  const bool hidden = IsHiddenName(EntryName(path));
  if (int e = CheckNewName(path, *rule, hidden)) return e;
  {
    std::lock_guard lock(mutex_);
    if (pending_.count(path)) return EEXIST;
  }
  auto h = std::make_unique<Handle>();
  h->path = path;
  h->writable = true;
  h->dirty = true;
  h->pending = hidden;
  h->work = NewWorkPath();
  h->fd = ::open(h->work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (h->fd < 0) return errno;
  {
    std::lock_guard lock(mutex_);
    h->existed = Listed(path);
    if (hidden) pending_[path] = {h->work, Now()};
  }
  (void)flags;
  handle = Keep(std::move(h));
  return 0;
}

int MountFs::Fetched(const std::string& path, std::string& local) {
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto f = fetched_.find(path); f != fetched_.end()) {
      local = f->second;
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
    Remove(work);
    return e == EINVAL ? EIO : e;
  }
  std::lock_guard lock(mutex_);
  if (auto f = fetched_.find(path); f != fetched_.end()) Remove(f->second);
  fetched_[path] = work;
  local = work;
  return 0;
}

int MountFs::OpenWriter(const std::string& path, int flags, std::unique_ptr<Handle>& h) {
  h = std::make_unique<Handle>();
  h->path = path;
  h->writable = true;
  h->existed = true;
  h->dirty = (flags & O_TRUNC) != 0;
  h->work = NewWorkPath();
  if (!(flags & O_TRUNC)) {
    std::string whole;
    if (int e = Fetched(path, whole)) return e;
    if (!CopyFile(whole, h->work)) return EIO;
  }
  h->fd = ::open(h->work.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | ((flags & O_TRUNC) ? O_TRUNC : 0), 0600);
  if (h->fd < 0) {
    Remove(h->work);
    return errno;
  }
  return 0;
}

int MountFs::Open(const std::string& path, int flags, uint64_t& handle) {
  if (IsFolder(path)) return EISDIR;
  const std::string folder = ParentPath(path);
  const FolderRule* rule = RuleOf(folder);
  if (!rule && folder != "/") return ENOENT;
  const bool writable = (flags & O_ACCMODE) != O_RDONLY;
  {
    std::lock_guard lock(mutex_);
    if (auto p = pending_.find(path); p != pending_.end()) {
      auto h = std::make_unique<Handle>();
      h->path = path;
      h->writable = writable;
      h->pending = true;
      h->fd = ::open(p->second.work.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | (flags & O_TRUNC));
      if (h->fd < 0) return errno;
      const uint64_t id = nextHandle_++;
      handles_[id] = std::move(h);
      handle = id;
      return 0;
    }
  }
  if (int e = FreshListing(folder)) return e;
  bool listed;
  {
    std::lock_guard lock(mutex_);
    listed = Listed(path);
  }
  // The kernel may still know a name whose upload failed: O_CREAT makes it anew.
  if (!listed) return (flags & O_CREAT) ? Create(path, flags, handle) : ENOENT;
  std::unique_ptr<Handle> h;
  if (writable) {
    if (!rule || rule->readOnly) return EROFS;
    if (int e = OpenWriter(path, flags, h)) {
      if (h && h->fd >= 0) ::close(h->fd);
      return e;
    }
  } else {
    h = std::make_unique<Handle>();
    h->path = path;  // fetched on the first read
  }
  handle = Keep(std::move(h));
  return 0;
}

long MountFs::Read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  Handle* h = Find(handle);
  if (!h) return -EBADF;
  std::lock_guard lock(h->mutex);
  if (h->fd < 0) {
    std::string whole;
    if (int e = Fetched(h->path, whole)) return -e;
    h->fd = ::open(whole.c_str(), O_RDONLY | O_CLOEXEC);
    if (h->fd < 0) return -errno;
  }
  const ssize_t n = ::pread(h->fd, buffer, size, offset);
  return n < 0 ? -errno : n;
}

long MountFs::Write(uint64_t handle, const char* buffer, size_t size, off_t offset) {
  Handle* h = Find(handle);
  if (!h || !h->writable) return -EBADF;
  std::lock_guard lock(h->mutex);
  const ssize_t n = ::pwrite(h->fd, buffer, size, offset);
  if (n < 0) return -errno;
  h->dirty = true;
  return n;
}

void MountFs::DropFetched(const std::string& path) {
  if (auto f = fetched_.find(path); f != fetched_.end()) {
    Remove(f->second);
    fetched_.erase(f);
  }
}

void MountFs::TidyHalfFiles() {
  std::set<std::string> half;
  {
    std::lock_guard lock(mutex_);
    half.swap(halfFiles_);
  }
  for (const std::string& path : half) {
    const int e = link_.Erase(path);
    std::lock_guard lock(mutex_);
    if (e == 0 || e == ENOENT)
      listings_[ParentPath(path)].files.erase(EntryName(path));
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
    if (!existed) halfFiles_.insert(path);
    listings_[folder].known = false;  // ask the phone what it holds now
    DropFetched(path);
    return e;
  }
  const std::string cached = NewWorkPath();
  const bool keptCopy = ::link(local.c_str(), cached.c_str()) == 0;
  {
    std::lock_guard lock(mutex_);
    listings_[folder].files[EntryName(path)] = size;
    DropFetched(path);
    if (keptCopy) fetched_[path] = cached;
  }
  timespec when = time ? *time : Now();
  if (!time) when.tv_nsec = 0;
  book_.Set(path, size, when);
  book_.Save();
  NoteChange(path);
  return 0;
}

int MountFs::UploadHandle(Handle& h) {
  if (!h.writable || !h.dirty || h.pending) return 0;
  if (::fsync(h.fd) != 0) return EIO;
  // Tried once: a failure reached the closing program, later writes try again.
  h.dirty = false;
  const int e = UploadAs(h.work, h.path, h.timeSet ? &h.time : nullptr);
  if (e == 0) h.existed = true;
  return e;
}

int MountFs::Flush(uint64_t handle) {
  Handle* h = Find(handle);
  if (!h) return EBADF;
  std::lock_guard lock(h->mutex);
  return UploadHandle(*h);
}

int MountFs::Release(uint64_t handle) {
  std::unique_ptr<Handle> h;
  {
    std::lock_guard lock(mutex_);
    auto found = handles_.find(handle);
    if (found == handles_.end()) return EBADF;
    h = std::move(found->second);
    handles_.erase(found);
    if (auto w = writers_.find(h->path); w != writers_.end() && w->second == h.get()) writers_.erase(w);
  }
  // A writer that was never flushed (the kernel flushes on every close).
  const int e = UploadHandle(*h);
  if (h->fd >= 0) ::close(h->fd);
  if (!h->pending) Remove(h->work);
  return e;
}

int MountFs::Truncate(const std::string& path, off_t size, const uint64_t* handle) {
  if (handle) {
    Handle* h = Find(*handle);
    if (!h || !h->writable) return EBADF;
    std::lock_guard lock(h->mutex);
    if (::ftruncate(h->fd, size) != 0) return errno;
    h->dirty = true;
    return 0;
  }
  {
    std::lock_guard lock(mutex_);
    if (auto p = pending_.find(path); p != pending_.end())
      return ::truncate(p->second.work.c_str(), size) == 0 ? 0 : errno;
  }
  uint64_t id = 0;
  if (int e = Open(path, size == 0 ? O_WRONLY | O_TRUNC : O_RDWR, id)) return e;
  Handle* h = Find(id);
  int e = ::ftruncate(h->fd, size) == 0 ? 0 : errno;
  h->dirty = true;
  const int released = Release(id);
  return e ? e : released;
}

int MountFs::Unlink(const std::string& path) {
  if (IsFolder(path)) return EISDIR;
  const std::string folder = ParentPath(path);
  const FolderRule* rule = RuleOf(folder);
  {
    std::lock_guard lock(mutex_);
    if (auto p = pending_.find(path); p != pending_.end()) {
      Remove(p->second.work);
      pending_.erase(p);
      return 0;
    }
  }
  if (!rule) return ENOENT;
  if (rule->readOnly) return EROFS;
  if (int e = FreshListing(folder)) return e;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(path)) return ENOENT;
  }
  return EraseFromPhone(path);
}

int MountFs::EraseFromPhone(const std::string& path) {
  const int e = link_.Erase(path);
  if (e && e != ENOENT) return e;
  {
    std::lock_guard lock(mutex_);
    listings_[ParentPath(path)].files.erase(EntryName(path));
    DropFetched(path);
  }
  book_.Forget(path);
  book_.Save();
  NoteChange(path);
  return e;
}

int MountFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  if (flags & RENAME_EXCHANGE) return EINVAL;
  if (IsFolder(from) || IsFolder(to)) return EPERM;
  const FolderRule* fromRule = RuleOf(ParentPath(from));
  const FolderRule* toRule = RuleOf(ParentPath(to));
  if (!fromRule || !toRule) return ENOENT;
  if (fromRule->readOnly || toRule->readOnly) return EROFS;
  if (from == to) return 0;
  if (int e = FreshListing(toRule->path)) return e;
  const bool toHidden = IsHiddenName(EntryName(to));
  std::string local;
  timespec time{};
  bool fromPending = false;
  {
    std::lock_guard lock(mutex_);
    const bool toExists = Listed(to) || pending_.count(to);
    if ((flags & RENAME_NOREPLACE) && toExists) return EEXIST;
    if (auto p = pending_.find(from); p != pending_.end()) {
      fromPending = true;
      local = p->second.work;
      time = p->second.time;
      if (toHidden && !Listed(to)) {
        // Still a work file: it moves on this machine only.
        if (auto old = pending_.find(to); old != pending_.end()) Remove(old->second.work);
        pending_[to] = p->second;
        pending_.erase(from);
        return 0;
      }
    }
  }
  if (fromPending) {
    if (int e = UploadAs(local, to, &time)) return e;
    std::lock_guard lock(mutex_);
    if (auto p = pending_.find(from); p != pending_.end()) {
      Remove(p->second.work);
      pending_.erase(p);
    }
    return 0;
  }
  // The phone has no rename: the file is fetched (unless a whole copy is
  // here already), uploaded under the new name, and the old one erased.
  if (int e = FreshListing(fromRule->path)) return e;
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(from, &size)) return ENOENT;
  }
  if (int e = Fetched(from, local)) return e;
  time = book_.TimeOf(from, size);
  if (int e = UploadAs(local, to, &time)) return e;
  const int e = EraseFromPhone(from);
  return e == ENOENT ? 0 : e;
}

int MountFs::SetTimes(const std::string& path, const timespec times[2]) {
  timespec when = Now();
  if (times && times[1].tv_nsec == UTIME_OMIT) return 0;
  if (times && times[1].tv_nsec != UTIME_NOW) when = times[1];
  if (IsFolder(path)) {
    book_.Set(path, 0, when);
    book_.Save();
    return 0;
  }
  {
    std::lock_guard lock(mutex_);
    if (auto p = pending_.find(path); p != pending_.end()) {
      p->second.time = when;
      return 0;
    }
    if (auto w = writers_.find(path); w != writers_.end()) {
      w->second->timeSet = true;
      w->second->time = when;
      if (w->second->dirty || !w->second->existed) return 0;
    }
  }
  if (int e = FreshListing(ParentPath(path))) return e;
  uint32_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (!Listed(path, &size)) return ENOENT;
  }
  book_.Set(path, size, when);
  book_.Save();
  return 0;
}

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
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    quiet_.wait_for(lock, options_.compileQuiet);
    if (stopping_ || !registryChanged_ || Clock::now() - lastChange_ < options_.compileQuiet) continue;
    registryChanged_ = false;
    lock.unlock();
    const int e = link_.CompileJava();
    lock.lock();
    if (e) registryChanged_ = true;
    for (const FolderRule& f : folders_)
      if (f.registry) listings_[f.path].known = false;
  }
}

bool MountFs::Finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  quiet_.notify_all();
  if (compiler_.joinable()) compiler_.join();
  bool ok = true;
  std::map<std::string, Pending> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
  }
  for (const auto& [path, p] : pending) {
    if (UploadAs(p.work, path, &p.time) != 0) {
      std::fprintf(stderr, "zorvik-mount: %s was not uploaded; its data stays in %s\n", path.c_str(),
                   p.work.c_str());
      ok = false;
    } else {
      Remove(p.work);
    }
  }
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
  if (!book_.Save()) ok = false;
  return ok;
}

}  // namespace zmount
