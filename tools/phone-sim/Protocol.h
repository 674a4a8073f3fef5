// SPDX-License-Identifier: GPL-2.0-or-later
// The phone's side of the AT dialogue: turns the bytes received on the line
// into replies, pages long replies, frames file reads and takes uploads.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/phone-sim/FaultBook.h"
#include "tools/phone-sim/PhoneFs.h"
#include "tools/phone-sim/PhoneSim.h"

namespace phonesim {

using Clock = std::chrono::steady_clock;

// Where the protocol's output goes.
class LineSide {
 public:
  virtual ~LineSide() = default;
  virtual void send(std::string_view bytes) = 0;
  virtual void hangUp() = 0;                         // drop the line after what was sent
  virtual void unplug() = 0;                         // pull the cable after what was sent
  virtual void received(std::string_view line) = 0;  // every line taken in
};

class Protocol {
 public:
  Protocol(const Options& opts, FaultBook& faults, LineSide& line);
  ~Protocol();
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;

  void feed(std::string_view bytes, Clock::time_point now);
  void tick(Clock::time_point now);  // drops a stalled upload
  std::optional<Clock::time_point> deadline() const;
  void reset();  // a fresh phone after a hang-up

 private:
  struct Piece {
    std::string bytes;
    bool counted = true;  // counts towards a fault's afterBytes
  };
  struct Step {
    std::vector<Piece> pieces;
    bool waitAfter = false;  // then wait for "##>"
  };
  struct Upload;

  void takeLine(const std::string& line);
  void command(const std::string& line);
  std::vector<Step> dispatch(const std::string& line);
  std::vector<Step> listing(std::string_view args, bool foldersOnly);
  std::vector<Step> readFile(std::string_view args);
  std::vector<Step> writeFile(std::string_view args);
  std::vector<Step> eraseFile(std::string_view args);
  std::vector<Step> pagedReply(const std::vector<std::string>& lines) const;

  void pump();
  // Puts an unsolicited code on the line when one is due at this point.
  void maybeCode(unsigned point);
  void maybeNoise();
  bool emit(const Piece& piece);
  bool strike();
  void cancelReply();

  std::size_t takeUploadData(std::string_view bytes, Clock::time_point now);
  void finishUpload();
  void dropUpload(bool sayError);

  const Options& opts_;
  FaultBook& faults_;
  LineSide& line_;
  PhoneFs fs_;
  bool pimsMode_ = false;

  std::string lineBuf_;
  bool skipLf_ = false;
  bool overflow_ = false;

  std::deque<Step> pending_;
  bool awaitingGoOn_ = false;

  std::optional<Fault> armed_;
  long counted_ = 0;

  std::unique_ptr<Upload> upload_;

  std::mt19937 codeChance_;
  std::size_t codesSent_ = 0;
  bool firstStep_ = false;  // the next step begins a reply
  bool noiseDue_ = true;    // the first reply on this line
};

}  // namespace phonesim
