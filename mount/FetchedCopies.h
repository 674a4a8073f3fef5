// SPDX-License-Identifier: GPL-2.0-or-later
// Whole copies of phone files, fetched into the mount's work files, by the
// file's path on the phone. The work files are its own: a copy replaced or
// dropped is removed from the disk. Not locked: its owner holds a lock of
// its own around every call.
#pragma once

#include <map>
#include <string>

namespace zmount {

class FetchedCopies {
 public:
  FetchedCopies() = default;
  ~FetchedCopies() { DropAll(); }
  FetchedCopies(const FetchedCopies&) = delete;
  FetchedCopies& operator=(const FetchedCopies&) = delete;

  // The work file holding path's copy, or null.
  const std::string* Find(const std::string& path) const;
  // local: a work file whose bytes are path's whole file now.
  void Put(const std::string& path, std::string local);
  void Drop(const std::string& path);
  void DropAll();

 private:
  std::map<std::string, std::string> copies_;
};

}  // namespace zmount
