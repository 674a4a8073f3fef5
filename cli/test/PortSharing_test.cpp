// SPDX-License-Identifier: GPL-2.0-or-later
// Several zorvik-cli processes on one simulated phone: the first keeps the
// line, the others are told who holds it, and the line is given back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "cli/test/CliProcess.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

using clitest::Account;
using clitest::CliProcess;
using clitest::RunCli;
namespace fs = std::filesystem;

std::string PatternData(size_t n) {
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 31 + i / 251) % 256);
  return data;
}

class PortSharing : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    for (const char* d : {"a/java", "a/Sounds", "a/Pictures", "a/Other", "a/System"})
      fs::create_directories(work_ / "phone" / d);
    fs::permissions(work_, fs::perms::all);
    phonesim::Options o;
    o.root = work_ / "phone";
    o.dataTimeoutMs = 600000;  // the first client is stopped in the middle of its upload
    o.onLine = [this](std::string_view line) {
      if (line.rfind("AT+FSFW", 0) != 0 || stopped_) return;
      pid_t target;
      while ((target = uploader_.load()) == 0) std::this_thread::yield();
      stopped_ = true;
      kill(target, SIGSTOP);
    };
    sim_ = std::make_unique<phonesim::PhoneSim>(o);
  }
  void TearDown() override { sim_.reset(); }

  // Root runs as itself for the first half; the second half needs an
  // unprivileged account, which only root can make, or runs as this user.
  // False: the half cannot run here (why says so).
  bool Choose(std::optional<Account>& as, std::string& why) {
    const bool root = getuid() == 0;
    if (!GetParam()) {
      why = "needs root (the normal-user half runs as this user)";
      return root;
    }
    if (!root) return true;
    as = clitest::TestAccount();
    why = "useradd could not make the unprivileged test account";
    return as.has_value();
  }

  testfiles::TempDir made_;
  const fs::path work_ = made_.path();
  std::unique_ptr<phonesim::PhoneSim> sim_;
  std::atomic<pid_t> uploader_{0};
  bool stopped_ = false;  // touched on the simulator's thread only
};

std::string ParamName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "NormalUser" : "Root";
}

TEST_P(PortSharing, SecondHostIsToldWhoHoldsThePhoneAndThirdGetsItBack) {
  std::optional<Account> as;
  std::string why;
  if (!Choose(as, why)) GTEST_SKIP() << why;
  const std::string port = sim_->slavePath();
  if (as) {
    ASSERT_EQ(chmod(port.c_str(), 0666), 0);
  }
  const std::string data = PatternData(150000);
  { std::ofstream(work_ / "big.jar", std::ios::binary) << data; }

  CliProcess first(work_, {"--port", port, "put", "big.jar", "/java"}, as);
  uploader_ = first.pid();
  ASSERT_TRUE(first.WaitStopped()) << first.Wait().err;  // held in the middle of its upload

  clitest::Finished second = RunCli(work_, {"--port", port, "info"}, as);
  EXPECT_EQ(second.code, 3);
  EXPECT_EQ(second.err, "zorvik-cli: the port " + port + " is in use by zorvik-cli (pid " +
                            std::to_string(first.pid()) + ")\n");
  EXPECT_EQ(second.out, "");

  kill(first.pid(), SIGCONT);
  clitest::Finished upload = first.Wait();
  EXPECT_EQ(upload.code, 0) << upload.err;
  EXPECT_EQ(clitest::ReadText(work_ / "phone/a/java/big_suite.jar"), data);

  clitest::Finished third = RunCli(work_, {"--port", port, "info"}, as);
  EXPECT_EQ(third.code, 0) << third.err;
  EXPECT_NE(third.out.find("Model: SGH-X100\n"), std::string::npos) << third.out;
  const auto log = sim_->commandLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ATZ"), 2);  // the second host never reached the phone
}

INSTANTIATE_TEST_SUITE_P(Accounts, PortSharing, ::testing::Bool(), ParamName);

TEST(PortPermission, DeniedDeviceNamesTheWaysOutThatLetTheAccountIn) {
  std::optional<Account> as = clitest::TestAccount();
  if (!as) GTEST_SKIP() << "needs root to run the client as an account without access to the device";
  const testfiles::TempDir made;
  const fs::path& work = made.path();
  fs::create_directories(work / "phone/a/java");
  fs::permissions(work, fs::perms::all);
  {
    phonesim::Options o;
    o.root = work / "phone";
    phonesim::PhoneSim sim(o);
    const std::string port = sim.slavePath();
    const std::string denied = "zorvik-cli: no permission to open the port " + port;
    const std::string udev =
        "Way out: the package's udev rule (60-zorvik.rules) lets the logged-in user in, reconnect the cable";
    // Joining the device's group is offered only where it lets the account
    // in, and never for the root group.
    struct stat st {};
    ASSERT_EQ(stat(port.c_str(), &st), 0);
    const group* g = getgrnam("dialout");
    ASSERT_NE(g, nullptr);
    const std::string name = g->gr_name;
    const gid_t dialout = g->gr_gid;
    const struct {
      mode_t mode;
      gid_t gid;
      std::string err;
    } cases[] = {
        {0660, dialout,
         denied + " (group " + name + "). " + udev + "; or join the device's group: sudo usermod -aG " +
             name + " $USER, then log in again.\n"},
        {0620, dialout, denied + ". " + udev + ".\n"},
        {0600, dialout, denied + ". " + udev + ".\n"},
        {0660, 0, denied + ". " + udev + ".\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.mode) + " gid " + std::to_string(c.gid));
      ASSERT_EQ(chown(port.c_str(), st.st_uid, c.gid), 0);
      ASSERT_EQ(chmod(port.c_str(), c.mode), 0);
      clitest::Finished r = RunCli(work, {"--port", port, "info"}, as);
      EXPECT_EQ(r.code, 3);
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(sim.commandLog().empty());

    // A device path in a folder the account may not look into is one line too.
    const fs::path closed = work / "closed";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::owner_all);
    clitest::Finished hidden = RunCli(work, {"--port", (closed / "tty").string(), "info"}, as);
    EXPECT_EQ(hidden.code, 3);
    EXPECT_EQ(hidden.err,
              "zorvik-cli: cannot open the port " + (closed / "tty").string() + ": Permission denied\n");
  }
}

}  // namespace
