// SPDX-License-Identifier: GPL-2.0-or-later
// Two pseudo-terminals joined by a serial line of the simulated phone's kind
// (its speed and one-way delay), so that two programs can talk over it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace phonesim {

class PacedRelay {
 public:
  PacedRelay(long baud, std::chrono::milliseconds latency);  // throws std::system_error
  ~PacedRelay();
  PacedRelay(const PacedRelay&) = delete;
  PacedRelay& operator=(const PacedRelay&) = delete;

  // The terminals at the two ends, to be opened by the two programs.
  std::string endA() const;
  std::string endB() const;
  // Bytes end A has put on the line so far.
  long long sentByA() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace phonesim
