// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/TimeBook.h"

#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace zmount {

// Maps each path to a size and a time, loaded from a text file here and written back by Save only
// after a change. A line holds seconds, nanoseconds, size and path, as in "1700000000 0 3000
// /Other/a.bin".
TimeBook::TimeBook(std::string file) : file_(std::move(file)) {
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Mark mark;
    long long sec = 0;
    long nsec = 0;
    std::string path;
    // The path runs to the end of the line, so blanks in it survive. A malformed line is skipped
    // and the others still load.
    if (!(fields >> sec >> nsec >> mark.size) || fields.get() != ' ' || !std::getline(fields, path)) continue;
    if (path.empty() || path[0] != '/' || nsec < 0 || nsec > 999999999) continue;
    mark.time = {static_cast<time_t>(sec), nsec};
    marks_[path] = mark;
  }
}

timespec TimeBook::TimeOf(const std::string& path, uint64_t size) {
  std::lock_guard lock(mutex_);
  auto found = marks_.find(path);
  if (found != marks_.end() && found->second.size == size) return found->second.time;
  Mark mark;
  mark.size = size;
  clock_gettime(CLOCK_REALTIME, &mark.time);
  mark.time.tv_nsec = 0;  // whole seconds survive every copy tool
  marks_[path] = mark;
  changed_ = true;
  return mark.time;
}

void TimeBook::Set(const std::string& path, uint64_t size, timespec time) {
  std::lock_guard lock(mutex_);
  marks_[path] = {size, time};
  changed_ = true;
}

void TimeBook::Forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Or-ing keeps an earlier unsaved change marked when path is not in the book.
  changed_ |= marks_.erase(path) > 0;
}

bool TimeBook::Save() {
  std::lock_guard lock(mutex_);
  if (!changed_) return true;
  std::ostringstream out;
  // A path with a line break would split into two lines, so it is kept in memory only.
  for (const auto& [path, mark] : marks_)
    if (path.find('\n') == std::string::npos)
      out << static_cast<long long>(mark.time.tv_sec) << ' ' << mark.time.tv_nsec << ' ' << mark.size << ' '
          << path << '\n';
  // Which files the phone holds is the owner's business alone.
  if (!platform::WriteFileAtomically(file_, out.str(), {.create = 0600, .lessUmask = false})) return false;
  // Reached only after a successful write; after a failed one the next Save tries again.
  changed_ = false;
  return true;
}

}  // namespace zmount
