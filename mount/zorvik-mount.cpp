// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-mount: the phone's folders as a FUSE file system, so every Linux
// program reaches its files. It drives the phone through the plug-in's
// protocol units, not its exports: the exports fit names, add suite endings,
// convert media and erase a file before its replacement is whole.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/DeadRuns.h"
#include "host/ExitCodes.h"
#include "host/PortArgument.h"
#include "mount/KernelNotes.h"
#include "mount/MountFs.h"
#include "mount/PhoneLink.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using namespace zmount;
using enum host::ExitCode;

namespace {

// The work folders in the cache: mount-PID-XXXXXX.
constexpr const char* kWorkFolderPrefix = "mount-";

constexpr const char* kUsage =
    "Usage: zorvik-mount [OPTIONS] MOUNTPOINT\n"
    "       zorvik-mount [OPTIONS] --mount-under DIR\n"
    "\n"
    "Shows the phone's folders under MOUNTPOINT until it is unmounted\n"
    "(fusermount3 -u MOUNTPOINT).\n"
    "\n"
    "Options:\n"
    "  -p, --port PORT     COM number (3, COM3) or a serial device path (default 1)\n"
    "  -s, --speed BPS     port speed in bit/s (default 115200)\n"
    "  -m, --mode MODE     port mode: blocking (default) or overlapped\n"
    "  -v, --verbose       the protocol's log lines on stderr\n"
    "      --mount-under DIR\n"
    "                      mount at DIR/\"MODEL SERIAL\", named by the phone, a\n"
    "                      folder made for the mount and removed after it\n"
    "  -f                  stay in the foreground\n"
    "  -o compile          rebuild the Java registry after .jad/.jar changes\n"
    "  -o compile_quiet=N  ... N seconds after the last change (default 10)\n"
    "  -o pims             the phone's PIMS&FM mode (PIMS-only folders shown)\n"
    "  -o listing_time=N   seconds a folder's listing is kept (default 20)\n"
    "  -o entry_timeout=T  seconds the kernel keeps names (default 20)\n"
    "  -o attr_timeout=T   seconds the kernel keeps sizes and times (default 20)\n"
    "  -o OPTION           any other FUSE mount option\n"
    "  -h, --help          this text\n"
    "\n"
    "Exit codes (those of zorvik-cli for the same causes): 0 done, 2 bad usage,\n"
    "3 phone not reachable, 5 the folder for --mount-under holds files already,\n"
    "7 a file could not be uploaded or the registry not rebuilt at unmount,\n"
    "12 the file system could not be mounted.\n";

struct Settings {
  std::string port = "1";
  int speed = 115200;
  bool overlapped = false;
  bool verbose = false;
  std::string mountUnder;  // the mount point is a folder in it, named by the phone
  int compile = 0;
  unsigned compileQuiet = 10;
  int pims = 0;
  unsigned listingTime = 20;
  // The mount tells the kernel of every change it did not see, so its caches
  // may last as long as a listing.
  double entryTimeout = 20;
  double attrTimeout = 20;
};

struct Mount {
  PhoneSettings phone;
  MountOptions options;
  std::vector<FolderRule> folders;
  std::string serial;
  std::string cacheFolder;
  std::string workFolder;
  double entryTimeout = 0;
  double attrTimeout = 0;
  std::unique_ptr<KernelNotes> notes;
  std::unique_ptr<PhoneLink> link;
  std::unique_ptr<MountFs> fs;
  bool finished = true;
};

Mount gMount;

// libfuse ends its loop on these signals and then reports the signal as a
// failure; an unmount asked for by a signal is a normal end here.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction gLibfuseHandlers[std::size(kEndSignals)];
volatile sig_atomic_t gEndedBySignal = 0;

void OnEndSignal(int sig) {
  gEndedBySignal = 1;
  for (size_t i = 0; i < std::size(kEndSignals); ++i)
    if (kEndSignals[i] == sig && gLibfuseHandlers[i].sa_handler != SIG_DFL &&
        gLibfuseHandlers[i].sa_handler != SIG_IGN)
      gLibfuseHandlers[i].sa_handler(sig);
}

void NoteEndSignals() {
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    struct sigaction mine {};
    mine.sa_handler = OnEndSignal;
    sigemptyset(&mine.sa_mask);
    sigaction(kEndSignals[i], &mine, &gLibfuseHandlers[i]);
  }
}

MountFs& Fs() { return *gMount.fs; }

int Result(int error) { return -error; }

void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  // An open file that loses its name is renamed to a hidden name until it
  // is closed (Rename below), so fstat and the kernel still find it.
  cfg->hard_remove = 0;
  // The library's node numbers as inode numbers: KernelNotes finds folders by them.
  cfg->use_ino = 0;
  // A name keeps its node, and so its inode number, when the kernel drops
  // it (a phone lost and found drops them all): cp and backups compare the
  // numbers. An unlinked name's node goes, a renamed one moves with it.
  cfg->remember = -1;
  cfg->entry_timeout = gMount.entryTimeout;
  cfg->attr_timeout = gMount.attrTimeout;
  // A name the phone did not have is asked again: nothing tells of new ones.
  cfg->negative_timeout = 0;
  // O_TRUNC comes with the open: truncating first would upload an empty
  // file in place of the old one before the new one is written.
  if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  NoteEndSignals();
  // Started here: the phone thread must belong to the process that serves.
  gMount.link = std::make_unique<PhoneLink>(gMount.phone);
  gMount.fs = std::make_unique<MountFs>(*gMount.link, gMount.folders, gMount.serial, gMount.cacheFolder,
                                        gMount.workFolder, gMount.options);
  gMount.fs->OnChangedBehind([](const std::string& path) { gMount.notes->Forget(path); });
  gMount.notes->Start(fuse_get_context()->fuse);
  // The port is held from now on, so no other program takes the phone
  // between the mount and its first file; a failure here is met again, and
  // told, by the first operation.
  gMount.link->Connect();
  return nullptr;
}

void Destroy(void*) {
  gMount.finished = gMount.fs->Finish();
  gMount.fs.reset();
  gMount.link.reset();
  gMount.notes.reset();
}

// A failed operation may have changed what the kernel keeps (a failed
// upload's name is gone): the program sees the change once told.
int Settled(int error) {
  if (error) gMount.notes->Settle(std::chrono::seconds(2));
  return -error;
}

// A file unlinked while open has no path left (hard_remove): its handle tells.
std::string PathOf(const char* path) { return path ? path : ""; }

int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  const uint64_t handle = fi ? fi->fh : 0;
  return Result(Fs().GetAttr(PathOf(path), *st, fi ? &handle : nullptr));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
  std::vector<std::string> names;
  if (int e = Fs().ReadDir(path, names)) return -e;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const std::string& name : names)
    fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int Create(const char* path, mode_t, struct fuse_file_info* fi) {
  uint64_t handle = 0;
  const int e = Fs().Create(path, fi->flags, handle);
  fi->fh = handle;
  return Result(e);
}

int Open(const char* path, struct fuse_file_info* fi) {
  uint64_t handle = 0;
  const int e = Fs().Open(path, fi->flags, handle);
  fi->fh = handle;
  // The listing asked for may have shown the file changed: reads go by the
  // size the kernel keeps. (A create holds the folder, which the notes need.)
  if (!(fi->flags & O_CREAT)) gMount.notes->Settle(std::chrono::seconds(2));
  return Result(e);
}

// A failed read settles no notes: the kernel holds the pages being read,
// which the notes of this file wait for.
int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  return static_cast<int>(Fs().Read(fi->fh, buffer, size, offset));
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  return static_cast<int>(Fs().Write(fi->fh, buffer, size, offset));
}

int Flush(const char*, struct fuse_file_info* fi) { return Settled(Fs().Flush(fi->fh)); }
int Fsync(const char*, int, struct fuse_file_info* fi) { return Settled(Fs().Flush(fi->fh)); }
int Release(const char*, struct fuse_file_info* fi) { return Settled(Fs().Release(fi->fh)); }

int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  const uint64_t handle = fi ? fi->fh : 0;
  return Settled(Fs().Truncate(PathOf(path), size, fi ? &handle : nullptr));
}

int Unlink(const char* path) { return Result(Fs().Unlink(path)); }
int Rename(const char* from, const char* to, unsigned flags) {
  // The library's name for an open file unlinked or replaced.
  const std::string target = to;
  if (target.compare(target.rfind('/') + 1, 12, ".fuse_hidden") == 0)
    return Result(Fs().Detach(from, target));
  return Result(Fs().Rename(from, target, flags));
}
int Utimens(const char* path, const struct timespec tv[2], struct fuse_file_info*) {
  return Result(Fs().SetTimes(path, tv));
}
int Chmod(const char* path, mode_t, struct fuse_file_info*) { return Result(Fs().KeepsNoMode(path)); }
int Chown(const char* path, uid_t, gid_t, struct fuse_file_info*) { return Result(Fs().KeepsNoMode(path)); }
int StatFs(const char*, struct statvfs* st) { return Result(Fs().StatFs(*st)); }
// The model fixes the folders; links and special files have no place on the phone.
int NoFolders(const char*, mode_t) { return -EPERM; }
int NoFolder(const char*) { return -EPERM; }
int NoLink(const char*, const char*) { return -EPERM; }
int NoNode(const char*, mode_t, dev_t) { return -EPERM; }

struct fuse_operations Operations() {
  struct fuse_operations ops {};
  ops.init = Init;
  ops.destroy = Destroy;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.create = Create;
  ops.open = Open;
  ops.read = Read;
  ops.write = Write;
  ops.flush = Flush;
  ops.fsync = Fsync;
  ops.release = Release;
  ops.truncate = Truncate;
  ops.unlink = Unlink;
  ops.rename = Rename;
  ops.utimens = Utimens;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.statfs = StatFs;
  ops.mkdir = NoFolders;
  ops.rmdir = NoFolder;
  ops.symlink = NoLink;
  ops.link = NoLink;
  ops.mknod = NoNode;
  return ops;
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "zorvik-mount: %s\n", message.c_str());
  return code;
}

std::optional<int> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(text);
}

// $XDG_CACHE_HOME/zorvik/ (default ~/.cache/zorvik/), created when missing,
// open to its owner alone: it holds copies of phone files and their times.
std::string CacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  fs::path base = xdg && xdg[0] == '/' ? fs::path(xdg) : fs::path(home ? home : "") / ".cache";
  fs::path folder = base / "zorvik";
  std::error_code ec;
  if (!fs::exists(base, ec)) {
    fs::create_directories(base, ec);
    if (ec || ::chmod(base.c_str(), 0700) != 0) return {};
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (::chmod(folder.c_str(), 0700) != 0) return {};
  return folder.string() + "/";
}

// The COM number for port; a device path becomes COM1 through a link in
// the mount's work folder, which then serves as the folder of the ports.
std::optional<int> PortNumber(const std::string& port, const std::string& workFolder) {
  if (host::IsDevicePath(port)) {
    std::error_code ec;
    fs::create_directories(workFolder + "ports", ec);
    fs::create_symlink(fs::absolute(port), workFolder + "ports/com1", ec);
    if (ec) return std::nullopt;
    platform::SetPluginDir(workFolder);
    return 1;
  }
  return host::ComNumber(port);
}

// The connect failure as the user can act on it: a device path given by the
// user was linked as COM1, so the plug-in's text names it as given.
std::string NotReachable(const std::string& port, const std::string& why) {
  if (why.empty()) return "phone not reachable on " + port;
  if (port.find('/') == std::string::npos) return why;
  std::string named;
  size_t from = 0;
  for (size_t at; (at = why.find("COM1", from)) != std::string::npos; from = at + 4) {
    const bool longer = at + 4 < why.size() && std::isdigit(static_cast<unsigned char>(why[at + 4]));
    named.append(why, from, at - from).append(longer ? "COM1" : port);
  }
  return named.append(why, from);
}

// The mount point as libfuse takes it from the arguments, made absolute
// (a mount in the background works from /).
std::string MountPoint(const struct fuse_args& args) {
  struct fuse_args copy = FUSE_ARGS_INIT(0, nullptr);
  for (int i = 0; i < args.argc; ++i) fuse_opt_add_arg(&copy, args.argv[i]);
  struct fuse_cmdline_opts opts {};
  std::string point;
  if (fuse_parse_cmdline(&copy, &opts) == 0 && opts.mountpoint) {
    // One that does not exist is libfuse's to refuse.
    std::error_code ec;
    point = fs::canonical(opts.mountpoint, ec).string();
    if (ec) point = fs::absolute(opts.mountpoint, ec).string();
  }
  std::free(opts.mountpoint);
  fuse_opt_free_args(&copy);
  return point;
}

const struct fuse_opt kMountOptions[] = {
    {"compile", offsetof(Settings, compile), 1},
    {"compile_quiet=%u", offsetof(Settings, compileQuiet), 0},
    {"pims", offsetof(Settings, pims), 1},
    {"listing_time=%u", offsetof(Settings, listingTime), 0},
    {"entry_timeout=%lf", offsetof(Settings, entryTimeout), 0},
    {"attr_timeout=%lf", offsetof(Settings, attrTimeout), 0},
    FUSE_OPT_END,
};

// The program's own options into settings, the rest into fuseArgs; an
// exit code when the program ends here (--help, bad usage).
std::optional<int> ProgramOptions(int argc, char** argv, Settings& settings, std::vector<char*>& fuseArgs) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "-p" || a == "--port") {
      const char* v = value();
      if (!v) return Fail(kExitUsage, "option --port needs a value");
      settings.port = v;
    } else if (a == "-s" || a == "--speed") {
      const char* v = value();
      const std::optional<int> n = WholeNumber(v ? v : "");
      if (!n || *n <= 0) return Fail(kExitUsage, std::string("bad speed: ") + (v ? v : ""));
      settings.speed = *n;
    } else if (a == "-m" || a == "--mode") {
      const char* v = value();
      if (!v || (std::strcmp(v, "blocking") != 0 && std::strcmp(v, "overlapped") != 0))
        return Fail(kExitUsage, "bad port mode (blocking or overlapped)");
      settings.overlapped = std::strcmp(v, "overlapped") == 0;
    } else if (a == "-v" || a == "--verbose") {
      settings.verbose = true;
    } else if (a == "--mount-under") {
      const char* v = value();
      if (!v || !*v) return Fail(kExitUsage, "option --mount-under needs a folder");
      settings.mountUnder = v;
    } else {
      fuseArgs.push_back(argv[i]);
    }
  }
  return std::nullopt;
}

// The mount point made for --mount-under. One that an earlier mount left
// empty is taken again; anything else there is refused, so that no file of
// the user's is hidden under the mount. A failure is the exit code and why.
std::optional<std::pair<int, std::string>> MakeMountFolder(const std::string& point) {
  if (::mkdir(point.c_str(), 0700) == 0) return std::nullopt;
  const int made = errno;
  struct stat st {};
  if (made == EEXIST && ::stat(point.c_str(), &st) != 0 && errno == ENOTCONN)
    return std::pair(
        kExitNotMounted,
        "'" + point + "' is the mount of a program that has ended: fusermount3 -u '" + point + "' clears it");
  if (made != EEXIST)
    return std::pair(kExitNotMounted, "cannot make '" + point + "': " + std::strerror(made));
  std::error_code ec;
  if (!S_ISDIR(st.st_mode) || !fs::is_empty(point, ec) || ec)
    return std::pair(kExitExists, "'" + point + "' exists and is not an empty folder");
  return std::nullopt;
}

// The phone asked once before mounting, so that a missing phone is told at
// once (the mount's own session starts in the serving process); its model
// and serial number name the folder of --mount-under. An exit code when the
// program ends here.
std::optional<int> ProbePhone(const Settings& settings, std::string& mountPoint) {
  PhoneLink probe(gMount.phone);
  if (probe.Connect() != 0)
    return Fail(kExitUnreachable, NotReachable(settings.port, probe.ConnectFailure()));
  gMount.serial = probe.Serial();
  gMount.folders = probe.Folders();
  if (gMount.folders.empty())
    return Fail(kExitUnreachable,
                "the model description " + gMount.phone.modelFile + " has no folders for this phone");
  if (settings.mountUnder.empty()) return std::nullopt;
  std::error_code ec;
  mountPoint = (fs::absolute(settings.mountUnder, ec) / (probe.Model() + " " + probe.Serial())).string();
  if (const auto failure = MakeMountFolder(mountPoint)) return Fail(failure->first, failure->second);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::vector<char*> fuseArgs{argv[0]};
  if (const std::optional<int> done = ProgramOptions(argc, argv, settings, fuseArgs)) return *done;
  struct fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuseArgs.size()), fuseArgs.data());
  // fuse_opt_parse copies the arguments; they are freed on every way out.
  const std::unique_ptr<fuse_args, decltype(&fuse_opt_free_args)> freeArgs(&args, fuse_opt_free_args);
  if (fuse_opt_parse(&args, &settings, kMountOptions, nullptr) != 0)
    return Fail(kExitUsage, "bad mount options");
  std::string mountPoint = MountPoint(args);
  if (!settings.mountUnder.empty() && !mountPoint.empty())
    return Fail(kExitUsage, "a mount point and --mount-under both given (see --help)");
  if (settings.mountUnder.empty() && mountPoint.empty())
    return Fail(kExitUsage, "no mount point given (see --help)");
  if (settings.entryTimeout < 0 || settings.attrTimeout < 0) return Fail(kExitUsage, "bad mount options");

  const std::string cache = CacheFolder();
  if (cache.empty()) return Fail(kExitWrite, "cannot create the cache folder");
  // A killed mount's work folder holds what was written and never uploaded:
  // it stays, and each start says where it is.
  for (const std::string& left : host::DeadRunsFolders(cache, kWorkFolderPrefix, "zorvik-mount"))
    std::fprintf(stderr,
                 "zorvik-mount: a killed mount left its work files in %s (what was written to it and never "
                 "uploaded is there); remove the folder once you have what you need\n",
                 left.c_str());
  std::string pattern = cache + kWorkFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return Fail(kExitWrite, "cannot create a work folder in " + cache);
  const std::string work = pattern + "/";
  const std::string modelFile = platform::PluginDir() + "Zorvik.xml";
  auto removeWork = [&] {
    std::error_code ec;
    fs::remove_all(pattern, ec);
  };
  const auto port = PortNumber(settings.port, work);
  if (!port) {
    removeWork();
    return Fail(kExitUsage, host::BadPortText(settings.port));
  }

  gMount.phone = {*port, settings.speed, settings.overlapped, settings.pims != 0, settings.verbose, modelFile,
                  work};
  gMount.options.compile = settings.compile != 0;
  gMount.options.compileQuiet = std::chrono::seconds(std::max(1u, settings.compileQuiet));
  gMount.options.listingLife = std::chrono::seconds(settings.listingTime);
  gMount.entryTimeout = settings.entryTimeout;
  gMount.attrTimeout = settings.attrTimeout;
  gMount.cacheFolder = cache;
  gMount.workFolder = work;
  if (const std::optional<int> failed = ProbePhone(settings, mountPoint)) {
    removeWork();
    return *failed;
  }
  if (!settings.mountUnder.empty()) fuse_opt_add_arg(&args, mountPoint.c_str());
  gMount.notes = std::make_unique<KernelNotes>(mountPoint);
  const struct fuse_operations ops = Operations();
  // libfuse 3.14 takes its own default for idle threads for a bad thread
  // limit and warns of it at every start; a limit the user gives comes
  // later and wins.
  fuse_opt_insert_arg(&args, 1, "-omax_idle_threads=10");
  const int served = fuse_main(args.argc, args.argv, &ops, nullptr);
  if (gMount.finished) removeWork();
  // The folder made for the mount goes with it (rmdir: it holds nothing now).
  if (!settings.mountUnder.empty() && ::rmdir(mountPoint.c_str()) != 0)
    std::fprintf(stderr, "zorvik-mount: cannot remove '%s': %s\n", mountPoint.c_str(), std::strerror(errno));
  // libfuse has told why on stderr.
  if (served != 0 && !gEndedBySignal)
    return Fail(kExitNotMounted, "the file system could not be mounted or served");
  return gMount.finished ? kExitOk : kExitWrite;
}
