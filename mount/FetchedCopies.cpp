// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/FetchedCopies.h"

#include <unistd.h>

namespace zmount {

// Maps phone paths to local work files and unlinks a file when its entry goes. Put takes the file
// over from its caller. A descriptor opened on a copy before it is dropped still reads it, as
// unlink removes only the name.
const std::string* FetchedCopies::Find(const std::string& path) const {
  auto found = copies_.find(path);
  return found == copies_.end() ? nullptr : &found->second;
}

void FetchedCopies::Put(const std::string& path, std::string local) {
  std::string& kept = copies_[path];
  // Putting the same work file again must not delete it; a new entry starts empty and has nothing
  // to remove.
  if (!kept.empty() && kept != local) ::unlink(kept.c_str());
  kept = std::move(local);
}

void FetchedCopies::Drop(const std::string& path) {
  if (auto found = copies_.find(path); found != copies_.end()) {
    ::unlink(found->second.c_str());
    copies_.erase(found);
  }
}

void FetchedCopies::DropAll() {
  for (const auto& [path, local] : copies_) ::unlink(local.c_str());
  copies_.clear();
}

}  // namespace zmount
