// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Paths.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

// Finds the folder of the binary that holds this code and picks writable folders for settings and
// cache. PluginDir prefers the override, then the kept result of one search through the dynamic
// linker; the mutex guards both strings. ConfigDir and CacheDir use that folder when it can be
// written and otherwise fall back to the user's XDG folder, created on demand. Folder strings end
// in a slash, so a file name can be appended directly.
std::mutex g_mutex;
std::string g_override;
std::string g_found;

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "./";
  return file.substr(0, slash + 1);
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the text is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string FindOwnFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  // The address of this very function tells the linker which module is meant: a shared library is
  // found rather than the program that loaded it.
  void* self = reinterpret_cast<void*>(&FindOwnFolder);
  std::string file;
  if (dladdr1(self, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0) {
    // The main program's link map has an empty name; use its real path.
    if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
      file = map->l_name;
    else if (info.dli_fname != nullptr && map == nullptr)
      file = info.dli_fname;
  }
  if (file.empty()) file = ExecutablePath();
  char real[PATH_MAX];
  if (!file.empty() && realpath(file.c_str(), real) != nullptr) file = real;
  return FolderOf(file);
}

bool MakeDirs(const std::string& dir) {
  std::string part;
  for (size_t i = 0; i < dir.size(); ++i) {
    part += dir[i];
    // Skips the root slash: "/a/b/" makes "/a/", then "/a/b/".
    if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) {
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st {};
  // EEXIST also comes for a plain file, so the end result is checked to be a directory.
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string XdgDir(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  // A relative or empty value is ignored; "/data" gives "/data/zorvik/".
  if (v != nullptr && v[0] == '/') return WithSlash(v) + "zorvik/";
  const char* home = std::getenv("HOME");
  std::string h = (home != nullptr && home[0] == '/') ? home : "/tmp";
  return WithSlash(h) + fallback + "/zorvik/";
}

// The user's own folder of the program holds traces, settings and copies of
// phone files: only the user may look in, also when an older program or
// another tool made it open to all.
void MakePrivateDirs(const std::string& dir) {
  if (!MakeDirs(dir)) return;
  struct stat st {};
  // Group and other bits are dropped, 0755 becoming 0700, and only on a folder owned by the
  // effective user.
  if (stat(dir.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    chmod(dir.c_str(), st.st_mode & 0700);
}

std::string WritableOr(const char* variable, const char* fallback) {
  std::string dir = PluginDir();
  if (access(dir.c_str(), W_OK | X_OK) == 0) return dir;
  std::string alt = XdgDir(variable, fallback);
  MakePrivateDirs(alt);
  return alt;
}

}  // namespace

std::string PluginDir() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_override.empty()) return g_override;
  if (g_found.empty()) g_found = FindOwnFolder();
  return g_found;
}

void SetPluginDir(std::string dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Empty text stays empty in WithSlash, which clears the override; g_found is left alone and
  // serves again.
  g_override = WithSlash(std::move(dir));
}

std::string ConfigDir() { return WritableOr("XDG_CONFIG_HOME", ".config"); }
std::string CacheDir() { return WritableOr("XDG_CACHE_HOME", ".cache"); }
std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::string UserCacheDir() {
  std::string dir = XdgDir("XDG_CACHE_HOME", ".cache");
  MakeDirs(dir);
  return dir;
}

std::string_view ExtensionOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" gives nothing, "a.b/c.tar.gz" gives
  // ".gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace platform
