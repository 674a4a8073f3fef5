// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorvikcli {

// The clock starts here and not per file, so the rate in Line is an average over the run so far.
void Progress::StartRun(int files, std::uint64_t bytes) {
  runFiles_ = files;
  runBytes_ = bytes;
  runDone_ = 0;
  fileIndex_ = 0;
  start_ = Clock::now();
}

// Finish comes first so that the new label does not overwrite a line left open; lastPercent_ of -1
// lets a first report of 0 through.
void Progress::Begin(const std::string& label, std::uint64_t size) {
  Finish();
  label_ = label;
  lastTarget_.clear();
  fileSize_ = size;
  lastPercent_ = -1;
}

void Progress::StartFile(const std::string& label, std::uint64_t size) {
  Begin(label, size);
  ++fileIndex_;
  counted_ = true;
}

void Progress::StartStep(const std::string& label) {
  Begin(label, 0);
  counted_ = false;
}

// Adds the full size whether or not the transfer succeeded. Zeroing fileSize_ makes a second call
// add nothing.
void Progress::EndFile() {
  runDone_ += fileSize_;
  fileSize_ = 0;
}

std::string Progress::Bytes(double bytes) {
  char text[32];
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  else if (bytes < 1024.0 * 1024)
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024));
  return text;
}

// Rounds before splitting, so 59.6 becomes 60 and prints 1:00, not 0:60.
std::string Progress::Duration(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string Progress::Line(std::uint64_t fileDone) const {
  std::string text;
  const bool manyFiles = runFiles_ > 1 && runBytes_ > 0;
  if (counted_ && runFiles_ > 1)
    text = "[" + std::to_string(fileIndex_) + "/" + std::to_string(runFiles_) + "] ";
  text += label_;
  if (fileSize_ == 0) return text + " " + std::to_string(lastPercent_) + "%";
  // With 4000 bytes in a run of several files, 1000 done before and 500 of this file after 3
  // seconds, done is 1500, the rate 500 a second, and the 2500 left give 0:05.
  const std::uint64_t done = manyFiles ? runDone_ + fileDone : fileDone;
  const std::uint64_t total = manyFiles ? runBytes_ : fileSize_;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  // Zero means no rate yet: the parts that would divide by it are then left out.
  const double rate = elapsed > 0.05 && done > 0 ? double(done) / elapsed : 0;
  auto left = [rate](std::uint64_t bytesLeft) { return Duration(double(bytesLeft) / rate); };
  text += "  " + Bytes(double(fileDone)) + " / " + Bytes(double(fileSize_));
  if (manyFiles && rate > 0) text += " (" + left(fileSize_ - std::min(fileDone, fileSize_)) + ")";
  if (manyFiles) text += "  run " + Bytes(double(done)) + " / " + Bytes(double(total));
  // The min keeps the unsigned subtraction from wrapping when done exceeds the total.
  if (rate > 0) text += "  " + Bytes(rate) + "/s  " + left(total - std::min(done, total)) + " left";
  return text;
}

void Progress::Show(const std::string& text, bool final) {
  if (terminal_) {
    // Goes back to the line's start and clears to its end, so a shorter text leaves no rest of a
    // longer one.
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    open_ = !final;
    if (final) std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
}

void Progress::Report(const std::string& source, const std::string& target, int percent) {
  // A listing reports ticks, not percentages: under its title (in the
  // plug-in's language) and with no target, which a transfer always has or
  // lacks together with its source.
  if (target.empty() && !source.empty()) return;
  // Stored ahead of the quiet check, so LastTarget also answers when nothing is shown.
  if (!target.empty()) lastTarget_ = target;
  if (quiet_) return;
  if (label_.empty()) label_ = !target.empty() ? target : source;
  percent = std::clamp(percent, 0, 100);
  // A repeated 100 adds nothing, and a second phase of the same work (the
  // registry's read and write) does not start the line again.
  if (percent <= lastPercent_) return;
  // Plain lines at the start, at every tenth and at the end.
  const bool show = terminal_ || lastPercent_ < 0 || percent / 10 != lastPercent_ / 10 || percent == 100;
  // Set before Line runs, which prints it when the size is unknown.
  lastPercent_ = percent;
  if (show) Show(Line(fileSize_ * std::uint64_t(percent) / 100), percent == 100);
}

void Progress::Finish() {
  // After a report of 100 Show has closed the line itself, and no second newline is written.
  if (open_) std::fputc('\n', stderr);
  open_ = false;
}

}  // namespace zorvikcli
