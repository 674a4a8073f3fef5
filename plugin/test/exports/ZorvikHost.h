// SPDX-License-Identifier: GPL-2.0-or-later
// A small host for the export tests: a private copy of the real zorvik.so in a
// folder of its own (so that its PluginDir, "Zorvik.ini" and ports/ links belong
// to the test), loaded with dlopen, its exports bound by name, and host
// callbacks that record what the plug-in reports.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fsplugin.h"
#include "platform/test/TestFiles.h"

namespace zorvik_test {

namespace fs = std::filesystem;

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// What the plug-in reported through the host's callbacks.
struct HostEvents {
  struct Log {
    int kind;
    std::string text;
  };
  std::mutex mutex;
  std::vector<Log> logs;
  std::vector<std::pair<std::string, int>> progress;  // source, percent
  // Runs inside the progress callback (for re-entry tests); its result is the answer.
  std::function<int()> onProgress;

  static HostEvents& Get() {
    static HostEvents e;
    return e;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    logs.clear();
    progress.clear();
    onProgress = nullptr;
  }
  std::vector<Log> Logs() {
    std::lock_guard<std::mutex> lock(mutex);
    return logs;
  }
  std::vector<int> Percents() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> percents;
    for (const auto& p : progress) percents.push_back(p.second);
    return percents;
  }
  bool Logged(int kind, const std::string& text) {
    for (const Log& l : Logs())
      if (l.kind == kind && l.text == text) return true;
    return false;
  }
};

inline int32_t TestProgress(int32_t, const char* source, const char*, int32_t percent) {
  HostEvents& e = HostEvents::Get();
  std::function<int()> hook;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    e.progress.emplace_back(source ? source : "", percent);
    hook = e.onProgress;
  }
  return hook ? hook() : 0;
}

inline void TestLog(int32_t, int32_t kind, const char* text) {
  HostEvents& e = HostEvents::Get();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.logs.push_back({kind, text ? text : ""});
}

// The real module, copied into dir and loaded from there.
class ZorvikHost {
 public:
  explicit ZorvikHost(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir);
    fs::copy_file(ZORVIK_SO, dir / "zorvik.so", fs::copy_options::overwrite_existing);
    handle_ = dlopen((dir / "zorvik.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    Bind(FsInit, "FsInit");
    Bind(FsFindFirst, "FsFindFirst");
    Bind(FsFindNext, "FsFindNext");
    Bind(FsFindClose, "FsFindClose");
    Bind(FsDisconnect, "FsDisconnect");
    Bind(FsGetDefRootName, "FsGetDefRootName");
    Bind(FsSetup, "FsSetup");
    Bind(FsConnect, "FsConnect");
    Bind(FsSendCommand, "FsSendCommand");
    Bind(FsVersion, "FsVersion");
    Bind(FsIsBusy, "FsIsBusy");
    // The file operations (may be absent while they are being written).
    Bind(FsGetFile, "FsGetFile", false);
    Bind(FsPutFile, "FsPutFile", false);
    Bind(FsDeleteFile, "FsDeleteFile", false);
    Bind(FsRenMovFile, "FsRenMovFile", false);
    Bind(FsExecuteFile, "FsExecuteFile", false);
    Bind(FsCompileJava, "FsCompileJava", false);
  }
  ~ZorvikHost() { Unload(); }
  ZorvikHost(const ZorvikHost&) = delete;
  ZorvikHost& operator=(const ZorvikHost&) = delete;

  // dlclose; the library's unload runs.
  void Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  // FsInit with the recording callbacks.
  int32_t Init(int32_t pluginNr = 7) { return FsInit(pluginNr, TestProgress, TestLog, nullptr); }
  const fs::path& dir() const { return dir_; }

  // The names FsFindNext gives after FsFindFirst on the folder, at most 1000.
  std::vector<std::string> Names(const char* folder) {
    std::vector<std::string> out;
    FsFindData fd;
    FsHandle h = FsFindFirst(folder, &fd);
    if (h == FS_INVALID_HANDLE) return out;
    while (FsFindNext(h, &fd) == FS_TRUE && out.size() < 1000) out.push_back(fd.cFileName);
    FsFindClose(h);
    return out;
  }

  decltype(&::FsInit) FsInit = nullptr;
  decltype(&::FsFindFirst) FsFindFirst = nullptr;
  decltype(&::FsFindNext) FsFindNext = nullptr;
  decltype(&::FsFindClose) FsFindClose = nullptr;
  decltype(&::FsGetFile) FsGetFile = nullptr;
  decltype(&::FsPutFile) FsPutFile = nullptr;
  decltype(&::FsDeleteFile) FsDeleteFile = nullptr;
  decltype(&::FsRenMovFile) FsRenMovFile = nullptr;
  decltype(&::FsDisconnect) FsDisconnect = nullptr;
  decltype(&::FsGetDefRootName) FsGetDefRootName = nullptr;
  decltype(&::FsExecuteFile) FsExecuteFile = nullptr;
  decltype(&::FsSetup) FsSetup = nullptr;
  decltype(&::FsConnect) FsConnect = nullptr;
  decltype(&::FsSendCommand) FsSendCommand = nullptr;
  decltype(&::FsVersion) FsVersion = nullptr;
  decltype(&::FsIsBusy) FsIsBusy = nullptr;
  decltype(&::FsCompileJava) FsCompileJava = nullptr;

 private:
  template <class F>
  void Bind(F& f, const char* name, bool required = true) {
    f = reinterpret_cast<F>(dlsym(handle_, name));
    if (!f && required) throw std::runtime_error(std::string("missing export ") + name);
  }
  fs::path dir_;
  void* handle_ = nullptr;
};

// Keeps every test of the process away from a display and from the user's own
// configuration: message boxes go to stderr, the settings dialog counts as
// cancelled, ports/ links and settings come only from the test's folders.
inline void IsolateEnvironment(const fs::path& home) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
}

}  // namespace zorvik_test
