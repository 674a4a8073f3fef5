// SPDX-License-Identifier: GPL-2.0-or-later
// phone-sim: serves a simulated phone on a new pseudo-terminal until SIGINT or
// SIGTERM, printing the terminal's path and logging every line it receives.
// --layout first creates the phone folders that a model description file
// gives for the model, with an empty Java suite registry where it names one.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "tools/phone-sim/Layout.h"
#include "tools/phone-sim/PhoneSim.h"

namespace {

// Command-line arguments become an Args: the options for PhoneSim plus a few settings that main
// uses itself. parse stops the process through usage at the first problem it meets. main then
// prepares the log, blocks the signals, lays out the folders if asked, and constructs PhoneSim,
// which serves the line while the main thread sits in sigwait. That order matters: the signal mask
// must be set before PhoneSim starts, and the link must exist before the path is printed.
constexpr const char* kUsage =
    "usage: phone-sim --root DIR [--model TEXT] [--link PATH] [--page-lines N]\n"
    "                 [--record-size N] [--baud N] [--latency MS] [--no-echo]\n"
    "                 [--log FILE] [--layout MODEL-DESCRIPTION-FILE]\n"
    "                 [--unsolicited all|echo,reply,steps,after,upload] [--unsolicited-seed N]\n"
    "                 [--prefixed] [--noise-after-open] [--unplug-seconds N] [--foreign-holder]\n"
    "SIGUSR1 pulls the cable for --unplug-seconds (5) and plugs it back in.\n";

// The points of --unsolicited, comma-separated.
unsigned codePoints(const std::string& list) {
  static const std::pair<const char*, unsigned> names[] = {
      {"all", phonesim::kCodeEverywhere},    {"echo", phonesim::kCodeBeforeEcho},
      {"reply", phonesim::kCodeBeforeReply}, {"steps", phonesim::kCodeBetweenSteps},
      {"after", phonesim::kCodeAfterReply},  {"upload", phonesim::kCodeInUpload}};
  unsigned points = 0;
  std::size_t from = 0;
  // With `<=` an empty name at the end is still looked up, so "", "echo," and "echo,,reply" all
  // give 0. For "echo,reply" the commas are found at 4 and 10 (the size), and `from` becomes 5,
  // then 11, which ends the loop.
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string name = list.substr(from, comma - from);
    const auto* it =
        std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return name == n.first; });
    // 0 is the failure value that parse tests for; one unknown name discards the points gathered
    // before it.
    if (it == std::end(names)) return 0;
    points |= it->second;
    from = comma + 1;
  }
  return points;
}

struct Args {
  phonesim::Options opts;
  std::optional<std::string> link;
  std::optional<std::string> logFile;
  std::optional<std::string> layout;
  long unplugSeconds = 5;
  bool foreignHolder = false;
};

// std::exit does not unwind the stack, so a call from inside main's try block still ends with code
// 2, not the 1 of the catch.
[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "phone-sim: %s\n%s", problem, kUsage);
  std::exit(2);
}

// Accepts decimal values from 0 to max. The default max is INT_MAX, so callers may cast the result
// to int without loss.
long number(const char* option, const char* text, long max = INT_MAX) {
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it on success, so an old error
  // would reject a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // `end == text` catches text without digits, such as "fast"; `*end` catches a tail, as in "12x".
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
    // The updates accumulate: after --no-echo, a later --prefixed does `echo &= true`, which
    // leaves echo off.
    if (option == "--no-echo" || option == "--prefixed" || option == "--noise-after-open" ||
        option == "--foreign-holder") {
      args.opts.echo &= option != "--no-echo";
      args.opts.prefixedReplies |= option == "--prefixed";
      args.opts.noiseAfterOpen |= option == "--noise-after-open";
      args.foreignHolder |= option == "--foreign-holder";
      continue;
    }
    // The value is demanded before the option's name is checked, so an unknown option in last
    // place is reported as missing its value.
    if (i + 1 >= argc) usage(("missing value for " + option).c_str());
    // From here on argv[i - 1] is the option's name, which number needs for its message.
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
    else if (option == "--unsolicited") {
      args.opts.unsolicitedAt = codePoints(value);
      if (args.opts.unsolicitedAt == 0) usage("bad points for --unsolicited");
    } else if (option == "--unsolicited-seed")
      args.opts.unsolicitedSeed = static_cast<unsigned>(number(argv[i - 1], value, UINT_MAX));
    else if (option == "--unplug-seconds")
      args.unplugSeconds = number(argv[i - 1], value, 3600);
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
  // number lets 0 through, so the lower limit of these two is checked here.
  if (args.opts.pageLines < 1 || args.opts.recordSize < 1)
    usage("page lines and record size must be at least 1");

  std::ofstream logFile;
  if (args.logFile) {
    logFile.open(*args.logFile, std::ios::app);
    if (!logFile) usage(("cannot write " + *args.logFile).c_str());
  }
  // The cast gives both branches the type std::ostream&, so the conditional yields a reference and
  // copies no stream.
  std::ostream& log = args.logFile ? static_cast<std::ostream&>(logFile) : std::cerr;
  // The lambda holds a reference to `log`, which outlives the PhoneSim declared in the try block
  // below. std::endl flushes, so each line can be read while the program runs.
  args.opts.onLine = [&log](std::string_view line) { log << line << std::endl; };

  // Blocked before the serving thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // SIGUSR1 does not stop the program, but it must be blocked too: sigwait needs it pending, and
  // its default action would end the process.
  sigaddset(&stopSignals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    if (args.layout) phonesim::createLayout(args.opts.root, *args.layout, args.opts.model);
    if (!std::filesystem::is_directory(args.opts.root)) usage("--root must be a folder");
    phonesim::PhoneSim sim(args.opts);
    if (args.link) sim.linkAs(*args.link);
    if (args.foreignHolder) sim.holdForeignExclusive();
    // Printed after the link is made, and flushed, so a program reading this through a pipe can
    // take the line as the sign that the link is ready.
    std::cout << sim.slavePath() << std::endl;
    int signal = 0;
    // Another signal, or a failing sigwait, ends the loop, and `sim` is destroyed on leaving the
    // block. Signals that come during unplug stay pending; several SIGUSR1 merge into one.
    while (sigwait(&stopSignals, &signal) == 0 && signal == SIGUSR1)
      sim.unplug(std::chrono::seconds(args.unplugSeconds));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "phone-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
