// SPDX-License-Identifier: GPL-2.0-or-later
// Upload and download of a 300 KB .jar through the real zorvik.so, in both
// port modes, over the simulated phone (the phone-sim program) on a strict
// 115200 bit/s 8N1 line, once on the phone's own line and once unpaced behind
// a strict relay written apart from it, beside a ZMODEM transfer of the same
// file by lrzsz's sz and rz over the same kind of line (a paced relay with the
// simulator's own line code), in the same run. Prints each figure as a share of the line's
// capacity (downloads also against the bound the phone's record framing
// leaves), CPU seconds per MB of the host process and of sz/rz, and the ratio
// of ours to ZMODEM's.
// Run: build/bench/transfer_bench [--latency MS]   (one-way delay of the line)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/LineBound.h"
#include "bench/StrictRelay.h"
#include "plugin/test/exports/ZorvikHost.h"
#include "tools/phone-sim/PacedRelay.h"

namespace {

using namespace zorvik_test;

constexpr size_t kJarBytes = 300 * 1024;
constexpr int kRecord = 512;  // data bytes per download record and per upload block
constexpr long kLineBaud = 115200;
constexpr double kLineBytesPerSecond = kLineBaud / 10.0;  // 8N1: ten bits a byte
constexpr double kMB = double(kJarBytes) / 1e6;

const char kModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\">\r\n"
    "</filemanager>\r\n";

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double CpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

double DownloadLineBytes(size_t size, bool countGoOn) {
  return bench::DownloadLineBytes("Game_suite.jar", size, kRecord, countGoOn);
}

struct Measure {
  double wall = 0, cpu = 0;
  bool ok = false;
  double Share() const { return double(kJarBytes) / wall / kLineBytesPerSecond; }
};

template <class Call>
Measure Timed(Call call) {
  Measure m;
  const double wall = Now(), cpu = ProcessCpu();
  m.ok = call();
  m.wall = Now() - wall;
  m.cpu = ProcessCpu() - cpu;
  return m;
}

// A child process in folder; stdio is the terminal at tty when given.
pid_t Spawn(const fs::path& folder, std::vector<std::string> args, const std::string& tty, int outPipe = -1) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(127);
  const int null = open("/dev/null", O_RDWR);
  const int line = tty.empty() ? null : open(tty.c_str(), O_RDWR | O_NOCTTY);
  if (null < 0 || line < 0) _exit(127);
  dup2(line, 0);
  dup2(outPipe >= 0 ? outPipe : line, 1);
  dup2(null, 2);
  execvp(argv[0], argv.data());
  _exit(127);
}

std::string Jar() {
  std::string jar(kJarBytes, '\0');
  uint32_t x = 7;
  for (char& c : jar) c = char((x = x * 1103515245u + 12345u) >> 16);
  return jar;
}

struct OurRun {
  Measure up, down;
};

// The simulated phone as its own process, so that this process's CPU time is
// the host's and the plug-in's alone; on its own line, or unpaced behind the
// strict relay.
OurRun Ours(bool blocking, int latencyMs, bool strictRelay) {
  TempDir tmp;
  IsolateEnvironment(tmp.path());
  const fs::path phone = tmp / "phone", pluginDir = tmp / "plugin", pc = tmp / "pc";
  fs::create_directories(phone / "a/java");
  fs::create_directories(pc);
  fs::create_directories(pluginDir / "ports");
  WriteFile(pluginDir / "Zorvik.xml", kModel);
  const std::string jar = Jar();
  WriteFile(pc / "Game.jar", jar);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  const pid_t sim =
      Spawn(tmp.path(),
            {PHONE_SIM, "--root", phone.string(), "--baud", std::to_string(strictRelay ? 0 : kLineBaud),
             "--latency", std::to_string(latencyMs), "--record-size", std::to_string(kRecord), "--link",
             (strictRelay ? tmp / "phone.tty" : pluginDir / "ports/com3").string(), "--log",
             (tmp / "sim.log").string()},
            "", pipeFds[1]);
  close(pipeFds[1]);
  char ready[256];
  const bool up = read(pipeFds[0], ready, sizeof ready) > 0;  // the terminal's path: the phone is up
  close(pipeFds[0]);
  OurRun run;
  std::unique_ptr<bench::StrictRelay> relay;
  if (up && strictRelay) {
    relay = std::make_unique<bench::StrictRelay>((tmp / "phone.tty").string(), kLineBaud);
    fs::create_symlink(relay->nearEnd(), pluginDir / "ports/com3");
  }
  if (up) {
    ZorvikHost host(pluginDir);
    host.Init();
    host.FsSetup(0, 0, 3, 115200, blocking ? "NewFMMode=1" : "NewFMMode=0");
    if (host.FsConnect() == 1) {
      FsFindData fd;
      host.FsFindClose(host.FsFindFirst("/java", &fd));  // the folder listed, as a file manager has it
      char remote[FS_MAX_PATH] = "/java/Game_suite.jar";
      run.up = Timed([&] { return host.FsPutFile((pc / "Game.jar").c_str(), remote, 0) == 0; });
      run.up.ok &= ReadFile(phone / "a/java/Game_suite.jar") == jar;
      char local[FS_MAX_PATH] = {};
      std::snprintf(local, sizeof local, "%s", (pc / "back.jar").c_str());
      run.down = Timed([&] { return host.FsGetFile("/java/Game_suite.jar", local, 0, nullptr) == 0; });
      run.down.ok &= ReadFile(pc / "back.jar") == jar;
      host.FsDisconnect("/");
    }
  }
  relay.reset();
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  return run;
}

// Raw, at the line's speed: sz picks its block size from the terminal's.
void SetLine(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  close(fd);
}

struct ZmodemRun {
  Measure transfer;
  double szCpu = 0, rzCpu = 0;
};

ZmodemRun Zmodem(int latencyMs) {
  TempDir tmp;
  const fs::path from = tmp / "sender", to = tmp / "receiver";
  fs::create_directories(from);
  fs::create_directories(to);
  const std::string jar = Jar();
  WriteFile(from / "Game.jar", jar);
  phonesim::PacedRelay relay(kLineBaud, std::chrono::milliseconds(latencyMs));
  SetLine(relay.endA());
  SetLine(relay.endB());
  ZmodemRun run;
  // rz starts once sz has spoken: each flushes its terminal on start, and
  // an opening lost that way costs a ten-second retry.
  const pid_t sz = Spawn(from, {"sz", "-b", "-q", "Game.jar"}, relay.endA());
  while (relay.sentByA() == 0) usleep(1000);
  const double start = Now();
  const pid_t rz = Spawn(to, {"rz", "-b", "-q", "-y"}, relay.endB());
  // The transfer ends when sz has the receiver's closing header and exits.
  // rz then waits for sz's last two bytes ("OO"), which sz's flush of its
  // terminal can take back before they leave a pseudo-terminal (a real
  // line's drain would wait for them), and rz gives up on them after 30 s.
  bool ok = true;
  for (int left = 2; left > 0; --left) {
    int status = 0;
    rusage u{};
    const pid_t done = wait4(-1, &status, 0, &u);
    ok &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done == sz) {
      run.szCpu = CpuSeconds(u);
      run.transfer.wall = Now() - start;
    } else if (done == rz) {
      run.rzCpu = CpuSeconds(u);
    }
  }
  run.transfer.ok = ok && ReadFile(to / "Game.jar") == jar;
  return run;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a broken run may end on the exception's message
int main(int argc, char** argv) {
  const int latencyMs = argc > 2 && std::strcmp(argv[1], "--latency") == 0 ? std::atoi(argv[2]) : 0;
  // The shares of the line the records leave for data: their framing alone,
  // and with the stop for the go-on no receiver can avoid.
  const double framing = double(kJarBytes) / DownloadLineBytes(kJarBytes, false);
  const double stopAndWait = double(kJarBytes) / DownloadLineBytes(kJarBytes, true);
  std::printf(
      "zorvik transfer benchmark: %zu-byte .jar, strict %ld bit/s 8N1 line (%.0f bytes/s), one-way delay "
      "%d ms\ndownload framing bound %.1f%% of the line (%.0f bytes/s); with the go-on's line time after "
      "each record %.1f%%\n",
      kJarBytes, kLineBaud, kLineBytesPerSecond, latencyMs, 100 * framing, framing * kLineBytesPerSecond,
      100 * stopAndWait);

  const ZmodemRun z = Zmodem(latencyMs);
  std::printf(
      "ZMODEM (lrzsz sz -> rz, same line): %6.1f s  %5.1f%% of the line  sz %.3f CPU s/MB, rz %.3f CPU "
      "s/MB%s\n",
      z.transfer.wall, 100 * z.transfer.Share(), z.szCpu / kMB, z.rzCpu / kMB,
      z.transfer.ok ? "" : "  FAILED");
  const double zShare = z.transfer.Share();

  bool ok = z.transfer.ok;
  std::string missed;
  std::printf("%-13s %-11s %-9s %7s %8s %10s %10s %9s %12s %10s\n", "line", "port mode", "direction",
              "seconds", "of line", "of bound", "of s&w", "/ZMODEM", "CPU s/MB", "/ sz|rz");
  for (const bool strict : {false, true}) {
    for (const bool blocking : {true, false}) {
      const OurRun r = Ours(blocking, latencyMs, strict);
      const char* line = strict ? "strict relay" : "phone's own";
      for (const auto& [what, m, peerCpu] :
           {std::tuple{"upload", r.up, z.szCpu}, std::tuple{"download", r.down, z.rzCpu}}) {
        const bool down = std::strcmp(what, "download") == 0;
        const double share = m.Share();  // clang 14 cannot capture a structured binding
        const auto ofBound = [&](double bound) {
          return down ? std::to_string(100 * share / bound).substr(0, 5) + "%" : std::string("-");
        };
        std::printf("%-13s %-11s %-9s %7.1f %7.1f%% %10s %10s %9.3f %12.3f %10.2f%s\n", line,
                    blocking ? "blocking" : "overlapped", what, m.wall, 100 * m.Share(),
                    ofBound(framing).c_str(), ofBound(stopAndWait).c_str(), m.Share() / zShare, m.cpu / kMB,
                    m.cpu / peerCpu, m.ok ? "" : "  FAILED");
        ok &= m.ok;
        const std::string which = std::string(line) + ", " + (blocking ? "blocking " : "overlapped ") + what;
        if (down && m.Share() < 0.99 * stopAndWait)
          missed += "  " + which + ": more than 1% below the stop-and-wait bound\n";
        if (!down && m.Share() < 0.98) missed += "  " + which + ": below 98% of the line\n";
        // A download's framing alone may leave less of the line than ZMODEM takes.
        if (m.Share() < zShare && (!down || framing > zShare))
          missed += "  " + which + ": below ZMODEM's share\n";
      }
    }
  }
  std::printf(missed.empty()
                  ? "targets met on both lines (uploads >= 98%% of the line, downloads within 1%% of "
                    "the stop-and-wait bound, both at or above ZMODEM where the framing allows)\n"
                  : "targets missed:\n%s",
              missed.c_str());
  cpu_set_t cores;
  std::printf(
      "cores: %ld online, %d for this run; the bench, the simulated phone, the relay and sz/rz each run on "
      "one thread at a time\n",
      sysconf(_SC_NPROCESSORS_ONLN), sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0);
  std::printf(ok ? "files intact\n" : "TRANSFER FAILED\n");
  return ok ? 0 : 1;
}
