// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/PhoneLink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>

#include "FileMan/FileMan.h"
#include "FileMan/SuiteRegistry.h"
#include "FileMan/Transfer.h"

namespace zmount {

namespace {

// Only the phone thread logs; a failed connect's last line says why.
std::string gLastLogLine;

// Runs phone operations as jobs on one thread. A public operation hands a lambda to Run, which
// queues it and blocks until Serve has executed it. The lambda calls EnsureSession first, then the
// protocol functions that work on the global FMState, and turns their outcome into an errno value,
// mostly through StatusError. mutex_ guards the queue, closing_ and the texts and folders that
// other threads read; FMState needs no lock here because only the phone thread touches it.
void LogLine(const std::string& text) { gLastLogLine = text; }
void LogAndShowLine(const std::string& text) {
  LogLine(text);
  std::fprintf(stderr, "zorvik-mount: %s\n", text.c_str());
}
int NoAbort(const std::string&, const std::string&, const std::string&, int) { return 0; }
void NoEvent(const std::string&) {}

// The model or the serial number as a file name part.
std::string FileNamePart(const std::string& text) {
  // Other characters are dropped, not replaced: "AB 12/3" becomes "AB123". A text with nothing
  // left becomes "unknown", so the result is never empty.
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')
      out += c;
  return out.empty() ? std::string("unknown") : out;
}

// The model's folders; the PIMS-only ones (named in hidden) only with pims.
std::vector<FolderRule> ModelFolders(bool pims, std::vector<std::string>& hidden) {
  std::vector<FolderRule> rules;
  const auto lines = ModelSectionDirLines();
  if (!lines) return rules;
  for (int i : *lines) {
    const std::string& line = FMState.ModelFile[i];
    const FolderRule rule = host::FolderRuleOf(line);
    if (!pims && rule.pimsOnly) {
      // A folder left out is still remembered by its path, or List would report it as a file.
      hidden.push_back(rule.path);
      continue;
    }
    if (!rule.path.empty() && rule.path[0] == '/') rules.push_back(rule);
  }
  return rules;
}

}  // namespace

PhoneLink::PhoneLink(PhoneSettings settings) : settings_(std::move(settings)) {
  thread_ = std::thread([this] { Serve(); });
}

PhoneLink::~PhoneLink() { Close(); }

void PhoneLink::Close() {
  {
    std::lock_guard lock(mutex_);
    // The destructor calls Close again after an explicit one; by then the thread is joined and
    // nothing is left to do.
    if (closing_ && !thread_.joinable()) return;
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PhoneLink::Serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      // Ends only once the queue is empty, even when closing_ is set: the callers of queued jobs
      // are still blocked in Run, waiting for their results.
      if (jobs_.empty()) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock, because EnsureSession takes mutex_ itself and would deadlock if it
    // were held here.
    job();
  }
  if (owner_.Owns()) ReleaseSession();  // never another holder's session
}

int PhoneLink::Run(std::function<int()> job) {
  std::packaged_task<int()> task(std::move(job));
  std::future<int> result = task.get_future();
  {
    std::lock_guard lock(mutex_);
    // Once closing_ is set the thread may be gone, and a job queued then could leave its caller
    // waiting forever.
    if (closing_) return EIO;
    // The queue holds only a reference to task, which lives in this frame; the wait for the result
    // below keeps the frame alive until the job has run.
    jobs_.push_back([&task] { task(); });
  }
  wake_.notify_one();
  // A job must not call Run itself: it would wait here for the very thread it runs on.
  return result.get();
}

int PhoneLink::EnsureSession() {
  TFileManState& s = FMState;
  if (!owner_.Owns()) {
    std::lock_guard lock(mutex_);
    connectFailure_ = "the phone session of this process is held by " + TSessionOwner::CurrentHolder();
    return EBUSY;
  }
  // A phone unplugged or restarted since the last call: connect afresh
  // rather than fail the call once; what the mount knew of it is old.
  if (s.Connected && PortLost()) {
    ClosePhoneSession();
    ++session_;
  }
  if (s.Connected) return 0;
  if (!modelLoaded_) {
    LoadModelFile(settings_.modelFile);
    modelLoaded_ = true;
  }
  SetFileManHooks(settings_.verbose ? LogAndShowLine : LogLine, NoAbort, NoEvent);
  s.COMPort = settings_.comPort;
  s.BaudRate = settings_.baud;
  s.NewFMMode = !settings_.overlapped;
  s.PIMS = settings_.pims;
  s.ShowErrors = false;
  s.DataDir = settings_.workFolder;
  if (OpenPhoneSession() != 0) {
    // Copied before the close, since a line logged while closing would replace the reason.
    const std::string why = gLastLogLine;
    ClosePhoneSession();
    std::lock_guard lock(mutex_);
    connectFailure_ = why;
    return EIO;
  }
  std::string status, body;
  ExecCommand("AT+CGSN", status, body);
  s.Reply.clear();
  if (status != "OK") {
    ClosePhoneSession();
    std::lock_guard lock(mutex_);
    connectFailure_ = "the phone did not tell its serial number (AT+CGSN: " + status + ")";
    return EIO;
  }
  // A loss noticed above raises the number twice, say from 1 to 2 for the loss and to 3 for the
  // new session; when connecting again fails it stays at 2.
  ++session_;
  std::lock_guard lock(mutex_);
  connectFailure_.clear();
  // serial_ also marks this block as done, since FileNamePart never returns an empty text. A
  // second pass would add the same paths to notFiles_ again.
  if (serial_.empty()) {
    serial_ = FileNamePart(TrimText(body));
    model_ = FileNamePart(s.ModelName);
    folders_ = ModelFolders(settings_.pims, notFiles_);
    for (const FolderRule& f : folders_) notFiles_.push_back(f.path);
  }
  return 0;
}

int PhoneLink::StatusError(const std::string& status) {
  if (status == "OK") return 0;
  // A phone that fell silent or hung up gets a fresh session next time.
  if (status == "DISCONNECT" || status == "TIMEOUT" || !FMState.Connected) {
    ClosePhoneSession();
    ++session_;
  }
  return status == kNameError ? EINVAL : EIO;
}

// Whether the transfer must enter the folder of path first.
bool PhoneLink::EnterFolderFor(const std::string& path) {
  const std::string folder = ParentPath(path);
  if (FMState.PhoneDir == folder) return false;
  // Noted before the phone has entered the folder, so the result must reach the transfer of the
  // same job. After a call for /Other/a, one for /Other/b returns false.
  FMState.PhoneDir = folder;
  return true;
}

int PhoneLink::Connect() {
  return Run([this] { return EnsureSession(); });
}

int PhoneLink::List(const std::string& folder, std::vector<PhoneFile>& files) {
  return Run([&]() -> int {
    if (int e = EnsureSession()) return e;
    TFileManState& s = FMState;
    s.ListingCache.erase(folder);  // the mount keeps its own, timed cache
    s.CurrentPath = folder;
    const TListing* listing = ListFolder();
    s.Reply.clear();
    // ListFolder returns no status line, so one is made up. Both give EIO, but "DISCONNECT" also
    // ends the session.
    if (!listing) return StatusError(s.Connected ? "ERROR" : "DISCONNECT");
    // Cleared only after a successful listing; on an error the caller's list stays as it was.
    files.clear();
    // The root gets an empty prefix, so that its entry "Other" is compared as "/Other" and not as
    // "//Other".
    const std::string prefix = folder == "/" ? "" : folder;
    for (const TListEntry& e : listing->Items) {
      // Folders come from the model; the phone lists them among its files.
      const bool isFolder =
          std::find(notFiles_.begin(), notFiles_.end(), prefix + "/" + e.Name) != notFiles_.end();
      // A negative Value would become a huge size in the cast, so such entries are skipped.
      if (e.Value >= 0 && !e.Name.empty() && !isFolder)
        files.push_back({e.Name, static_cast<uint32_t>(e.Value)});
    }
    return 0;
  });
}

int PhoneLink::Download(const std::string& path, const std::string& localFile) {
  return Run([&]() -> int {
    if (int e = EnsureSession()) return e;
    FMState.ProgressSource = path;
    FMState.ProgressTarget = localFile;
    std::string status;
    ReadPhoneFile(path, localFile, EnterFolderFor(path), status);
    return StatusError(status);
  });
}

int PhoneLink::Upload(const std::string& localFile, const std::string& path) {
  return Run([&]() -> int {
    if (int e = EnsureSession()) return e;
    FMState.ProgressSource = localFile;
    FMState.ProgressTarget = path;
    std::string status;
    WritePhoneFile(localFile, path, EnterFolderFor(path), status, /*KeepName=*/true);
    return StatusError(status);
  });
}

int PhoneLink::Erase(const std::string& path) {
  return Run([&]() -> int {
    if (int e = EnsureSession()) return e;
    std::string status;
    ErasePhoneFile(path, EnterFolderFor(path), status);
    // An error line from a phone still there: it holds no such file.
    if (status != "OK" && FMState.Connected && IsErrorStatusLine(status)) return ENOENT;
    return StatusError(status);
  });
}

int PhoneLink::CompileJava() {
  return Run([this]() -> int {
    if (int e = EnsureSession()) return e;
    std::string folder;
    for (const FolderRule& f : Folders())
      if (f.registry) folder = f.path;
    // A model without a registry folder has nothing to rebuild, which counts as success.
    if (folder.empty()) return 0;
    TFileManState& s = FMState;
    if (!ChangePhoneDir(folder)) return StatusError("DISCONNECT");
    s.PhoneDir = folder;
    s.CurrentPath = folder;
    PhonePathOf(folder);  // the rebuild reads the folder's line
    RebuildSuiteRegistry(true);
    s.ListingCache.clear();
    return s.Connected ? 0 : StatusError("DISCONNECT");
  });
}

std::string PhoneLink::Model() const {
  // Returns a copy made under the lock, as the phone thread may be writing the text in
  // EnsureSession.
  std::lock_guard lock(mutex_);
  return model_;
}

std::string PhoneLink::Serial() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

std::string PhoneLink::ConnectFailure() const {
  std::lock_guard lock(mutex_);
  return connectFailure_;
}

std::vector<FolderRule> PhoneLink::Folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

}  // namespace zmount
