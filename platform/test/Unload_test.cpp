// SPDX-License-Identifier: GPL-2.0-or-later
// The platform layer inside a loaded module: PluginDir names the module's
// folder, and the module unloads after it has used the message queues.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Maps() {
  std::ifstream in("/proc/self/maps");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(Module, FindsItsFolderAndUnloadsAfterUsingMessageQueues) {
  std::string so = std::filesystem::canonical(PROBE_SO).string();
  void* module = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto dir = reinterpret_cast<void (*)(char*, size_t)>(dlsym(module, "probe_plugin_dir"));
  auto roundTrip = reinterpret_cast<int (*)()>(dlsym(module, "probe_round_trip"));
  ASSERT_NE(dir, nullptr);
  ASSERT_NE(roundTrip, nullptr);
  char buf[4096];
  dir(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), std::filesystem::path(so).parent_path().string() + "/");
  EXPECT_EQ(roundTrip(), 1);
  ASSERT_NE(Maps().find(so), std::string::npos);
  ASSERT_EQ(dlclose(module), 0);
  EXPECT_EQ(Maps().find(so), std::string::npos);  // really unloaded, with this thread still running
}
