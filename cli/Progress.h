// SPDX-License-Identifier: GPL-2.0-or-later
// Progress of a run of transfers: bytes done and total, rate and time left,
// for the file and for the whole run. A rewritten line on a terminal, plain
// lines elsewhere, nothing when quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zorvikcli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(bool terminal, bool quiet) : terminal_(terminal), quiet_(quiet) {}

  // The whole run: how many files and bytes are to move.
  void StartRun(int files, std::uint64_t bytes);
  // The next file (size 0 when unknown: only its percentage is shown).
  void StartFile(const std::string& label, std::uint64_t size);
  // Work that is none of the run's files (a registry rebuild, a file read
  // back to check it): its percentage under label, without the file counter.
  void StartStep(const std::string& label);
  // A report of the plug-in about the current transfer.
  void Report(const std::string& source, const std::string& target, int percent);
  // The current file is over; its bytes count as done for the run.
  void EndFile();
  // Ends the terminal line, if one is open.
  void Finish();
  // The target the plug-in reported last for the current file: for an
  // upload, the phone path it is stored under.
  const std::string& LastTarget() const { return lastTarget_; }

  // "1.5 KB", "3.0 MB", "200 B".
  static std::string Bytes(double bytes);
  // "1:05" or "1:02:05".
  static std::string Duration(double seconds);

 private:
  void Begin(const std::string& label, std::uint64_t size);
  std::string Line(std::uint64_t fileDone) const;
  void Show(const std::string& text, bool final);

  bool terminal_;
  bool quiet_;
  bool open_ = false;  // a line is open on the terminal
  int runFiles_ = 0;
  std::uint64_t runBytes_ = 0;
  std::uint64_t runDone_ = 0;
  int fileIndex_ = 0;
  bool counted_ = false;  // the current work is one of the run's files
  std::string label_;
  std::string lastTarget_;
  std::uint64_t fileSize_ = 0;
  int lastPercent_ = -1;
  Clock::time_point start_ = Clock::now();
};

}  // namespace zorvikcli
