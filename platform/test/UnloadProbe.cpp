// SPDX-License-Identifier: GPL-2.0-or-later
// A small loadable module built from the platform layer, for the unload test.
#include <cstring>
#include <string>
#include <thread>

#include "platform/Messages.h"
#include "platform/Paths.h"

extern "C" {

// Copies PluginDir() as the module sees it into buf.
void probe_plugin_dir(char* buf, size_t size) {
  std::string dir = platform::PluginDir();
  std::strncpy(buf, dir.c_str(), size - 1);
  buf[size - 1] = '\0';
}

// A target on the calling thread, a post from a worker, one pump; the number
// of messages handled.
int probe_round_trip() {
  int handled = 0;
  platform::MessageTarget target([&](const platform::Message& m) { handled += static_cast<int>(m.wParam); });
  platform::MessagePoster poster = target.Poster();
  std::thread worker([poster] { poster.Post(1, 1); });
  worker.join();
  platform::ProcessPendingMessages();
  return handled;
}
}
