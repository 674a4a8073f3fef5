// SPDX-License-Identifier: GPL-2.0-or-later
// Test helper: replaces the message boxes for its lifetime, records every box
// shown and answers from a script (then the default answer).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace platform {

class ScriptedUi {
 public:
  struct Box {
    std::string caption;
    std::string text;
    unsigned flags = 0;
  };

  ScriptedUi() {
    previous_ = SetMessageBoxHandler([this](const std::string& c, const std::string& t, unsigned f) {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back({c, t, f});
      if (answers_.empty()) return DefaultAnswer(f);
      int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  ~ScriptedUi() { SetMessageBoxHandler(previous_); }
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  // Queues the answers of the next boxes, in order.
  void Answer(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(result);
  }
  std::vector<Box> Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_.size();
  }
  // True when some box's text (or caption) contains the given part.
  bool Saw(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Box& b : boxes_)
      if (b.text.find(part) != std::string::npos || b.caption.find(part) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
    answers_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::deque<int> answers_;
  MessageBoxHandler previous_;
};

}  // namespace platform
