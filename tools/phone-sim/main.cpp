// phone-sim: serves a simulated phone on a new pseudo-terminal until SIGINT or
// SIGTERM, printing the terminal's path and logging every line it receives.
// --layout first creates the phone folders that a model description file
// gives for the model, with an empty Java suite registry where it names one.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "tools/phone-sim/Layout.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

constexpr const char* kUsage =
    "usage: phone-sim --root DIR [--model TEXT] [--link PATH] [--page-lines N]\n"
    "                 [--record-size N] [--baud N] [--latency MS] [--no-echo]\n"
    "                 [--log FILE] [--layout MODEL-DESCRIPTION-FILE]\n";

// What the command line gave. An optional left empty makes main skip its step, or log to stderr in
// the case of logFile.
struct Args {
  phonesim::Options opts;
  std::optional<std::string> link;
  std::optional<std::string> logFile;
  std::optional<std::string> layout;
};

// Exits with 2, which tells a bad command line from the failures main catches and reports with 1.
[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "phone-sim: %s\n%s", problem, kUsage);
  std::exit(2);
}

// Accepts a whole decimal number from 0 to max and otherwise ends the program through usage().
// "12x" stops at the x and is refused, an empty text has no digits, and errno catches a value too
// large for long. The default max keeps the casts to int in parse() from losing digits.
long number(const char* option, const char* text, long max = INT_MAX) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max)
    usage((std::string("bad number for ") + option).c_str());
  return value;
}

Args parse(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (option == "--no-echo") {
      args.opts.echo = false;
      continue;
    }
    // Options without a value are dealt with above, so the next argument is taken as the value
    // whatever it looks like: "--root --no-echo" sets the root to "--no-echo". After ++i the
    // option's own name is argv[i - 1].
    if (i + 1 >= argc) usage(("missing value for " + option).c_str());
    const char* value = argv[++i];
    if (option == "--root")
      args.opts.root = value;
    else if (option == "--model")
      args.opts.model = value;
    else if (option == "--link")
      args.link = value;
    else if (option == "--log")
      args.logFile = value;
    else if (option == "--layout")
      args.layout = value;
    else if (option == "--page-lines")
      args.opts.pageLines = static_cast<int>(number(argv[i - 1], value));
    else if (option == "--record-size")
      args.opts.recordSize = static_cast<int>(number(argv[i - 1], value));
    else if (option == "--baud")
      args.opts.lineBaud = number(argv[i - 1], value, LONG_MAX);
    else if (option == "--latency")
      args.opts.latencyMs = static_cast<int>(number(argv[i - 1], value, 60000));
    else
      usage(("unknown option " + option).c_str());
  }
  if (args.opts.root.empty()) usage("--root is required");
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  Args args = parse(argc, argv);
  // number() lets 0 through, but these two need at least 1.
  if (args.opts.pageLines < 1 || args.opts.recordSize < 1)
    usage("page lines and record size must be at least 1");

  std::ofstream logFile;
  if (args.logFile) {
    // Appends, so the lines of earlier runs stay.
    logFile.open(*args.logFile, std::ios::app);
    if (!logFile) usage(("cannot write " + *args.logFile).c_str());
  }
  std::ostream& log = args.logFile ? static_cast<std::ostream&>(logFile) : std::cerr;
  // The lambda holds a reference to log, so the stream must outlive sim; sim ends with the try
  // block, before logFile does. std::endl flushes each line, so the log can be followed while the
  // phone runs.
  args.opts.onLine = [&log](std::string_view line) { log << line << std::endl; };

  // Blocked before the serving thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    if (args.layout) phonesim::createLayout(args.opts.root, *args.layout, args.opts.model);
    if (!std::filesystem::is_directory(args.opts.root)) usage("--root must be a folder");
    phonesim::PhoneSim sim(args.opts);
    if (args.link) sim.linkAs(*args.link);
    // Printed and flushed after the link is made, so a script that waits for this line can use
    // either name.
    std::cout << sim.slavePath() << std::endl;
    int signal = 0;
    // A stop signal that came during the setup is still pending and ends this wait at once.
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "phone-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
