// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileMan/SessionOwner.h"

#include <mutex>

namespace {

// Grants the process's single phone session to the first holder that asks; all three members work
// on Owner under OwnerMutex, and a refused holder leaves it untouched when destroyed.
std::mutex OwnerMutex;
std::string Owner;  // empty: free

}  // namespace

TSessionOwner::TSessionOwner(std::string Holder) {
  const std::lock_guard<std::mutex> Lock(OwnerMutex);
  if (!Owner.empty()) return;
  // An empty name would read as free, hence the placeholder.
  Owner = Holder.empty() ? std::string("?") : std::move(Holder);
  Owns_ = true;
}

TSessionOwner::~TSessionOwner() {
  const std::lock_guard<std::mutex> Lock(OwnerMutex);
  if (Owns_) Owner.clear();
}

std::string TSessionOwner::CurrentHolder() {
  const std::lock_guard<std::mutex> Lock(OwnerMutex);
  return Owner;
}
