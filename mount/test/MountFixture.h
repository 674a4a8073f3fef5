// SPDX-License-Identifier: GPL-2.0-or-later
// A real FUSE mount of zorvik-mount on the simulated phone, for one test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/test/TestFiles.h"
#include "tools/phone-sim/Layout.h"
#include "tools/phone-sim/PhoneSim.h"

extern char** environ;

namespace zmount::test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Bytes that differ from file to file and hold line ends, "OK" and "ERROR".
inline std::string Data(size_t size, unsigned seed) {
  std::string out;
  unsigned x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += (x >> 16) % 7 == 0 ? std::string("\r\nOK\r\nERROR") : std::string(1, static_cast<char>(x >> 8));
  }
  out.resize(size);
  return out;
}

// Exit code of a shell command line (-1 when it did not exit).
inline int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A program started in the background with the test's environment plus extra.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
        const fs::path& output) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t pid() const { return pid_; }
  // Exit code, or -1 when it did not exit normally.
  int Wait() {
    if (pid_ <= 0) return code_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int code_ = -1;
};

// Waits for a condition that an event of another process makes true; gives
// up only after a minute, far beyond any run under load.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether a zorvik-mount is mounted at point (mountinfo writes a blank in
// a path as \040).
inline bool IsMounted(const fs::path& point) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  std::string wanted = " ";
  for (char c : point.string()) wanted += c == ' ' ? std::string("\\040") : std::string(1, c);
  wanted += " ";
  while (std::getline(in, line))
    if (line.find(wanted) != std::string::npos && line.find("fuse.zorvik-mount") != std::string::npos)
      return true;
  return false;
}

class MountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/dev/fuse")) {
      if (std::getenv("CI")) FAIL() << "CI needs /dev/fuse for the mount tests";
      GTEST_SKIP() << "no /dev/fuse on this machine: the mount tests need FUSE";
    }
    phone_ = work_ / "phone";
    mnt_ = work_ / "mnt";
    pc_ = work_ / "pc";
    cache_ = work_ / "cache";
    for (const auto& d : {phone_, mnt_, pc_, cache_}) fs::create_directories(d);
    phonesim::createLayout(phone_, fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml", "SGH-X100");
  }

  void TearDown() override {
    Unmount();
    sim_.reset();
  }

  void StartPhone(long lineBaud = 0) {
    phonesim::Options o;
    o.root = phone_;
    o.lineBaud = lineBaud;
    sim_.emplace(o);
    sim_->linkAs(work_ / "cable");
  }

  // Mounts and waits until the kernel shows the mount.
  void Mount(const std::vector<std::string>& extra = {}) {
    if (!sim_) StartPhone();
    std::vector<std::string> argv{ZORVIK_MOUNT, "--port", (work_ / "cable").string(), "-f"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(mnt_.string());
    mount_.emplace(argv, std::vector<std::string>{"XDG_CACHE_HOME=" + cache_.string()}, work_ / "mount.log");
    ASSERT_TRUE(Eventually([&] { return IsMounted(mnt_) || !mount_->Running(); })) << Log();
    ASSERT_TRUE(IsMounted(mnt_)) << Log();
  }

  // fusermount3 -u and the mount's exit code (-1 when nothing was mounted).
  int Unmount() {
    if (!mount_) return -1;
    if (IsMounted(mnt_)) Shell("fusermount3 -u " + Quote(mnt_) + " 2>/dev/null");
    const int code = mount_->Wait();
    mount_.reset();
    return code;
  }

  std::string Log() const { return ReadAll(work_ / "mount.log"); }

  // Lines of the phone's command log that begin with prefix.
  int Commands(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : sim_->commandLog())
      if (line.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  // Files the phone holds in a folder (its own partial uploads included).
  std::vector<std::string> PhoneFiles(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(phone_ / "a" / folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testfiles::TempDir made_;
  fs::path work_ = made_.path(), phone_, mnt_, pc_, cache_;
  std::optional<phonesim::PhoneSim> sim_;
  std::optional<Child> mount_;
};

}  // namespace zmount::test
