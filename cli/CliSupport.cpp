// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/CliSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "FileMan/PhoneNames.h"
#include "binding/PluginBinding.h"
#include "binding/SuiteRebuild.h"
#include "cli/Manifest.h"
#include "cli/Transfer.h"
#include "host/DeadRuns.h"
#include "host/PortArgument.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/SerialPort.h"

namespace fs = std::filesystem;

namespace zorvikcli {

namespace {

// Work folders: kWorkFolderParent/zorvik-cli-PID-XXXXXX.
constexpr const char* kWorkFolderParent = "/tmp";
constexpr const char* kWorkFolderPrefix = "zorvik-cli-";
// The program's name as /proc/PID/comm gives it.
constexpr const char* kProgram = "zorvik-cli";

// This run's work files in the folder of the download under way: the
// cleanup after an interrupt removes them.
std::string gWorkFolder;
// Holds the PID too, so the cleanup passes over work files of other runs in the same folder.
std::string gWorkPrefix;

// A type that a signal handler may write; volatile makes the main flow read it afresh.
volatile std::sig_atomic_t gInterrupted = 0;

// Gathers the matching paths first and removes them afterwards, so the folder does not change
// under the iterator. An empty gWorkFolder means no transfer has begun. Errors are ignored, and a
// repeated call finds nothing more to do.
void RemoveWorkFiles() {
  if (gWorkFolder.empty()) return;
  std::error_code ec;
  std::vector<fs::path> mine;
  for (fs::directory_iterator it(gWorkFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(gWorkPrefix, 0) == 0) mine.push_back(it->path());
  for (const auto& path : mine) fs::remove(path, ec);
}

// Only notes the signal: the run stops at its next progress report or
// transfer, and the cleanup runs there, outside the handler.
void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

namespace {
// Silences Note only; Fail writes to stderr whatever this says.
bool gQuiet = false;
}  // namespace

void SetQuiet(bool quiet) { gQuiet = quiet; }

void Note(const char* format, ...) {
  if (gQuiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// Hands code back, so that a caller can report and leave in one statement: return Fail(...).
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "zorvik-cli: %s\n", message.c_str());
  return code;
}

namespace {
// The port as the user gave it, kept for messages; the checks go by gSessionDevice.
std::string gSessionPort;
std::string gSessionDevice;  // what gSessionPort leads to
struct stat gDeviceAtConnect {};

// Device and inode numbers can be given out again after a replug, so the change time is compared
// as well, down to the nanosecond.
bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the session's device went away: its path leads nowhere now, or to
// a device node made since the connect (the phone back under a new node).
bool DeviceGone() {
  struct stat now {};
  // The order matters: now is filled only when stat succeeds, and only then is it compared.
  return stat(gSessionDevice.c_str(), &now) != 0 || !SameNode(now, gDeviceAtConnect);
}
}  // namespace

// Takes the snapshot that later checks are measured against. A name with a slash is the device
// path itself, any other goes through the COM number. When stat fails the device is left empty,
// and SessionDeviceGone then answers false for the rest of the session.
void SetSessionPort(const std::string& given, int number) {
  gSessionPort = given;
  gSessionDevice = given.find('/') != std::string::npos ? given : platform::ResolveComDevice(number);
  if (stat(gSessionDevice.c_str(), &gDeviceAtConnect) != 0) gSessionDevice.clear();
}

bool SessionDeviceGone() { return !gSessionDevice.empty() && DeviceGone(); }

// Picks between two exit codes: unplugged when the device node is gone or replaced, else
// unreachable. detail shows only in the second case.
int FailLostPhone(const std::string& detail) {
  if (SessionDeviceGone())
    return Fail(kExitUnplugged, "the phone was unplugged (" + gSessionPort + " is gone)");
  return Fail(kExitUnreachable, "phone not reachable" + detail);
}

// An empty status, TIMEOUT and DISCONNECT count as a lost link, not as an answer; for the empty
// one the plug-in's own error text stands in. Any other status is reported as the phone's reply.
int FailStatus(const std::string& status, const std::string& command) {
  if (status.empty() || status == "TIMEOUT" || status == "DISCONNECT")
    return FailLostPhone(" (" + (status.empty() ? PluginError() : status) + ") on " + command);
  return Fail(kExitPhoneError, "the phone answered " + status + " to " + command);
}

int ExitForFileResult(int fileResult, const std::string& name) {
  // A file that failed because the cable was pulled is no read or write
  // fault of the PC's: the unplugging is the one thing to say.
  if (fileResult != FS_FILE_OK && fileResult != FS_FILE_USERABORT && SessionDeviceGone())
    return FailLostPhone();
  switch (fileResult) {
    case FS_FILE_OK:
      return kExitOk;
    case FS_FILE_EXISTS:
      return Fail(kExitExists, "already exists: " + name);
    case FS_FILE_NOTFOUND:
      return Fail(kExitNotFound, "not found: " + name);
    case FS_FILE_READERROR:
      return Fail(kExitRead, "read error: " + name);
    case FS_FILE_WRITEERROR:
      return Fail(kExitWrite, "write error: " + name);
    case FS_FILE_USERABORT:
      return Fail(kExitAborted, "aborted: " + name);
    default:
      return Fail(kExitWrite, "unexpected result " + std::to_string(fileResult) + ": " + name);
  }
}

// A folder that could not be listed may only mean a lost link, so the phone is asked first; the
// folder gets the blame only if the phone still answers.
int FailFolder(const std::string& folder) {
  if (!PhoneStillAnswers()) return FailLostPhone();
  return Fail(kExitNotFound, "no such folder: " + folder);
}

int RebuildRegistry() {
  const TRebuildResult r = RebuildJavaRegistry(true);
  switch (r.Outcome) {
    case TRebuildOutcome::Done:
      return kExitOk;
    case TRebuildOutcome::NoExport:
      return Fail(kExitWrite, "the plug-in cannot rebuild the registry");
    case TRebuildOutcome::Lost:
      return FailLostPhone(": the phone was lost during the registry rebuild");
    case TRebuildOutcome::NothingWritten:
      return Fail(kExitWrite, "the registry rebuild wrote nothing (the phone's registry could not be read)");
    case TRebuildOutcome::NotAccepted:
      return Fail(kExitWrite, "the phone did not take the registry file " + r.File);
  }
  // Reached only by an outcome outside the cases above. The switch has no default, so a compiler
  // can warn when a new outcome is not handled.
  return kExitWrite;
}

std::optional<int> ParseNumber(const std::string& text) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. Signs and spaces are refused: "042" gives 42, "-1" gives none.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Removes the link inside the folder, not the device it points to. root_ is empty when Create
// never got as far as making the folder.
PortLink::~PortLink() {
  if (!root_.empty()) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

std::optional<int> PortLink::Create(const std::string& device, const std::string& pluginFolder,
                                    std::string& error) {
  // The error_code forms: a path the user may not look into is told, not thrown.
  std::error_code ec;
  if (!fs::exists(device, ec)) {
    error = ec ? "cannot open " + device + ": " + ec.message() : "no such device: " + device;
    return std::nullopt;
  }
  // Searches down from 255 for a number with no link beside the plug-in. symlink_status looks at
  // the link itself, so a dangling link still counts as taken: with com255 and com254 there, the
  // result is 253.
  int number = 255;
  while (number > 0 &&
         fs::symlink_status(fs::path(pluginFolder) / "ports" / ("com" + std::to_string(number)), ec).type() !=
             fs::file_type::not_found)
    --number;
  if (number == 0) {
    error = "every COM number is taken by a ports/ link beside the plug-in";
    return std::nullopt;
  }
  // mkdtemp writes the final name over the X's in this buffer. The PID in the name lets a later
  // run recognise the folder of a dead one.
  std::string pattern =
      std::string(kWorkFolderParent) + "/" + kWorkFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    error = std::string("cannot create a work folder: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Set before the steps that can still fail, so the destructor removes the folder after a failure
  // too.
  root_ = pattern;
  fs::path ports = fs::path(root_) / "zorvik" / "ports";
  fs::create_directories(ports, ec);
  // The target is made absolute because a relative one would be resolved from the ports folder,
  // not from the current one.
  if (!ec) fs::create_symlink(fs::absolute(device), ports / ("com" + std::to_string(number)), ec);
  if (ec) {
    error = "cannot link the port: " + ec.message();
    return std::nullopt;
  }
  // From here on, lookups through this variable in this process land in the work folder, so it
  // must run before the port's link is looked up.
  setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  return number;
}

// A device path gets a temporary link and its number; a COM name is only parsed. link must outlive
// the use of the port, since its destructor removes the folder.
std::optional<int> PreparePort(const std::string& port, const std::string& pluginFolder, PortLink& link,
                               std::string& error) {
  if (host::IsDevicePath(port)) return link.Create(port, pluginFolder, error);
  auto n = host::ComNumber(port);
  if (!n) error = host::BadPortText(port);
  return n;
}

std::string NameGivenPort(std::string text, int number, const std::string& given) {
  const std::string com = "COM" + std::to_string(number);
  for (size_t at = text.find(com); at != std::string::npos; at = text.find(com, at)) {
    const size_t end = at + com.size();
    // A digit right after the match means a longer number: for COM1, the text "COM12" is left
    // alone.
    if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      at = end;
      continue;
    }
    text.replace(at, com.size(), given);
    // Goes on behind the inserted name, so a given name that itself contains the COM text is not
    // replaced again without end.
    at += given.size();
  }
  return text;
}

// Swaps the descriptor, not just the stream, so output written straight to descriptor 2 is held as
// well. The flush comes first, so earlier text still goes to the real stderr.
StderrHold::StderrHold() {
  std::fflush(stderr);
  held_ = std::tmpfile();
  saved_ = held_ ? dup(STDERR_FILENO) : -1;
  // When any part of the setup fails, stderr stays as it was and nothing is held.
  if (saved_ < 0 || dup2(fileno(held_), STDERR_FILENO) < 0) Release(false);
}

// Puts the real stderr back and, with replay, copies the held text to it. The reset of saved_ and
// held_ makes a second call do nothing.
void StderrHold::Release(bool replay) {
  if (saved_ >= 0) {
    // Must come before dup2, or text still in the buffer would skip the held file.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (replay) {
      std::rewind(held_);
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, held_)) > 0;) std::fwrite(buf, 1, n, stderr);
      std::fflush(stderr);
    }
  }
  if (held_) std::fclose(held_);
  held_ = nullptr;
}

// Gives what was found up to the first iteration error, in directory order, unsorted. Linked
// folders are not entered, but a link to a regular file is listed.
std::vector<std::string> LocalFilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  const auto options = fs::directory_options::skip_permission_denied;
  for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  return files;
}

// Cuts at the last slash or backslash, whichever comes later: "/a/b.jpg" gives "b.jpg", and a path
// ending in a separator gives an empty name.
std::string RemoteBaseName(const std::string& remote) {
  auto cut = remote.find_last_of("/\\");
  return cut == std::string::npos ? remote : remote.substr(cut + 1);
}

// Receives into a work file beside the target, then moves it into place, so a failed transfer
// leaves the target untouched. For kExitExists nothing is printed: written names the file in the
// way and the caller decides.
int DownloadAtomically(const std::string& remote, const std::string& local, bool overwrite,
                       std::string& written, bool exact) {
  fs::path target = fs::absolute(local);
  std::error_code ec;
  if (!overwrite && fs::exists(target, ec)) {
    written = local;
    return kExitExists;
  }
  fs::path folder = target.parent_path();
  if (!fs::is_directory(folder, ec)) return Fail(kExitRead, "no such folder: " + folder.string());
  // Each target folder is swept of dead runs' files once per process, not for every file of a long
  // download.
  static std::set<fs::path> cleaned;
  if (cleaned.insert(folder).second) RemoveDeadRunsWork(folder.string());
  // The work name keeps the target's extension, because the plug-in decides
  // conversions by it and reports the name it actually wrote.
  std::string prefix = kWorkPrefix + std::to_string(getpid()) + "-";
  // Both are set before the transfer starts, so that an interrupt during it can find the work
  // file.
  gWorkFolder = folder.string();
  gWorkPrefix = prefix;
  fs::path work = folder / (prefix + target.filename().string());
  std::string received = work.string();
  int code = ExitForFileResult(GetPhoneFile(remote, received, true, exact), remote);
  if (code != kExitOk) {
    RemoveWorkFiles();
    return code;
  }
  fs::path final = target;
  // Takes over the extension the plug-in reported: target a.x received as a work file ending in .y
  // becomes a.y.
  final.replace_extension(fs::path(received).extension());
  // A converted file lands under another name, which may be the user's.
  if (!overwrite && final != target && fs::exists(final, ec)) {
    RemoveWorkFiles();
    written = (fs::path(local).parent_path() / final.filename()).string();
    return kExitExists;
  }
  // The plug-in wrote and flushed the received file whole: it goes in place
  // as the atomic writer's own files do.
  const bool moved = platform::MoveIntoPlace(received, final.string());
  // Saved at once, because the cleanup that follows may change errno.
  const int why = errno;
  RemoveWorkFiles();
  if (!moved) return Fail(kExitRead, "cannot write " + final.string() + ": " + std::strerror(why));
  written = final.string();
  return kExitOk;
}

// The ending is compared without regard to case, and the descriptor itself must exist as a file;
// .jar is tried before .JAR.
std::optional<std::string> CompanionJar(const std::string& jad) {
  fs::path p(jad);
  if (platform::LowerAscii(p.extension().string()) != ".jad" || !fs::is_regular_file(p)) return std::nullopt;
  for (const char* ext : {".jar", ".JAR"}) {
    fs::path jar = p;
    jar.replace_extension(ext);
    if (fs::is_regular_file(jar)) return jar.string();
  }
  return std::nullopt;
}

// The folder is dropped and the suite ending goes on the stem, so the extension stays last.
std::string SuiteFileName(const std::string& local) {
  const fs::path p = fs::path(local).filename();
  return WithSuiteEnding(p.stem().string()) + p.extension().string();
}

void RemoveDeadRunsWork(const std::string& folder, bool below) {
  std::error_code ec;
  std::vector<fs::path> left;
  // Takes an entry only when the run whose PID is in its name is gone and the entry belongs to
  // this user. Paths are gathered here and removed after the walk.
  const auto take = [&left](const fs::directory_entry& e) {
    const std::string name = e.path().filename().string();
    if (host::RunIsGone(host::WorkNamePid(name, kWorkPrefix), kProgram) && host::OwnedByMe(e.path().string()))
      left.push_back(e.path());
  };
  const auto options = fs::directory_options::skip_permission_denied;
  if (below)
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec))
      take(*it);
  else
    for (fs::directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) take(*it);
  for (const auto& path : left) fs::remove(path, ec);
}

// Clears what PortLink::Create left when a run was killed before its destructor could run; both
// use the same parent and prefix.
void RemoveDeadRunsFolders() {
  std::error_code ec;
  for (const std::string& folder : host::DeadRunsFolders(kWorkFolderParent, kWorkFolderPrefix, kProgram))
    fs::remove_all(folder, ec);
}

void InstallInterruptCleanup() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // No SA_RESTART: a wait on the port ends at once. A second signal ends
  // the run outright.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool Interrupted() { return gInterrupted != 0; }

int EndInterrupted() {
  RemoveWorkFiles();
  // Ends a line that may be half written, so the message starts on its own.
  std::fputs("\n", stderr);
  return Fail(kExitAborted, "aborted");
}

// Reads the phone file into a work file in folder, sums it and removes it again. On none, code
// holds the exit code, already reported; for size 0 code is left as it was.
std::optional<std::uint32_t> PhoneFileCrc(const std::string& remote, std::uint64_t size,
                                          const std::string& folder, int& code) {
  // The plug-in takes a file listed empty for a missing one: nothing to read.
  if (size == 0) return 0u;  // the CRC-32 of no bytes
  gWorkFolder = folder;
  gWorkPrefix = kWorkPrefix + std::to_string(getpid()) + "-";
  // An extension of its own: the plug-in names the file it wrote by it.
  const std::string work = (fs::path(folder) / (gWorkPrefix + "verify.tmp")).string();
  std::string received = work;
  code = ExitForFileResult(GetPhoneFile(remote, received, true, true), remote);
  std::optional<std::uint32_t> crc;
  if (code == kExitOk) {
    // Sums the name the plug-in reported, and does so before the cleanup below deletes the file.
    crc = FileCrc(received);
    if (!crc) code = Fail(kExitRead, "cannot read " + received);
  }
  RemoveWorkFiles();
  return crc;
}

}  // namespace zorvikcli
