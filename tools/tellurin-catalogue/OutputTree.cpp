/*
 * Compares what a build produces with what the tree and the last build's state file hold, and
 * writes the difference. The constructor loads the old signatures into previous_; Put, PutCopy and
 * PutMade record theirs in produced_ through Keep; Finish removes files found in previous_ alone
 * and saves produced_ as the new state. Finish therefore has to come last, after everything the
 * tree should hold has been put: a file not put by then counts as gone.
 */
#include "OutputTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace catalogue {

namespace {

std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets the modification time of `path` to that of `source`.
bool CopyTime(const fs::path& source, const fs::path& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(source, ec);
  if (ec) return false;
  fs::last_write_time(path, t, ec);
  return !ec;
}

}  // namespace

std::string FileStamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Fits equality tests only: the nanoseconds are not padded with zeros, so stamps do not sort by
  // time.
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

TOutputTree::TOutputTree(fs::path root) : root_(std::move(root)) {
  std::ifstream in(root_ / kStateFileName);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first tab, so a signature may hold tabs but a relative path may not. With no
    // state file the map stays empty and PutMade makes its files afresh.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) previous_[line.substr(0, tab)] = line.substr(tab + 1);
  }
}

bool TOutputTree::WriteFile(const std::string& rel, const std::string& bytes, std::string& error) {
  const fs::path path = root_ / rel;
  std::error_code ec;
  // An error here is not looked at, because the write below then fails and reports it.
  fs::create_directories(path.parent_path(), ec);
  if (!platform::WriteFileAtomically(path.string(), bytes, {}, &error)) return false;
  written_.push_back(rel);
  return true;
}

void TOutputTree::Keep(const std::string& rel, const std::string& signature) { produced_[rel] = signature; }

bool TOutputTree::Put(const std::string& rel, const std::string& bytes, std::string& error) {
  if (auto old = ReadWhole(root_ / rel); old && *old == bytes) {
    ++unchanged_;
  } else if (!WriteFile(rel, bytes, error)) {
    return false;
  }
  Keep(rel, "text");
  return true;
}

bool TOutputTree::PutCopy(const std::string& rel, const fs::path& source, std::string& error) {
  // A missing source gives an empty stamp, which skips the shortcut and ends in the read error
  // below.
  const std::string stamp = FileStamp(source);
  // A copy carries its source's time, so equal stamps mean an equal file.
  if (!stamp.empty() && FileStamp(root_ / rel) == stamp) {
    ++unchanged_;
    Keep(rel, "copy:" + stamp);
    return true;
  }
  auto bytes = ReadWhole(source);
  if (!bytes) {
    error = "cannot read " + source.string();
    return false;
  }
  if (!WriteFile(rel, *bytes, error)) return false;
  // Without this the copy would carry the time of the build and be written again on each run.
  if (!CopyTime(source, root_ / rel)) {
    error = "cannot set the time of " + (root_ / rel).string();
    return false;
  }
  Keep(rel, "copy:" + stamp);
  return true;
}

bool TOutputTree::PutMade(const std::string& rel, const std::string& signature,
                          const std::function<std::optional<std::string>(std::string& error)>& make,
                          std::string& error) {
  auto last = previous_.find(rel);
  // The old bytes are not looked at here, so the signature has to cover everything that make()
  // depends on.
  if (last != previous_.end() && last->second == signature && fs::is_regular_file(root_ / rel)) {
    ++unchanged_;
    Keep(rel, signature);
    return true;
  }
  auto bytes = make(error);
  if (!bytes) return false;
  // A new signature can still give the old bytes, for example after a source was merely touched;
  // the file then stays and just the signature moves on.
  if (auto old = ReadWhole(root_ / rel); old && *old == *bytes) {
    ++unchanged_;
  } else if (!WriteFile(rel, *bytes, error)) {
    return false;
  }
  Keep(rel, signature);
  return true;
}

bool TOutputTree::Finish(std::string& error) {
  std::error_code ec;
  for (const auto& [rel, signature] : previous_) {
    if (produced_.count(rel)) continue;
    if (fs::remove(root_ / rel, ec)) removed_.push_back(rel);
  }
  std::string state;
  for (const auto& [rel, signature] : produced_) state += rel + "\t" + signature + "\n";
  if (auto old = ReadWhole(root_ / kStateFileName); old && *old == state) return true;
  if (!WriteFile(kStateFileName, state, error)) return false;
  // WriteFile has just added the state file as the last entry, so pop_back takes off exactly that
  // one.
  written_.pop_back();  // bookkeeping, not part of what the build changed
  return true;
}

}  // namespace catalogue
