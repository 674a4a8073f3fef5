// SPDX-License-Identifier: GPL-2.0-or-later
// The owner of the process's phone session. FileMan keeps one session per
// process (FMState and its port); whoever drives it holds a TSessionOwner,
// and while one stands a second holder is refused, so two parts of a
// program never share the line by accident.
#pragma once

#include <string>

class TSessionOwner {
 public:
  // Takes the session for Holder (a name for messages); Owns() tells whether
  // it was free.
  explicit TSessionOwner(std::string Holder);
  // Gives the session up; the holder closes it first.
  ~TSessionOwner();
  TSessionOwner(const TSessionOwner&) = delete;
  TSessionOwner& operator=(const TSessionOwner&) = delete;

  bool Owns() const { return Owns_; }
  // The holder that owns the session now; empty when it is free.
  static std::string CurrentHolder();

 private:
  bool Owns_ = false;
};
