// zorvik-cli run as a process against the simulated phone: the fixture of the
// command-line tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

class CliTest : public ::testing::Test {
 protected:
  static constexpr const char* kFolders[] = {"java", "Sounds", "Pictures", "Other", "System"};

  void SetUp() override {
    work_ = fs::temp_directory_path() / ("cli-test-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work_);
    fs::create_directories(work_ / "pc");
    StartPhone(work_ / "phone");
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(work_);
  }

  // A phone whose file system is root (its folders created), in place of the last one.
  void StartPhone(const fs::path& root, phonesim::Options o = {}) {
    sim_.reset();
    root_ = root;
    for (const char* d : kFolders) fs::create_directories(root_ / "a" / d);
    o.root = root_;
    sim_ = std::make_unique<phonesim::PhoneSim>(o);
  }

  // Runs zorvik-cli in work_/pc with the phone's device path as its port.
  RunResult Run(const std::vector<std::string>& args, bool withPort = true) {
    std::string cmd = std::string(ZORVIK_CLI);
    if (withPort) cmd += " --port " + sim_->slavePath();
    for (const auto& a : args) cmd += " '" + a + "'";
    fs::path out = work_ / "stdout", err = work_ / "stderr";
    cmd = "cd '" + (work_ / "pc").string() + "' && " + cmd + " >'" + out.string() + "' 2>'" +
          err.string() + "' </dev/null";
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

  fs::path work_, root_;
  std::unique_ptr<phonesim::PhoneSim> sim_;
};

}  // namespace clitest
