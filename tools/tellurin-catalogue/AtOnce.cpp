// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/AtOnce.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace catalogue {

namespace {

// The cores this process may use (taskset, a container's share), not all
// the machine has.
size_t Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<size_t>(CPU_COUNT(&set));
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace

void ForEachAtOnce(size_t count, const std::function<void(size_t)>& work) {
  const size_t threads = std::min(count, Cores());
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
}

}  // namespace catalogue
