// SPDX-License-Identifier: GPL-2.0-or-later
// The phone's folder listings as the mount last saw them: each kept for a
// while, and changed with the mount's own uploads and erases meanwhile. Not
// locked: its owner holds a lock of its own around every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mount/PhoneLink.h"

namespace zmount {

class ListingCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ListingCache(Clock::duration life) : life_(life) {}

  // Whether the folder's listing is known and younger than its life.
  bool Fresh(const std::string& folder, Clock::time_point now) const;
  // Keeps a listing fetched at now. Returns the paths of files it shows
  // gone or of another size than the listing before.
  std::vector<std::string> Store(const std::string& folder, const std::vector<PhoneFile>& files,
                                 Clock::time_point now);
  // Whether the phone holds path, and its size.
  bool Has(const std::string& path, uint32_t* size = nullptr) const;
  std::vector<std::string> Names(const std::string& folder) const;
  size_t Count(const std::string& folder) const;

  // The mount's own changes: a file uploaded, a file erased.
  void Put(const std::string& path, uint32_t size);
  void Remove(const std::string& path);
  // Asked again next time (the files stay, to tell what changed).
  void Stale(const std::string& folder);
  // Every listing asked again; returns the paths of all files they held.
  std::vector<std::string> StaleAll();

 private:
  struct Folder {
    std::map<std::string, uint32_t> files;
    Clock::time_point fetched;
    bool known = false;
  };
  const Folder* Find(const std::string& folder) const;

  const Clock::duration life_;
  std::map<std::string, Folder> folders_;
};

// "/Other" and "a.txt" -> "/Other/a.txt"; "/" and "a.txt" -> "/a.txt".
std::string PathIn(const std::string& folder, const std::string& name);

}  // namespace zmount
