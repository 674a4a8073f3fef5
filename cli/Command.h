// SPDX-License-Identifier: GPL-2.0-or-later
// What every zorvik-cli command works with: the options of the run, the
// progress display, the phone session opened on first use, and the tally of
// failures of a run that goes on after each.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/Progress.h"

namespace zorvikcli {

struct Options {
  std::string port = "1";
  int speed = 115200;
  bool overlapped = false;
  std::string plugin;
  bool verbose = false;
  bool quiet = false;
  bool force = false;
  bool skipExisting = false;  // -n
  bool recursive = false;     // -r
  bool dryRun = false;
  bool verify = false;
  bool deleteExtra = false;           // --delete
  std::vector<std::string> switches;  // the long names of the command options given
  std::vector<std::string> args;      // command and its arguments
};

struct Context {
  const Options& options;
  Progress& progress;
  std::function<int()> connect;  // opens the session once; kExitOk or the failure's code
  std::string modelFile;         // the model description beside the plug-in
};

// The exit code of a run that reports each failure and goes on: the code of
// the first failure, 0 when there was none.
class Outcome {
 public:
  void Add(int code) {
    if (code != 0 && code_ == 0) code_ = code;
  }
  int Code() const { return code_; }

 private:
  int code_ = 0;
};

}  // namespace zorvikcli
