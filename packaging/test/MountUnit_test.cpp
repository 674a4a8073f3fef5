// SPDX-License-Identifier: GPL-2.0-or-later
// The user unit that mounts a plugged-in phone, as an install lays it out:
// systemd-analyze verifies it, the udev rule wants it under the name systemd
// gives the port's device, and its own command line mounts the simulated
// phone at ~/"MODEL SERIAL" and unmounts it cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mount/test/MountFixture.h"

namespace {

namespace fs = std::filesystem;
using zmount::test::Child;
using zmount::test::Eventually;
using zmount::test::IsMounted;
using zmount::test::ReadAll;
using zmount::test::WriteAll;

// Standard output of a shell command line and its exit code.
struct Output {
  int code = -1;
  std::string text;
};

Output Capture(const std::string& command) {
  Output out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  const int status = ::pclose(pipe);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The value of Key= in [Section] of a unit file; empty when it has none.
std::string UnitValue(const std::string& unit, const std::string& section, const std::string& key) {
  std::istringstream in(unit);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') current = line.substr(1, line.find(']') - 1);
    if (current == section && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// ExecStart's words with the specifiers systemd puts in for an instance of
// the unit in home: %i the instance, %I and %f its unescaped forms, %h the
// home folder. A specifier the test does not know fails it.
std::vector<std::string> CommandLine(const std::string& execStart, const std::string& instance,
                                     const fs::path& home) {
  const std::string unescaped = Trimmed(Capture("systemd-escape -u -p " + Quote(instance)).text);
  const std::map<char, std::string> specifiers = {
      {'i', instance}, {'I', unescaped.substr(1)}, {'f', unescaped}, {'h', home.string()}, {'%', "%"}};
  std::vector<std::string> words;
  std::istringstream in(execStart);
  for (std::string word; in >> word;) {
    std::string expanded;
    for (size_t at = 0; at < word.size(); ++at) {
      if (word[at] != '%') {
        expanded += word[at];
        continue;
      }
      const auto found = at + 1 < word.size() ? specifiers.find(word[at + 1]) : specifiers.end();
      if (found == specifiers.end()) {
        ADD_FAILURE() << "a specifier this test does not know in: " << execStart;
        return {};
      }
      expanded += found->second;
      ++at;
    }
    words.push_back(expanded);
  }
  return words;
}

class MountUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string log = (work_ / "install.log").string();
    ASSERT_EQ(std::system(("cmake --install " + Quote(TEST_BINARY_DIR) + " --prefix " +
                           Quote(prefix_.string()) + " >" + Quote(log) + " 2>&1")
                              .c_str()),
              0)
        << ReadAll(log);
    ASSERT_TRUE(fs::is_regular_file(unitFile_)) << "the install has no " << unitFile_;
    unit_ = ReadAll(unitFile_);
  }

  // systemd-analyze verify of an instance of the unit file in folder, with
  // the install's manual pages (it looks up the unit's Documentation).
  Output Verify(const fs::path& folder) const {
    const fs::path runtime = work_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    return Capture("cd " + Quote(folder.string()) + " && XDG_RUNTIME_DIR=" + Quote(runtime.string()) +
                   " MANPATH=" + Quote((prefix_ / "share/man").string()) +
                   " systemd-analyze --user verify ./zorvik-mount@dev-ttyUSB0.service");
  }

  testfiles::TempDir made_;
  fs::path work_ = made_.path();
  fs::path prefix_ = work_ / "prefix";
  fs::path unitFile_ = prefix_ / "lib/systemd/user/zorvik-mount@.service";
  std::string unit_;
};

// A unit that verifies with an error is caught: the copies with a program or
// a manual page that is not there fail where the installed unit passes.
TEST_F(MountUnit, VerifiesAsInstalledAndOnlyAsInstalled) {
  struct Case {
    const char* what;
    std::string from, to;
    const char* complaint;  // empty: passes
  } cases[] = {
      {"as installed", "", "", ""},
      {"a program that is not there", "/bin/zorvik-mount ", "/bin/zorvik-mount-gone ", "is not executable"},
      {"a manual page that is not there", "man:zorvik-mount(1)", "man:zorvik-mount-gone(1)", "failed"},
  };
  for (const Case& c : cases) {
    const fs::path folder = work_ / "units" / c.what;
    std::string text = unit_;
    if (!c.from.empty()) {
      const size_t at = text.find(c.from);
      ASSERT_NE(at, std::string::npos) << c.from << " not in the unit";
      text.replace(at, c.from.size(), c.to);
    }
    WriteAll(folder / "zorvik-mount@.service", text);
    const Output verified = Verify(folder);
    if (*c.complaint == '\0') {
      EXPECT_EQ(verified.code, 0) << c.what << ": " << verified.text;
      EXPECT_EQ(verified.text, "") << c.what;
    } else {
      EXPECT_NE(verified.code, 0) << c.what;
      EXPECT_NE(verified.text.find(c.complaint), std::string::npos) << c.what << ": " << verified.text;
    }
  }
}

// The rule wants the unit by the port's kernel name; systemd names the
// port's device unit by its escaped path, and the unit binds to that one, so
// it stops when the cable is pulled.
TEST_F(MountUnit, TheRuleWantsItUnderTheNameOfThePortsDevice) {
  const std::string rule = ReadAll(prefix_ / "lib/udev/rules.d/60-zorvik.rules");
  const std::string wants = "ENV{SYSTEMD_USER_WANTS}+=\"";
  const size_t at = rule.find(wants);
  ASSERT_NE(at, std::string::npos) << "the rule wants no user unit";
  std::string wanted = rule.substr(at + wants.size(), rule.find('"', at + wants.size()) - at - wants.size());
  const size_t kernelName = wanted.find("%k");
  ASSERT_NE(kernelName, std::string::npos) << wanted;
  wanted.replace(kernelName, 2, "ttyUSB0");
  EXPECT_EQ(wanted, Trimmed(Capture("systemd-escape --template=zorvik-mount@.service -p /dev/ttyUSB0").text));
  // Only for a cable that a local line marks for it.
  const size_t line = rule.rfind('\n', at);
  EXPECT_EQ(rule.compare(line + 1, 23, "ENV{ZORVIK_MOUNT}==\"1\","), 0) << rule.substr(line + 1, 80);
  EXPECT_EQ(UnitValue(unit_, "Unit", "BindsTo"), "%i.device");
  EXPECT_EQ(UnitValue(unit_, "Unit", "After"), "%i.device");
}

// The unit's own command line, as systemd runs it for the phone's port, in
// each state a home folder may be in: a name left empty by a killed mount
// is taken again, one holding files is refused and left as it was.
TEST_F(MountUnit, ItsCommandLineMountsThePhoneUnderItsNameUntilSigterm) {
  if (!fs::exists("/dev/fuse")) {
    if (std::getenv("CI")) FAIL() << "CI needs /dev/fuse for the mount tests";
    GTEST_SKIP() << "no /dev/fuse on this machine: the mount tests need FUSE";
  }
  const std::string execStart = UnitValue(unit_, "Service", "ExecStart");
  ASSERT_EQ(execStart.rfind((prefix_ / "bin/zorvik-mount").string() + " ", 0), 0u) << execStart;
  const fs::path phone = work_ / "phone";
  phonesim::createLayout(phone, fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml", "SGH-X100");
  WriteAll(phone / "a/Other/notes.txt", "on the phone");
  phonesim::Options o;
  o.root = phone;
  phonesim::PhoneSim sim(o);
  const std::string instance = Trimmed(Capture("systemd-escape -p " + Quote(sim.slavePath())).text);

  enum class Before { Nothing, EmptyFolder, FolderWithFile };
  for (const Before before : {Before::Nothing, Before::EmptyFolder, Before::FolderWithFile}) {
    const int round = static_cast<int>(before);
    SCOPED_TRACE(round);
    const fs::path home = work_ / ("home" + std::to_string(round));
    const fs::path point = home / (o.model + " " + o.serial);
    fs::create_directories(home);
    if (before != Before::Nothing) fs::create_directories(point);
    if (before == Before::FolderWithFile) WriteAll(point / "mine.txt", "the user's");

    const fs::path log = work_ / ("mount" + std::to_string(round) + ".log");
    Child mount(CommandLine(execStart, instance, home), {"XDG_CACHE_HOME=" + (work_ / "cache").string()},
                log);
    if (before == Before::FolderWithFile) {
      EXPECT_EQ(mount.Wait(), 5) << ReadAll(log);
      EXPECT_NE(ReadAll(log).find("exists and is not an empty folder"), std::string::npos) << ReadAll(log);
      EXPECT_EQ(ReadAll(point / "mine.txt"), "the user's");
      EXPECT_FALSE(IsMounted(point));
      continue;
    }
    ASSERT_TRUE(Eventually([&] { return IsMounted(point) || !mount.Running(); })) << ReadAll(log);
    ASSERT_TRUE(IsMounted(point)) << ReadAll(log);
    EXPECT_EQ(ReadAll(point / "Other/notes.txt"), "on the phone");
    ASSERT_EQ(::kill(mount.pid(), SIGTERM), 0);
    EXPECT_EQ(mount.Wait(), 0) << ReadAll(log);
    EXPECT_FALSE(IsMounted(point));
    EXPECT_FALSE(fs::exists(point)) << "the mount's folder stays after it";
    EXPECT_TRUE(fs::is_empty(home));
  }
}

}  // namespace
