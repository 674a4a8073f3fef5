// SPDX-License-Identifier: GPL-2.0-or-later
// zorvik-cli backup of a phone holding 200 files (3 MB) on an emulated
// 115200 bit/s line, against the time the line's capacity needs for the
// file data alone and for the data with the protocol's own framing (each
// record's head and tail, the go-on after it, each file's header and OK);
// then a second backup of the unchanged phone, which asks for listings only.
// Both on the simulated phone's own line and on the phone unpaced behind a
// strict relay written apart from it, in the same run.
// Run: build/bench/backup_bench
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/LineBound.h"
#include "bench/StrictRelay.h"
#include "tools/phone-sim/PhoneSim.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr std::size_t kTotalBytes = 3 * 1024 * 1024;
constexpr long kLineBaud = 115200;
constexpr double kLineBytesPerSecond = kLineBaud / 10.0;  // 8N1: ten bits a byte
constexpr int kRecord = 512;

double RunCli(const std::string& port, const fs::path& backup) {
  const std::string cmd =
      std::string(ZORVIK_CLI) + " -q --port " + port + " backup '" + backup.string() + "' >/dev/null";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(cmd.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "backup_bench: zorvik-cli backup failed\n");
    std::exit(1);
  }
  return seconds;
}

// Counts the logged commands that begin with AT+FSFR, each comparison adding 0 or 1. The log
// covers everything since the last clearLog.
std::size_t Fetches(const phonesim::PhoneSim& sim) {
  std::size_t n = 0;
  for (const auto& line : sim.commandLog()) n += line.rfind("AT+FSFR", 0) == 0;
  return n;
}

struct TBackups {
  double first = 0, second = 0;
  std::size_t firstFetches = 0, secondFetches = 0;
};

// Both backups into a fresh folder, through port, counting the sim's fetches.
TBackups Backups(phonesim::PhoneSim& sim, const std::string& port, const fs::path& backup) {
  TBackups b;
  sim.clearLog();
  b.first = RunCli(port, backup);
  b.firstFetches = Fetches(sim);
  sim.clearLog();
  b.second = RunCli(port, backup);
  b.secondFetches = Fetches(sim);
  return b;
}

int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int main() {
  const fs::path work = fs::temp_directory_path() / ("backup-bench-" + std::to_string(getpid()));
  fs::remove_all(work);
  const char* folders[] = {"java", "Pictures", "Sounds", "Other"};
  for (const char* f : folders) fs::create_directories(work / "phone/a" / f);
  fs::create_directories(work / "phone/a/System");
  std::size_t written = 0;
  double framed = 0;  // line bytes of every file's download
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t size = kTotalBytes / kFiles + (i % 2 ? 100 : -100);  // two sizes, same total
    std::string data(size, '\0');
    for (std::size_t b = 0; b < size; ++b) data[b] = char((b * 131 + i) & 0xFF);
    const std::string name = "file" + std::to_string(i) + ".bin";
    std::ofstream(work / "phone/a" / folders[i % 4] / name, std::ios::binary) << data;
    written += size;
    framed += bench::DownloadLineBytes(name, size, kRecord, true);
  }
  phonesim::Options o;
  o.root = work / "phone";
  o.recordSize = kRecord;
  o.lineBaud = kLineBaud;
  phonesim::PhoneSim paced(o);
  const TBackups own = Backups(paced, paced.slavePath(), work / "backup-own");
  o.lineBaud = 0;
  phonesim::PhoneSim unpaced(o);
  TBackups strict;
  {
    bench::StrictRelay relay(unpaced.slavePath(), kLineBaud);
    strict = Backups(unpaced, relay.nearEnd(), work / "backup-strict");
  }

  const double capacity = double(written) / kLineBytesPerSecond;
  const double bound = framed / kLineBytesPerSecond;
  std::printf("first backup: %d files, %zu bytes at %ld bit/s; cores for this run: %d\n", kFiles, written,
              kLineBaud, Cores());
  std::printf("  %-34s %12s %12s\n", "", "phone's own", "strict relay");
  std::printf("  %-34s %10.1f s %10.1f s\n", "zorvik-cli backup", own.first, strict.first);
  std::printf("  %-34s %12zu %12zu\n", "files fetched", own.firstFetches, strict.firstFetches);
  std::printf("  %-34s %10.1f s\n", "line capacity (file data alone)", capacity);
  std::printf("  %-34s %10.1f s\n", "protocol bound (data and framing)", bound);
  std::printf("  %-34s %12.3f %12.3f\n", "ratio capacity / zorvik-cli", capacity / own.first,
              capacity / strict.first);
  std::printf("  %-34s %12.3f %12.3f\n", "ratio zorvik-cli / bound", own.first / bound, strict.first / bound);
  std::printf("second backup of the unchanged phone:\n");
  std::printf("  %-34s %10.1f s %10.1f s\n", "zorvik-cli backup", own.second, strict.second);
  std::printf("  %-34s %12zu %12zu\n", "files fetched", own.secondFetches, strict.secondFetches);
  std::printf("  %-34s %12.3f %12.3f\n", "ratio second / first", own.second / own.first,
              strict.second / strict.first);
  const bool met = strict.first <= 1.02 * bound && own.first <= 1.02 * bound;
  std::printf(met ? "target met: both backups within 2%% of the protocol bound\n"
                  : "target missed: a backup more than 2%% above the protocol bound\n");
  fs::remove_all(work);
  return 0;
}
