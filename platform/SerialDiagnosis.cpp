// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SerialDiagnosis.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/SerialPort.h"

namespace platform {
namespace {

// Finds out why a COM port does not open and describes the device behind it. The number is
// resolved to a path, the path to the real device, and that device is matched against the by-id
// links and sysfs for its identity. DiagnoseComPort then runs stat, open, a terminal check and
// lock tests in that order, and the first one that fails decides the answer. A busy port leads on
// to /proc, where the lock table is asked before the open descriptors. The sysfs root is shared
// state that SetSysfsDir replaces.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string FirstLine(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A folder that cannot be opened gives an empty list, so callers treat missing and unreadable
// alike. The order is that of readdir, not sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Each link is resolved before the comparison, so device must itself be a real path with its links
// followed.
std::string ByIdName(const std::string& device) {
  const std::string dir = SerialDeviceDir() + "serial/by-id/";
  for (const std::string& name : Entries(dir))
    if (RealPath(dir + name) == device) return name;
  return {};
}

std::string g_sysfs = "/sys/";

// The USB device above a tty in sysfs carries idVendor and idProduct.
std::string UsbId(const std::string& device) {
  // "/dev/ttyACM0" gives "ttyACM0". Without a slash npos + 1 wraps to 0 and the whole text is
  // kept.
  const std::string base = device.substr(device.find_last_of('/') + 1);
  std::string dir = RealPath(g_sysfs + "class/tty/" + base + "/device");
  // The device link leads to a USB interface or a port below it, while the ids lie in a folder
  // further up. The start and up to three parents are tried. An unresolved link leaves dir empty,
  // and the loop does not run.
  for (int up = 0; up < 4 && dir.size() > 1; ++up) {
    std::string vendor = FirstLine(dir + "/idVendor");
    std::string product = FirstLine(dir + "/idProduct");
    if (!vendor.empty() && !product.empty()) return vendor + ":" + product;
    dir = dir.substr(0, dir.find_last_of('/'));
  }
  return {};
}

std::string ProcessName(long pid) {
  std::string name = FirstLine("/proc/" + std::to_string(pid) + "/comm");
  // The process may have ended since its pid was read; the pid is still reported, as "? (pid 42)".
  if (name.empty()) name = "?";
  return name + " (pid " + std::to_string(pid) + ")";
}

// The pid of the flock on the inode, from /proc/locks (readable by everyone,
// unlike other users' descriptor folders); 0 when there is none.
long LockHolder(const struct stat& st) {
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    // A request still waiting for a lock has "->" in the second field; taking it would name a
    // waiter as the holder.
    if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> id)) continue;
    unsigned major_ = 0, minor_ = 0;
    unsigned long inode = 0;
    // Device numbers are hexadecimal and the inode is decimal: "00:1a:523" is major 0, minor 26,
    // inode 523.
    if (std::sscanf(id.c_str(), "%x:%x:%lu", &major_, &minor_, &inode) != 3) continue;
    // The table names the file system that holds the node, hence st_dev and not st_rdev.
    if (major_ == major(st.st_dev) && minor_ == minor(st.st_dev) && inode == st.st_ino) return pid;
  }
  return 0;
}

// Another process with a descriptor of device open; 0 when none can be seen.
long OpenerOf(const std::string& device) {
  const long self = getpid();
  for (const std::string& entry : Entries("/proc")) {
    char* end = nullptr;
    long pid = std::strtol(entry.c_str(), &end, 10);
    // Names such as "meminfo" stop strtol before their end and are passed over.
    if (*end != '\0' || pid == self) continue;
    const std::string fdDir = "/proc/" + entry + "/fd/";
    for (const std::string& fd : Entries(fdDir)) {
      char target[PATH_MAX];
      ssize_t n = readlink((fdDir + fd).c_str(), target, sizeof target - 1);
      // readlink writes no terminating zero, so the comparison is given the length n.
      if (n > 0 && device.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) return pid;
    }
  }
  return 0;
}

}  // namespace

// Stops at the first step that yields nothing: a dangling link keeps path but leaves device, byId
// and usbId empty.
SerialDeviceInfo DescribeSerialDevice(const std::string& path) {
  SerialDeviceInfo info;
  info.path = path;
  if (path.empty()) return info;
  info.device = RealPath(path);
  if (info.device.empty()) return info;
  info.byId = ByIdName(info.device);
  info.usbId = UsbId(info.device);
  return info;
}

void SetSysfsDir(std::string dir) {
  if (dir.empty()) dir = "/sys/";
  // Paths are appended to the folder directly, so it must end in a slash. back() needs the empty
  // case handled first.
  if (dir.back() != '/') dir += '/';
  g_sysfs = std::move(dir);
}

std::string PhoneRuleLine(const SerialDeviceInfo& info) {
  const size_t colon = info.usbId.find(':');
  if (colon == std::string::npos) return {};
  return "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + info.usbId.substr(0, colon) +
         "\", ATTRS{idProduct}==\"" + info.usbId.substr(colon + 1) + "\", ENV{ZORVIK_PHONE}=\"1\"";
}

bool LinkedAsPhone(const std::string& device) {
  const std::string dir = SerialDeviceDir() + "zorvik/";
  for (const std::string& name : Entries(dir))
    if (RealPath(dir + name) == device) return true;
  return false;
}

std::string DeviceText(const SerialDeviceInfo& info) {
  std::string text = info.device.empty() ? info.path : info.device;
  for (const std::string* extra : {&info.byId, &info.usbId})
    if (!extra->empty()) text += " " + *extra;
  return text;
}

std::string ComPortText(int n) {
  const std::string path = ResolveComDevice(n);
  return path.empty() ? std::string() : DeviceText(DescribeSerialDevice(path));
}

std::string ComPortLabel(int n) {
  const std::string text = ComPortText(n);
  return "COM" + std::to_string(n) + (text.empty() ? "" : "  " + text);
}

std::string DeviceHolder(const std::string& device) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return {};
  long pid = LockHolder(st);
  // Descriptor links in /proc show the resolved path, so a link passed as device has to be
  // resolved to match.
  if (pid == 0) pid = OpenerOf(RealPath(device));
  return pid == 0 ? std::string() : ProcessName(pid);
}

PortDiagnosis DiagnoseComPort(int n) {
  PortDiagnosis d;
  d.info = DescribeSerialDevice(ResolveComDevice(n));
  auto fail = [&d](PortFailure failure, int error) {
    d.failure = failure;
    d.error = error;
    if (failure == PortFailure::Busy) d.holder = DeviceHolder(d.info.device);
    return d;
  };
  if (d.info.device.empty()) return fail(PortFailure::NoSuchDevice, ENOENT);
  struct stat st {};
  if (stat(d.info.device.c_str(), &st) != 0) return fail(PortFailure::NoSuchDevice, errno);
  if (!S_ISCHR(st.st_mode)) return fail(PortFailure::NotSerial, ENOTTY);
  int fd = open(d.info.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // getgrgid may change errno, so the cause of the failed open is kept first.
    const int err = errno;
    switch (err) {
      case EACCES:
      case EPERM:
        // Both group bits are needed: mode 0660 names the group, 0640 does not.
        if (st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
          if (const group* g = getgrgid(st.st_gid)) d.group = g->gr_name;
        return fail(PortFailure::NoPermission, err);
      case EBUSY:
        return fail(PortFailure::Busy, err);
      case ENOENT:
      case ENXIO:
      case ENODEV:
        return fail(PortFailure::NoSuchDevice, err);
      default:
        return fail(PortFailure::Other, err);
    }
  }
  termios tio{};
  int exclusive = 0;
  PortFailure found = PortFailure::None;
  if (tcgetattr(fd, &tio) != 0)
    found = PortFailure::NotSerial;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive))
    found = PortFailure::Busy;
  // Closing comes before fail: when the exclusive mode alone made the port busy, the test lock is
  // ours, and DeviceHolder would report this process.
  close(fd);
  return found == PortFailure::None ? d : fail(found, found == PortFailure::Busy ? EBUSY : ENOTTY);
}

}  // namespace platform
