// SPDX-License-Identifier: GPL-2.0-or-later
#include "mount/ListingCache.h"

#include "FileMan/Paths.h"

namespace zmount {

// Keeps each folder's file names and sizes, with the time they were fetched and whether they still
// count. Marking a listing stale clears only that flag: the names stay, so that the next Store can
// compare old with new and report what differs. Has, Names and Count answer from whatever is held,
// fresh or not, so a caller that needs the phone's present state asks Fresh first.
std::string PathIn(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "/" : folder + "/") + name;
}

const ListingCache::Folder* ListingCache::Find(const std::string& folder) const {
  auto found = folders_.find(folder);
  return found == folders_.end() ? nullptr : &found->second;
}

bool ListingCache::Fresh(const std::string& folder, Clock::time_point now) const {
  const Folder* f = Find(folder);
  return f && f->known && now - f->fetched < life_;
}

// New names are not reported. With a=5 and b=7 held, a listing of a=5, b=9 and c=1 returns only
// the path of b.
std::vector<std::string> ListingCache::Store(const std::string& folder, const std::vector<PhoneFile>& files,
                                             Clock::time_point now) {
  Folder& f = folders_[folder];
  std::map<std::string, uint32_t> listed;
  for (const PhoneFile& file : files) listed[file.name] = file.size;
  std::vector<std::string> changed;
  for (const auto& [name, size] : f.files)
    if (auto found = listed.find(name); found == listed.end() || found->second != size)
      changed.push_back(PathIn(folder, name));
  f.files = std::move(listed);
  f.known = true;
  f.fetched = now;
  return changed;
}

// size is written only when path is found; otherwise the caller's value stands.
bool ListingCache::Has(const std::string& path, uint32_t* size) const {
  const Folder* f = Find(ParentPath(path));
  if (!f) return false;
  auto found = f->files.find(EntryName(path));
  if (found == f->files.end()) return false;
  if (size) *size = found->second;
  return true;
}

std::vector<std::string> ListingCache::Names(const std::string& folder) const {
  std::vector<std::string> names;
  if (const Folder* f = Find(folder))
    for (const auto& [name, size] : f->files) names.push_back(name);
  return names;
}

size_t ListingCache::Count(const std::string& folder) const {
  const Folder* f = Find(folder);
  return f ? f->files.size() : 0;
}

// May create the folder's entry, whose known flag then stays false, so Fresh still asks for a
// listing. An existing listing keeps its fetch time: an upload does not lengthen its life.
void ListingCache::Put(const std::string& path, uint32_t size) {
  folders_[ParentPath(path)].files[EntryName(path)] = size;
}

void ListingCache::Remove(const std::string& path) {
  if (auto found = folders_.find(ParentPath(path)); found != folders_.end())
    found->second.files.erase(EntryName(path));
}

void ListingCache::Stale(const std::string& folder) {
  if (auto found = folders_.find(folder); found != folders_.end()) found->second.known = false;
}

// Listings that were stale already give their paths too.
std::vector<std::string> ListingCache::StaleAll() {
  std::vector<std::string> paths;
  for (auto& [folder, f] : folders_) {
    f.known = false;
    for (const auto& [name, size] : f.files) paths.push_back(PathIn(folder, name));
  }
  return paths;
}

}  // namespace zmount
