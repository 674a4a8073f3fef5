// SPDX-License-Identifier: GPL-2.0-or-later
// Faults waiting for the commands they apply to; shared between the serving
// thread and the owner of the simulator.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/phone-sim/PhoneSim.h"

namespace phonesim {

class FaultBook {
 public:
  void add(Fault fault);
  void clear();
  // The first fault whose prefix the command begins with; uses up one of its times.
  std::optional<Fault> take(std::string_view command);

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

// A burst of bytes that no part of the protocol uses (no CR, LF or ASCII).
std::string lineNoise();

}  // namespace phonesim
