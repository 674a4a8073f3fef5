// SPDX-License-Identifier: GPL-2.0-or-later
// The server tree being built, written so that a rebuild touches only what
// changed: a file is replaced only when its bytes differ, a copy only when
// its source's size or time differ, and a converted file only when the
// signature of what it is made from differs from the last build's.  The
// signatures live in a state file at the top of the tree; files the last
// build made and this one does not are removed.
//
// A build has one durable point.  Every file is first written into a work
// folder at the top of the tree, the tree itself untouched; Finish flushes
// them all to disk at once and only then renames each over its name, in the
// order they were given, the last one (the catalogue) after the folders of
// all the others are on disk; what the build no longer makes is removed
// after it.  So a server reading the tree meanwhile never sees a half-written
// file, a reader of the new catalogue finds every file it names, and a build
// that fails before Finish leaves the old tree as it was.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

inline constexpr const char* kStateFileName = ".tellurin-catalogue";
inline constexpr const char* kWorkFolderName = ".tellurin-catalogue.work";

class TOutputTree {
 public:
  // Removes a work folder a broken-off build left behind.
  explicit TOutputTree(std::filesystem::path root);
  ~TOutputTree();  // removes the work folder
  TOutputTree(const TOutputTree&) = delete;
  TOutputTree& operator=(const TOutputTree&) = delete;

  // rel: "/"-separated path under the root.  Each returns false with error
  // set when the file cannot be had (its source, what make gives); what
  // changed is written in Finish.
  bool Put(const std::string& rel, const std::string& bytes, std::string& error);
  // What PutCopy needs to know of a copy: found without changing the tree,
  // so that many can be looked at at once.
  struct TCopyLook {
    std::filesystem::path Source;
    struct stat Stat {};  // the source's
    std::string Stamp;    // FileStamp of the source, "" when it cannot be read
    std::string Error;
    bool Unchanged = false;  // the tree's file has the source's size and time
  };
  TCopyLook LookAtCopy(const std::string& rel, const std::filesystem::path& source) const;
  bool PutCopy(const std::string& rel, const TCopyLook& look, std::string& error);
  // True when PutMade would call make for rel with this signature.
  bool NeedsMaking(const std::string& rel, const std::string& signature) const;
  // make() gives the bytes (or nullopt with error set); it runs only when
  // the file is missing or its signature changed.
  bool PutMade(const std::string& rel, const std::string& signature,
               const std::function<std::optional<std::string>(std::string& error)>& make, std::string& error);
  // Keeps rel as the last build made it, NeedsMaking having said no.
  void KeepMade(const std::string& rel, const std::string& signature);
  // Puts what was written in place, removes what the last build made and
  // this one did not, saves the state.
  bool Finish(std::string& error);

  const std::vector<std::string>& Written() const { return written_; }
  const std::vector<std::string>& Removed() const { return removed_; }
  size_t Unchanged() const { return unchanged_; }

 private:
  // What a file written in Finish holds: Bytes, or a copy of Source.
  struct TContent {
    std::string Bytes;
    std::filesystem::path Source;
    std::array<struct timespec, 2> Times;  // the copy's access and change times
  };

  std::filesystem::path WorkPath(size_t index) const;
  void Queue(const std::string& rel, TContent content);
  bool WriteWork(size_t index) const;
  bool WriteAndSync(std::string& error) const;
  bool PutInPlace(size_t from, size_t to, std::string& error);
  bool SaveState(std::string& error);
  void Keep(const std::string& rel, const std::string& signature);

  std::filesystem::path root_, work_;
  std::map<std::string, std::string> previous_, produced_;  // rel -> signature
  std::vector<std::string> written_, removed_;
  std::vector<TContent> pending_;  // what each of written_ holds
  size_t unchanged_ = 0;
};

// Size and modification time of a file as text, "" when it is missing.
std::string FileStamp(const std::filesystem::path& path);
std::string Stamp(const struct stat& st);

}  // namespace catalogue
