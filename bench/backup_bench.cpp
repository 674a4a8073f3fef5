// zorvik-cli backup of a phone holding 200 files (3 MB) on an emulated
// 115200 bit/s line, against the time the line's capacity needs for the
// file data alone; then a second backup of the unchanged phone, which asks
// for listings only. Run: build/bench/backup_bench
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/phone-sim/PhoneSim.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr std::size_t kTotalBytes = 3 * 1024 * 1024;
constexpr long kLineBaud = 115200;
constexpr double kLineBytesPerSecond = kLineBaud / 10.0;  // 8N1: ten bits a byte

// Returns the wall time of one complete run, process start included. A failed run ends the
// benchmark, because its time would say nothing about the line.
double RunCli(const phonesim::PhoneSim& sim, const fs::path& backup) {
  const std::string cmd = std::string(ZORVIK_CLI) + " -q --port " + sim.slavePath() + " backup '" +
                          backup.string() + "' >/dev/null";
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

}  // namespace

int main() {
  const fs::path work = fs::temp_directory_path() / ("backup-bench-" + std::to_string(getpid()));
  fs::remove_all(work);
  const char* folders[] = {"java", "Pictures", "Sounds", "Other"};
  for (const char* f : folders) fs::create_directories(work / "phone/a" / f);
  fs::create_directories(work / "phone/a/System");
  std::size_t written = 0;
  for (int i = 0; i < kFiles; ++i) {
    // 3145728 / 200 is 15728, so even files get 15628 bytes and odd ones 15828. The total is
    // 3145600, slightly under kTotalBytes, which is why written is summed and used below.
    const std::size_t size = kTotalBytes / kFiles + (i % 2 ? 100 : -100);  // two sizes, same total
    std::string data(size, '\0');
    // The file number shifts the pattern: byte 0 is i itself, so no two of the 200 files are
    // alike.
    for (std::size_t b = 0; b < size; ++b) data[b] = char((b * 131 + i) & 0xFF);
    // The stream is a temporary, closed at the end of the statement, so each file is complete
    // before the simulator starts.
    std::ofstream(work / "phone/a" / folders[i % 4] / ("file" + std::to_string(i) + ".bin"), std::ios::binary)
        << data;
    written += size;
  }
  phonesim::Options o;
  o.root = work / "phone";
  o.lineBaud = kLineBaud;
  phonesim::PhoneSim sim(o);

  // 3145600 bytes at 11520 a second make about 273.1 s, the floor for the first backup.
  const double capacity = double(written) / kLineBytesPerSecond;
  const double first = RunCli(sim, work / "backup");
  std::printf("first backup: %d files, %zu bytes at %ld bit/s\n", kFiles, written, kLineBaud);
  std::printf("  zorvik-cli backup  %8.1f s (%zu files fetched)\n", first, Fetches(sim));
  std::printf("  line capacity      %8.1f s (file data alone, 10 bits a byte)\n", capacity);
  std::printf("  ratio              %8.2f (capacity / zorvik-cli)\n", capacity / first);

  // Without this the second count would include the fetches of the first run.
  sim.clearLog();
  // The same target folder is used again, so the tool meets its own earlier backup.
  const double second = RunCli(sim, work / "backup");
  std::printf("second backup of the unchanged phone:\n");
  std::printf("  zorvik-cli backup  %8.1f s (%zu files fetched)\n", second, Fetches(sim));
  std::printf("  first backup       %8.1f s\n", first);
  std::printf("  ratio              %8.3f (second / first)\n", second / first);
  fs::remove_all(work);
  return 0;
}
