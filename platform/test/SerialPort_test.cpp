// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/test/TestFiles.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// PluginDir, the user's config folder and the device folder all in a
// temporary folder, restored afterwards.
class SerialNames : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. The flag tells a
    // variable that was unset from one that was set but empty, so TearDown can restore either
    // state.
    if (xdg) savedXdg_ = xdg, hadXdg_ = true;
    fs::create_directories(tmp_ / "plugin/ports");
    fs::create_directories(tmp_ / "config/zorvik/ports");
    fs::create_directories(tmp_ / "dev");
    SetPluginDir((tmp_ / "plugin").string());
    setenv("XDG_CONFIG_HOME", (tmp_ / "config").c_str(), 1);
    SetSerialDeviceDir((tmp_ / "dev").string());
  }
  void TearDown() override {
    SetPluginDir("");
    SetSerialDeviceDir("");
    if (hadXdg_)
      setenv("XDG_CONFIG_HOME", savedXdg_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  // Members outlive TearDown, so the folder is deleted only after the overrides no longer point
  // into it.
  testfiles::TempDir tmp_;
  std::string savedXdg_;
  bool hadXdg_ = false;
};

}  // namespace

TEST_F(SerialNames, ResolutionOrder) {
  testfiles::Pty a, b;
  fs::create_symlink(a.slavePath(), tmp_ / "plugin/ports/com3");
  fs::create_symlink(b.slavePath(), tmp_ / "config/zorvik/ports/com3");  // hidden by the plug-in's own
  fs::create_symlink(b.slavePath(), tmp_ / "config/zorvik/ports/com4");
  // The files are made out of order on purpose. ttyACMx has no number and ttyS0 is no USB device,
  // so neither may take a COM number.
  for (const char* dev : {"ttyUSB1", "ttyACM10", "ttyUSB0", "ttyACM2", "ttyACMx", "ttyS0"})
    std::ofstream(tmp_ / "dev" / dev) << "";
  std::string plugin = (tmp_ / "plugin/ports/com3").string();
  std::string config = (tmp_ / "config/zorvik/ports/com4").string();
  std::string dev = (tmp_ / "dev").string() + "/";
  struct Case {
    std::string name;
    std::string device;
  } cases[] = {
      {"COM3:", plugin},
      {"COM3", plugin},
      {"com3", plugin},
      {"cOm3:", plugin},
      {"COM4", config},
      {"COM1", dev + "ttyACM2"},
      {"COM2:", dev + "ttyACM10"},
      {"COM5", ""},
      {"COM0", ""},
      {"COMX", ""},
      {"COM", ""},
      {"LPT1", ""},
      {"/dev/ttyS7", "/dev/ttyS7"},
  };
  // Numbers are compared as numbers: COM1 is ttyACM2 and COM2 is ttyACM10, where a plain text sort
  // would swap them. COM5 is empty because there is no link for it and only four devices count. A
  // full path passes through unchanged, whether or not it exists.
  for (const Case& c : cases) EXPECT_EQ(ResolvePortName(c.name), c.device) << c.name;
  // COM n counts all USB devices: ttyACM2, ttyACM10, ttyUSB0, ttyUSB1.
  EXPECT_EQ(ResolveComDevice(3), plugin);  // a link wins over the device list
  EXPECT_EQ(ResolveComDevice(5), "");
  // Removing the links one by one uncovers the next source: the plug-in's link, then the user's,
  // then the third listed device. The result is the path of the link, not its target.
  fs::remove(tmp_ / "plugin/ports/com3");
  EXPECT_EQ(ResolveComDevice(3), (tmp_ / "config/zorvik/ports/com3").string());
  fs::remove(tmp_ / "config/zorvik/ports/com3");
  EXPECT_EQ(ResolveComDevice(3), dev + "ttyUSB0");
  EXPECT_EQ(ResolveComDevice(4), config);
}

TEST_F(SerialNames, ProbeListsOnlyDevicesThatExist) {
  testfiles::Pty pty;
  fs::create_symlink(pty.slavePath(), tmp_ / "plugin/ports/com2");
  std::ofstream(tmp_ / "plain") << "x";
  fs::create_symlink(tmp_ / "plain", tmp_ / "plugin/ports/com5");
  fs::create_symlink(tmp_ / "nothing", tmp_ / "plugin/ports/com6");
  // The probe asks only for a character device that opens, so /dev/null passes here although
  // OpenSerialDevice refuses it as no terminal.
  fs::create_symlink("/dev/null", tmp_ / "plugin/ports/com8");
  EXPECT_TRUE(ComPortExists(2));
  EXPECT_FALSE(ComPortExists(1));
  EXPECT_FALSE(ComPortExists(5));  // a plain file
  EXPECT_FALSE(ComPortExists(6));  // a dangling link
  EXPECT_TRUE(ComPortExists(8));   // a character device that opens
  // The port is held open here to show that a port in use does not drop out of the list.
  int fd = OpenSerialDevice(ResolveComDevice(2), 115200, kNoParity);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ComPortExists(2));  // open (and exclusive) elsewhere: still listed
  CloseSerialDevice(fd);
}

// Mark and space parity are built from the CMSPAR flag, with PARODD telling them apart: mark has
// it set, space has it clear. The speeds run from 9600 to 921600, and each case reopens the same
// slave, so settings left by the previous case must be overwritten.
TEST(SerialDevice, OpensRawWithTheGivenSpeedAndParity) {
  testfiles::Pty pty;
  struct Case {
    int baud;
    uint8_t parity;
    speed_t speed;
    tcflag_t parityBits;
  } cases[] = {
      {115200, kNoParity, B115200, 0},
      {921600, kEvenParity, B921600, PARENB},
      {9600, kOddParity, B9600, PARENB | PARODD},
      {57600, kMarkParity, B57600, PARENB | PARODD | CMSPAR},
      {57600, kSpaceParity, B57600, PARENB | CMSPAR},
  };
  for (const Case& c : cases) {
    int fd = OpenSerialDevice(pty.slavePath(), c.baud, c.parity);
    ASSERT_GE(fd, 0) << c.baud;
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // A pseudo-terminal drops PARENB (it has no parity to make); the rest stays.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits & ~static_cast<tcflag_t>(PARENB));
    // Two stop bits, hardware flow control and hang-up on close must all be off.
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS | HUPCL), 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    // Any of these flags would swallow or translate bytes such as XON or CR, which would damage
    // binary data.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u);
    // Input parity checking goes with parity, so it must be off when there is none.
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != kNoParity);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    int flags = fcntl(fd, F_GETFD);
    // Without this flag a program started by the process would inherit the descriptor and keep the
    // port open.
    EXPECT_NE(flags & FD_CLOEXEC, 0);
    CloseSerialDevice(fd);
  }
}

TEST(SerialDevice, RefusesWhatIsNoSerialDevice) {
  testfiles::TempDir tmp;
  testfiles::Pty pty;
  std::ofstream(tmp / "file") << "x";
  EXPECT_EQ(OpenSerialDevice((tmp / "file").string(), 115200, 0), -1);
  EXPECT_EQ(OpenSerialDevice(tmp.str(), 115200, 0), -1);
  EXPECT_EQ(OpenSerialDevice("/dev/null", 115200, 0), -1);  // a character device, but no terminal
  EXPECT_EQ(OpenSerialDevice((tmp / "missing").string(), 115200, 0), -1);
  // The device is good here, so only the rate, and in the next check only the parity value, can
  // cause the refusal.
  EXPECT_EQ(OpenSerialDevice(pty.slavePath(), 12345, 0), -1);  // no such rate
  EXPECT_EQ(OpenSerialDevice(pty.slavePath(), 115200, 9), -1);
  // Linux defines B1000000, yet the rate is refused: the supported set is the platform layer's own
  // list.
  EXPECT_FALSE(IsSupportedBaud(1000000));
  EXPECT_TRUE(IsSupportedBaud(460800));
}

TEST(Paths, PluginDirIsTheFolderOfThisBinary) {
  SetPluginDir("");
  // The test program is linked with the platform code, so the folder of its binary is the expected
  // answer; canonical resolves links in the path.
  fs::path exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(PluginDir(), exe.parent_path().string() + "/");
  SetPluginDir("/some/where");
  // The folder comes back with a trailing "/", so callers can append a file name directly.
  EXPECT_EQ(PluginDir(), "/some/where/");
  SetPluginDir("");
}

TEST(Paths, ConfigAndCacheFallBackToTheUserFolders) {
  testfiles::TempDir tmp;
  SetPluginDir(tmp.str());
  EXPECT_EQ(ConfigDir(), tmp.str());
  EXPECT_EQ(CacheDir(), tmp.str());
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  std::string savedConfig = oldConfig ? oldConfig : "", savedCache = oldCache ? oldCache : "";
  setenv("XDG_CONFIG_HOME", (tmp / "cfg").c_str(), 1);
  setenv("XDG_CACHE_HOME", (tmp / "cache").c_str(), 1);
  SetPluginDir((tmp / "not-there").string());  // a folder that cannot be written
  EXPECT_EQ(ConfigDir(), (tmp / "cfg/zorvik/").string());
  EXPECT_EQ(CacheDir(), (tmp / "cache/zorvik/").string());
  EXPECT_TRUE(fs::is_directory(tmp / "cfg/zorvik"));
  EXPECT_TRUE(fs::is_directory(tmp / "cache/zorvik"));
  // The user's only, also when another tool made it open to all.
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(tmp / "cfg/zorvik"), fs::perms::owner_all);
  fs::permissions(tmp / "cache/zorvik", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(CacheDir(), (tmp / "cache/zorvik/").string());
  EXPECT_EQ(mode(tmp / "cache/zorvik"), fs::perms::owner_all);
  oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  oldCache ? setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  SetPluginDir("");
}
