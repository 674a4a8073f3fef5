// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli started as a child process of the test, as root or as an
// unprivileged test account, with its output in files.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

namespace fs = std::filesystem;

struct Account {
  uid_t uid;
  gid_t gid;
};

// An unprivileged account for the tests (made when missing); none unless this
// process runs as root.
inline std::optional<Account> TestAccount() {
  if (getuid() != 0) return std::nullopt;
  constexpr const char* kName = "zorvik-test";
  if (!getpwnam(kName))
      // Several tests may race to create it; whichever wins, the account is there.
      [[maybe_unused]]
    int r = std::system(
        "useradd --system --no-create-home --shell /usr/sbin/nologin "
        "zorvik-test >/dev/null 2>&1");
  const passwd* p = getpwnam(kName);
  if (!p) return std::nullopt;
  return Account{p->pw_uid, p->pw_gid};
}

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Finished {
  int code = -1;
  std::string out;
  std::string err;
};

// One zorvik-cli run in folder, as account when given (HOME is then a folder
// of its own under folder).
class CliProcess {
 public:
  CliProcess(const fs::path& folder, const std::vector<std::string>& args,
             std::optional<Account> as = std::nullopt)
      : out_(folder / ("out-" + std::to_string(++serial_))),
        err_(folder / ("err-" + std::to_string(serial_))) {
    const fs::path home = folder / "home";
    fs::create_directories(home);
    if (as && chown(home.c_str(), as->uid, as->gid) != 0) std::abort();
    std::vector<std::string> argv{ZORVIK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    // Everything the child needs is made before fork: the test runs threads.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      if (as && (item.rfind("HOME=", 0) == 0 || item.rfind("XDG_", 0) == 0)) continue;
      env.push_back(item);
    }
    if (as) env.push_back("HOME=" + home.string());
    std::vector<char*> rawArgs, rawEnv;
    for (std::string& a : argv) rawArgs.push_back(a.data());
    for (std::string& e : env) rawEnv.push_back(e.data());
    rawArgs.push_back(nullptr);
    rawEnv.push_back(nullptr);
    const std::string where = folder.string(), outName = out_.string(), errName = err_.string();
    pid_ = fork();
    if (pid_ != 0) return;
    int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (chdir(where.c_str()) != 0) _exit(127);
    if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(127);
    execve(rawArgs[0], rawArgs.data(), rawEnv.data());
    _exit(127);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  ~CliProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // Waits until the process has stopped (SIGSTOP); false when it ended instead.
  bool WaitStopped() {
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

  Finished Wait() {
    if (!done_) {
      int status = 0;
      while (waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status)) {
      }
      done_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return Finished{code_, ReadText(out_), ReadText(err_)};
  }

 private:
  static inline int serial_ = 0;
  fs::path out_, err_;
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

inline Finished RunCli(const fs::path& folder, const std::vector<std::string>& args,
                       std::optional<Account> as = std::nullopt) {
  CliProcess p(folder, args, as);
  return p.Wait();
}

}  // namespace clitest
