// SPDX-License-Identifier: GPL-2.0-or-later
// One stable time per phone file and folder. The phone keeps no times, so a
// file gets the time it was first seen, uploaded or given (touch, rsync -a),
// kept per phone serial number in a small text file; it changes only when
// the file's size changes under the mount's eyes or the mount writes it.
#pragma once

#include <time.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace zmount {

class TimeBook {
 public:
  // Reads File when it exists.
  explicit TimeBook(std::string file);

  // The time of path as listed with size: the kept one, or now when path is
  // new or its size differs from the kept one (then kept).
  timespec TimeOf(const std::string& path, uint64_t size);
  // Keeps time for path with size (an upload, a time set by the user).
  void Set(const std::string& path, uint64_t size, timespec time);
  void Forget(const std::string& path);
  // Writes the book when it changed: a work file renamed into place.
  bool Save();

 private:
  struct Mark {
    uint64_t size = 0;
    timespec time{};
  };
  std::string file_;
  std::mutex mutex_;
  std::map<std::string, Mark> marks_;
  bool changed_ = false;
};

}  // namespace zmount
