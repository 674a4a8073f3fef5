// SPDX-License-Identifier: GPL-2.0-or-later
// Every test process gets a cache folder of its own before main runs: the
// plug-in keeps per-device notes there (a cut upload's mark), and parallel
// tests whose pseudo-terminals reuse a device name must not read each
// other's. A test that sets XDG_CACHE_HOME itself still does so.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct OwnCache {
  std::string folder;
  OwnCache() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvik-test-cache-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder = pattern;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~OwnCache() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
} ownCache;

}  // namespace
