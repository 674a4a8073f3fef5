// SPDX-License-Identifier: GPL-2.0-or-later
// The protocol trace for bug reports: every command sent and every line
// received, with a monotonic time stamp and its direction; the data blocks of
// transfers only by size and CRC. Off unless a file is opened.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace porttrace {

// Traces into path (appended to, made 0600), after a line that says the
// trace holds the serial number and file names; an empty path ends the
// trace. False when the file cannot be opened (the trace is then off).
bool Open(const std::string& path);
bool Active();

// Text sent or received, shown with CR, LF and other control bytes escaped.
void Sent(std::string_view bytes);
void Received(std::string_view bytes);
// A line the phone sent of its own accord, set aside from the reply.
void SetAside(std::string_view line);
// A data block of a transfer: direction '>' or '<', its size and CRC-32.
void Block(char direction, const void* data, size_t size);

// A flag of the calling thread, on while one of its scopes lives.
template <int Which>
class ThreadScope {
 public:
  ThreadScope() { ++Depth(); }
  ~ThreadScope() { --Depth(); }
  ThreadScope(const ThreadScope&) = delete;
  ThreadScope& operator=(const ThreadScope&) = delete;
  static bool On() { return Depth() > 0; }

 private:
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
};

// While a download's data flow, the port leaves what it receives to the
// transfer code, which traces the records as blocks.
using DataPhase = ThreadScope<0>;
// While an upload block is written, the port does not trace it: the
// transfer code traced it as a block.
using BlockWrite = ThreadScope<1>;

}  // namespace porttrace
