// Upload and download of a 300 KB .jar through the real zorvik.so over the
// simulated phone: on an emulated 115200 bit/s line, against the line's
// capacity and the bound that the phone's record framing leaves for
// downloads, and on an unthrottled pseudo-terminal, in MB/s and CPU seconds
// per MB. Run: build/bench/transfer_bench [NewFMMode 1|0, default 1]
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "plugin/test/exports/ZorvikHost.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

using namespace zorvik_test;

constexpr size_t kJarBytes = 300 * 1024;
constexpr int kRecord = 512;       // data bytes per download record and per upload block
constexpr long kLineBaud = 115200;
constexpr double kLineBytesPerSecond = kLineBaud / 10.0;  // 8N1: ten bits a byte

const char kModel[] =
    "<filemanager model=\"SGH-X100\">\r\n"
    "<dir name=\"/\" alias=\"/a\">\r\n"
    "<dir name=\"/java\" alias=\"/a/java\">\r\n"
    "</filemanager>\r\n";

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Bytes the phone sends for a download of Size bytes: the header line, one
// record per kRecord bytes ("+FSFR: n,k," data "#OK#" CR LF) and the final
// "OK". The PC's go-on after each record travels the other way; the simulated
// line's short burst allowance (a fiftieth of a second) hides its turn-around.
double DownloadLineBytes(size_t size) {
  double bytes = std::strlen("\r\n+FSFR: -1,\"Game_suite.jar\",407,\" \",512,307200#OK#\r\n");
  size_t index = 1;
  for (size_t at = 0; at < size; at += kRecord, ++index) {
    const size_t n = std::min<size_t>(kRecord, size - at);
    const std::string head = "+FSFR: " + std::to_string(n) + "," + std::to_string(index) + ",";
    bytes += double(head.size() + n + std::strlen("#OK#\r\n"));
  }
  return bytes + std::strlen("\r\nOK\r\n");
}

struct Measure {
  double wall = 0, threadCpu = 0, processCpu = 0;
  int32_t result = -1;
};

template <class Call>
Measure Timed(Call call) {
  Measure m;
  const double wall = Seconds(CLOCK_MONOTONIC), thread = Seconds(CLOCK_THREAD_CPUTIME_ID), cpu = ProcessCpu();
  m.result = call();
  m.wall = Seconds(CLOCK_MONOTONIC) - wall;
  m.threadCpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - thread;
  m.processCpu = ProcessCpu() - cpu;
  return m;
}

struct Run {
  Measure up, down;
  bool intact = false;
};

Run Transfer(long lineBaud, bool newFMMode) {
  TempDir tmp;
  IsolateEnvironment(tmp.path());
  const fs::path phone = tmp / "phone", pluginDir = tmp / "plugin", pc = tmp / "pc";
  fs::create_directories(phone / "a/java");
  fs::create_directories(pc);
  WriteFile(pluginDir / "Zorvik.xml", kModel);
  std::string jar(kJarBytes, '\0');
  uint32_t x = 7;
  for (char& c : jar) c = char((x = x * 1103515245u + 12345u) >> 16);
  WriteFile(pc / "Game.jar", jar);

  phonesim::Options options;
  options.root = phone;
  options.lineBaud = lineBaud;
  options.recordSize = kRecord;
  phonesim::PhoneSim sim(options);
  fs::create_directories(pluginDir / "ports");
  sim.linkAs(pluginDir / "ports/com3");
  ZorvikHost host(pluginDir);
  host.Init();
  host.FsSetup(0, 0, 3, 115200, newFMMode ? "NewFMMode=1" : "NewFMMode=0");
  Run run;
  if (host.FsConnect() != 1) return run;
  FsFindData fd;
  host.FsFindClose(host.FsFindFirst("/java", &fd));  // the folder listed, as a file manager has it

  char remote[FS_MAX_PATH] = "/java/Game_suite.jar";
  run.up = Timed([&] { return host.FsPutFile((pc / "Game.jar").c_str(), remote, 0); });
  char local[FS_MAX_PATH] = {};
  std::snprintf(local, sizeof local, "%s", (pc / "back.jar").c_str());
  run.down = Timed([&] { return host.FsGetFile("/java/Game_suite.jar", local, 0, nullptr); });
  run.intact = ReadFile(phone / "a/java/Game_suite.jar") == jar && ReadFile(pc / "back.jar") == jar;
  host.FsDisconnect("/");
  return run;
}

bool Report(const char* what, const Measure& m, double bound) {
  const double rate = double(kJarBytes) / m.wall;
  std::printf("  %-8s result %d  %8.1f s  %9.0f bytes/s", what, m.result, m.wall, rate);
  if (bound > 0) std::printf("  %5.1f%% of %.0f bytes/s", 100 * rate / bound, bound);
  std::printf("\n");
  return m.result == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool newFMMode = argc < 2 || std::strcmp(argv[1], "0") != 0;
  std::printf("zorvik transfer benchmark: %zu-byte .jar, %s port\n", kJarBytes, newFMMode ? "blocking" : "overlapped");

  const double downloadBound = kLineBytesPerSecond * double(kJarBytes) / DownloadLineBytes(kJarBytes);
  std::printf("emulated %ld bit/s line: capacity %.0f bytes/s, download framing bound %.0f bytes/s\n", kLineBaud,
              kLineBytesPerSecond, downloadBound);
  const Run line = Transfer(kLineBaud, newFMMode);
  bool ok = line.intact;
  ok &= Report("upload", line.up, kLineBytesPerSecond);
  ok &= Report("download", line.down, downloadBound);

  std::printf("unthrottled pseudo-terminal:\n");
  const Run fast = Transfer(0, newFMMode);
  ok &= fast.intact;
  for (const auto& [what, m] : {std::pair{"upload", fast.up}, std::pair{"download", fast.down}}) {
    const double mb = double(kJarBytes) / 1e6;
    ok &= Report(what, m, 0);
    std::printf("           %.2f MB/s, CPU %.3f s/MB on the calling thread, %.3f s/MB in the process\n",
                mb / m.wall, m.threadCpu / mb, m.processCpu / mb);
  }
  std::printf(ok ? "files intact\n" : "TRANSFER FAILED\n");
  return ok ? 0 : 1;
}
