// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SerialPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Paths.h"

namespace platform {
namespace {

// Turns COM numbers and port names into device paths and opens the devices for raw, exclusive use.
// Names go through ResolveComDevice, which prefers configured links to the counted list of USB
// devices. OpenSerialDevice claims a device before changing its settings, and its descriptor
// belongs in CloseSerialDevice, which lifts the exclusive mode again. The device folder is shared
// between threads: this mutex guards it, and readers work on a copy.
std::mutex g_dev_mutex;
std::string g_dev_dir = "/dev/";

std::string DeviceDir() {
  std::lock_guard<std::mutex> lock(g_dev_mutex);
  return g_dev_dir;
}

// lstat does not follow links, so a dangling link counts as present. ResolveComDevice then returns
// it instead of falling through to a counted device.
bool EntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Devices called <prefix><digits> in dir, in numeric order.
std::vector<std::string> Numbered(const std::string& dir, const std::string& prefix) {
  std::vector<std::pair<unsigned long, std::string>> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      std::string digits = name.substr(prefix.size());
      // Nine digits are at most 999999999, which fits any unsigned long, so stoul below cannot
      // throw. The length check above has ruled out an empty number.
      if (digits.size() > 9 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      found.emplace_back(std::stoul(digits), dir + name);
    }
    closedir(d);
  }
  // Pairs sort by number first, which puts ttyACM2 before ttyACM10; sorting by name would swap
  // them.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

struct Rate {
  int baud;
  speed_t speed;
};

constexpr Rate kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600},
};

// Leaves speed untouched when the rate is not in the table.
bool SpeedOf(int baud, speed_t& speed) {
  for (const Rate& r : kRates)
    if (r.baud == baud) {
      speed = r.speed;
      return true;
    }
  return false;
}

}  // namespace

void SetSerialDeviceDir(std::string dir) {
  if (dir.empty()) dir = "/dev/";
  // Device names are appended directly, so the folder must end in a slash.
  if (dir.back() != '/') dir += '/';
  std::lock_guard<std::mutex> lock(g_dev_mutex);
  g_dev_dir = std::move(dir);
}

bool IsSupportedBaud(int baud) {
  speed_t s;
  return SpeedOf(baud, s);
}

std::string SerialDeviceDir() { return DeviceDir(); }

std::vector<std::string> SerialDevicesPresent() {
  std::string dev = DeviceDir();
  std::vector<std::string> devices = Numbered(dev, "ttyACM");
  std::vector<std::string> usb = Numbered(dev, "ttyUSB");
  devices.insert(devices.end(), usb.begin(), usb.end());
  return devices;
}

std::vector<std::string> ComLinkPlaces(int n) {
  const std::string link = "ports/com" + std::to_string(n);
  return {PluginDir() + link, UserConfigDir() + link};
}

std::string ResolveComDevice(int n) {
  if (n < 1) return {};
  for (const std::string& path : ComLinkPlaces(n))
    if (EntryExists(path)) return path;
  std::vector<std::string> devices = SerialDevicesPresent();
  // With ttyACM0, ttyACM1 and ttyUSB0 present, COM 3 takes index 2, ttyUSB0. The check for n < 1
  // keeps the cast and the subtraction in range.
  if (static_cast<size_t>(n) <= devices.size()) return devices[static_cast<size_t>(n) - 1];
  return {};
}

std::string ResolvePortName(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string s = name;
  if (!s.empty() && s.back() == ':') s.pop_back();
  // Four characters are "com" and one digit, twelve are "com" and nine digits, a number that still
  // fits the int atoi returns.
  if (s.size() < 4 || s.size() > 12) return {};
  auto lower = [](char c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); };
  if (lower(s[0]) != 'c' || lower(s[1]) != 'o' || lower(s[2]) != 'm') return {};
  std::string digits = s.substr(3);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  return ResolveComDevice(std::atoi(digits.c_str()));
}

bool ComPortExists(int n) {
  std::string path = ResolveComDevice(n);
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  // These errors show that the device is there even though this open was refused.
  return errno == EBUSY || errno == EACCES || errno == EPERM;
}

// Set and clear are separate requests that leave other modem lines alone. With dtr true and rts
// false, bits holds DTR and clear holds RTS.
bool SetModemLines(int fd, bool dtr, bool rts) {
  int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int clear = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  bool ok = true;
  if (bits != 0) ok = ioctl(fd, TIOCMBIS, &bits) == 0;
  // The ioctl stands before "&& ok" so that the lines are dropped even when raising the others
  // failed.
  if (clear != 0) ok = ioctl(fd, TIOCMBIC, &clear) == 0 && ok;
  return ok;
}

int OpenSerialDevice(const std::string& path, int baud, uint8_t parity) {
  speed_t speed = 0;
  if (baud != 0 && !SpeedOf(baud, speed)) {
    errno = EINVAL;
    return -1;
  }
  if (parity > kSpaceParity) {
    errno = EINVAL;
    return -1;
  }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  bool exclusive = false;
  // The error is passed in as a value because ioctl and close may overwrite errno. exclusive is
  // captured by reference, so the mode is undone just when this call has set it.
  auto fail = [fd, &exclusive](int err) {
    if (exclusive) ioctl(fd, TIOCNXCL);
    close(fd);
    errno = err;
    return -1;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return fail(ENOTTY);
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return fail(ENOTTY);
  // Nothing of the device is touched before it is ours: a second host (root
  // included, whom TIOCEXCL does not stop) must leave a running transfer alone.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  int heldExclusive = 0;
  // Catches a holder that uses the exclusive mode without an flock, when privilege let our open
  // through.
  if (ioctl(fd, TIOCGEXCL, &heldExclusive) == 0 && heldExclusive) return fail(EBUSY);
  exclusive = ioctl(fd, TIOCEXCL) == 0;
  cfmakeraw(&tio);
  // cfmakeraw does not touch IXOFF, IXANY, INPCK or IGNPAR, so what an earlier user set would
  // remain.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
  // Old size, stop and parity bits go first, since the new ones are merely added with OR.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  switch (parity) {
    case kOddParity:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case kEvenParity:
      tio.c_cflag |= PARENB;
      break;
    case kMarkParity:
      // CMSPAR fixes the parity bit: at 1 with PARODD, at 0 without it.
      tio.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case kSpaceParity:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // With IGNPAR and PARMRK cleared, a byte that fails the check is read as a zero byte.
  if (parity != kNoParity) tio.c_iflag |= INPCK;
  // One byte is enough for a read to return; as the descriptor is non-blocking, an empty queue
  // gives EAGAIN instead of a wait.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (baud != 0) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail(errno);
  // The result is ignored because a pseudo-terminal has no modem lines and must still open.
  SetModemLines(fd, true, true);
  // Comes after the new settings, to drop bytes that were received under the old ones.
  tcflush(fd, TCIOFLUSH);
  return fd;
}

void CloseSerialDevice(int fd) {
  if (fd < 0) return;
  // The exclusive mode outlives this descriptor while another one stays open
  // (the far end of a pseudo-terminal), which would keep everyone else out.
  ioctl(fd, TIOCNXCL);
  close(fd);
}

}  // namespace platform
