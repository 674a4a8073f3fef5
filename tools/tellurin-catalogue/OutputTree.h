// The server tree being built, written so that a rebuild touches only what
// changed: a file is replaced only when its bytes differ, a copy only when
// its source's size or time differ, and a converted file only when the
// signature of what it is made from differs from the last build's.  The
// signatures live in a state file at the top of the tree; files the last
// build made and this one does not are removed.  Every write goes through a
// work name and a rename, so a file is either the old one or the new one.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

inline constexpr const char* kStateFileName = ".tellurin-catalogue";

class TOutputTree {
 public:
  explicit TOutputTree(std::filesystem::path root);

  // rel: "/"-separated path under the root.  Each returns false with error
  // set when the file could not be written.
  bool Put(const std::string& rel, const std::string& bytes, std::string& error);
  bool PutCopy(const std::string& rel, const std::filesystem::path& source, std::string& error);
  // make() gives the bytes (or nullopt with error set); it runs only when
  // the file is missing or its signature changed.
  bool PutMade(const std::string& rel, const std::string& signature,
               const std::function<std::optional<std::string>(std::string& error)>& make, std::string& error);
  // Removes what the last build made and this one did not, saves the state.
  bool Finish(std::string& error);

  const std::vector<std::string>& Written() const { return written_; }
  const std::vector<std::string>& Removed() const { return removed_; }
  size_t Unchanged() const { return unchanged_; }

 private:
  bool WriteFile(const std::string& rel, const std::string& bytes, std::string& error);
  void Keep(const std::string& rel, const std::string& signature);

  std::filesystem::path root_;
  std::map<std::string, std::string> previous_, produced_;  // rel -> signature
  std::vector<std::string> written_, removed_;
  size_t unchanged_ = 0;
};

// Size and modification time of a file as text, "" when it is missing.
std::string FileStamp(const std::filesystem::path& path);

}  // namespace catalogue
