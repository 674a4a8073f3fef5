// SPDX-License-Identifier: GPL-2.0-or-later
// A serial line between a new pseudo-terminal and an existing terminal,
// written apart from the simulated phone's own line so that the benchmarks
// can check that line against it: 8N1, a byte taken into a 16-byte FIFO,
// sent when the line is through with the one ahead, and handed on only
// once its ten bits are over, in slices of up to eight bytes as a UART's
// receiver does (the last byte of a burst at its own time).  It runs as a
// process of its own.
#pragma once

#include <memory>
#include <string>

namespace bench {

class StrictRelay {
 public:
  // farEnd: the terminal of the other side (the simulated phone's), opened
  // and set raw here.  Throws std::system_error.
  StrictRelay(const std::string& farEnd, long baud);
  ~StrictRelay();
  StrictRelay(const StrictRelay&) = delete;
  StrictRelay& operator=(const StrictRelay&) = delete;

  // The terminal for the host side.
  std::string nearEnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bench
