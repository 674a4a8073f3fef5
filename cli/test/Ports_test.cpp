// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli ports: the COM numbers with their devices, and what answers on
// each without touching a port another program holds.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/test/CliProcess.h"
#include "platform/SerialPort.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

namespace fs = std::filesystem;

// The output line that begins with prefix; empty when there is none.
std::string LineOf(const std::string& out, const std::string& prefix) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line;
  return {};
}

// A work folder with the user's ports folder in it, and the phone's folders.
class CliPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(ports);
    fs::create_directories(work / "phone/a/java");
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  const testfiles::TempDir made;
  const fs::path& work = made.path();
  const fs::path ports = work / "config/zorvik/ports";
};

TEST_F(CliPorts, ListsDevicesAndProbesOnlyFreeOnes) {
  {
    phonesim::Options o;
    o.root = work / "phone";
    phonesim::PhoneSim free(o), held(o);
    free.linkAs(ports / "com4");
    held.linkAs(ports / "com5");
    fs::create_symlink(work / "gone", ports / "com9");
    const int holder = platform::OpenSerialDevice(held.slavePath(), 115200, platform::kNoParity);
    ASSERT_GE(holder, 0);
    std::string self;
    std::getline(std::ifstream("/proc/self/comm"), self);

    clitest::Finished list = clitest::RunCli(work, {"ports"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(LineOf(list.out, "COM4 "), "COM4  " + free.slavePath());
    const std::string dangling = "COM9  " + (ports / "com9").string() + "  (leads to " +
                                 (work / "gone").string() + ": no such device)";
    EXPECT_EQ(LineOf(list.out, "COM9 "), dangling);
    EXPECT_TRUE(free.commandLog().empty());  // a listing opens nothing

    clitest::Finished probe = clitest::RunCli(work, {"ports", "--probe"});
    EXPECT_EQ(probe.code, 0) << probe.err;
    EXPECT_EQ(LineOf(probe.out, "COM4 "), "COM4  " + free.slavePath() + "  SAMSUNG SGH-X100");
    EXPECT_EQ(LineOf(probe.out, "COM5 "), "COM5  " + held.slavePath() + "  busy: held by " + self + " (pid " +
                                              std::to_string(getpid()) + ")");
    EXPECT_EQ(LineOf(probe.out, "COM9 "), dangling);
    EXPECT_EQ(free.commandLog(), (std::vector<std::string>{"AT+CGMI", "AT+CGMM"}));
    // A pseudo-terminal has no USB ids: no udev line to offer.
    EXPECT_EQ(probe.out.find("udev line"), std::string::npos) << probe.out;
    EXPECT_TRUE(held.commandLog().empty());
    platform::CloseSerialDevice(holder);

    EXPECT_EQ(clitest::RunCli(work, {"ports", "--all"}).code, 2);
  }
}

// A phone that sends codes of its own accord between the lines, no echo and
// prefixed identity replies is still named by what it is.
TEST_F(CliPorts, ProbeNamesAChattyPhoneByItsIdentity) {
  {
    phonesim::Options o;
    o.root = work / "phone";
    o.unsolicitedAt = phonesim::kCodeEverywhere;
    o.echo = false;
    o.prefixedReplies = true;
    o.noiseAfterOpen = true;
    phonesim::PhoneSim chatty(o);
    chatty.linkAs(ports / "com4");
    clitest::Finished probe = clitest::RunCli(work, {"ports", "--probe"});
    EXPECT_EQ(probe.code, 0) << probe.err;
    EXPECT_EQ(LineOf(probe.out, "COM4 "), "COM4  " + chatty.slavePath() + "  SAMSUNG SGH-X100");
  }
}

}  // namespace
