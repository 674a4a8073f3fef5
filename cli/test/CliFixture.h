// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli run as a process against the simulated phone: the fixture of the
// command-line tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/test/CliProcess.h"
#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace fs = std::filesystem;

namespace clitest {

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

inline size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// The error lines of a run's stderr, without its progress lines.
inline std::string ErrorsOf(const std::string& err) {
  std::string errors;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("zorvik-cli: ", 0) == 0) errors += line + "\n";
  return errors;
}

class CliTest : public ::testing::Test {
 protected:
  static constexpr const char* kFolders[] = {"java", "Sounds", "Pictures", "Other", "System"};

  void SetUp() override {
    fs::create_directories(work_ / "pc");
    StartPhone(work_ / "phone");
  }
  void TearDown() override { sim_.reset(); }

  // A phone whose file system is root (its folders created), in place of the last one.
  void StartPhone(const fs::path& root, phonesim::Options o = {}) {
    sim_.reset();
    root_ = root;
    for (const char* d : kFolders) fs::create_directories(root_ / "a" / d);
    o.root = root_;
    // A run started with StopAtFirstLine is stopped when its first line
    // reaches the phone, with its port open.
    o.onLine = [this, given = std::move(o.onLine)](std::string_view line) {
      if (stopArmed_.exchange(false)) {
        pid_t target;
        while ((target = stopPid_.load()) == 0) std::this_thread::yield();
        kill(target, SIGSTOP);
      }
      if (given) given(line);
    };
    sim_ = std::make_unique<phonesim::PhoneSim>(o);
  }

  // Starts zorvik-cli and returns it stopped in the middle of its session.
  std::unique_ptr<CliProcess> StopAtFirstLine(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", sim_->slavePath()});
    stopPid_ = 0;
    stopArmed_ = true;
    auto cli = std::make_unique<CliProcess>(work_, args);
    stopPid_ = cli->pid();
    if (!cli->WaitStopped()) ADD_FAILURE() << "ended before its first line: " << cli->Wait().err;
    return cli;
  }

  // Runs zorvik-cli in work_/pc with the phone's device path as its port.
  RunResult Run(const std::vector<std::string>& args, bool withPort = true) {
    std::string cmd = std::string(ZORVIK_CLI);
    if (withPort) cmd += " --port " + sim_->slavePath();
    for (const auto& a : args) cmd += " '" + a + "'";
    fs::path out = work_ / "stdout", err = work_ / "stderr";
    cmd = "cd '" + (work_ / "pc").string() + "' && " + cmd + " >'" + out.string() + "' 2>'" + err.string() +
          "' </dev/null";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }

  // The command lines the phone received that begin with prefix.
  std::vector<std::string> Sent(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : sim_->commandLog())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }

  testfiles::TempDir made_;
  fs::path work_ = made_.path(), root_;
  std::unique_ptr<phonesim::PhoneSim> sim_;
  std::atomic<bool> stopArmed_{false};
  std::atomic<pid_t> stopPid_{0};
};

}  // namespace clitest
