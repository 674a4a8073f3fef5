// SPDX-License-Identifier: GPL-2.0-or-later
#include "comKit.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "PortTrace.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

namespace {

constexpr int kWriteStallMs = 5000;

struct PortState {
  std::mutex mutex;     // one reader or writer at a time per port
  std::string pending;  // bytes read from the device, not yet consumed
  size_t pos = 0;       // consumed part of pending
  bool hungUp = false;
};

// Every port that OpenPort opened and ClosePort has not closed yet.
struct PortTable {
  std::mutex mutex;
  std::map<int, std::shared_ptr<PortState>> ports;
};
PortTable g_table;
std::atomic<LineSieve> g_sieve{nullptr};

// The caller shares ownership, so the state and its mutex outlive a ClosePort that erases the
// entry during the call.
std::shared_ptr<PortState> StateOf(int handle) {
  std::lock_guard<std::mutex> lock(g_table.mutex);
  auto it = g_table.ports.find(handle);
  return it == g_table.ports.end() ? nullptr : it->second;
}

bool IsHangUp(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE || err == EBADF; }

// Waits for input on fd until the deadline (only a look when lastChance) and
// appends what arrives to state.pending.
enum class Fill { Data, Timeout, Lost };

Fill FillBuffer(int fd, PortState& state, int64_t deadline, bool lastChance) {
  for (;;) {
    int64_t left = deadline - platform::MonotonicMs();
    // poll would take a negative time as no limit; 0 still picks up bytes that have already
    // arrived.
    if (left < 0 || lastChance) left = 0;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fill::Lost;
    }
    if (r == 0) return Fill::Timeout;
    if (p.revents & POLLNVAL) return Fill::Lost;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      // The buffer is emptied only when nothing unread is left in it, so unread bytes keep their
      // place and order.
      if (state.pos == state.pending.size()) {
        state.pending.clear();
        state.pos = 0;
      }
      state.pending.append(buf, static_cast<size_t>(n));
      return Fill::Data;
    }
    if (n == 0 || IsHangUp(errno)) {
      state.hungUp = true;
      return Fill::Lost;
    }
    if (errno != EAGAIN && errno != EINTR) return Fill::Lost;
    // Readiness without bytes is tried again while time is left; without this exit a last look
    // could go round for ever.
    if (left == 0) return Fill::Timeout;
  }
}

bool WriteBytes(int handle, const char* data, size_t len) {
  std::shared_ptr<PortState> state = StateOf(handle);
  if (handle < 0) return false;
  size_t done = 0;
  int64_t stallSince = platform::MonotonicMs();
  while (done < len) {
    ssize_t n = write(handle, data + done, len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // The limit counts from the last progress, not from the call: a device that takes some bytes
      // every 4 s may need minutes for a long text and still succeed.
      stallSince = platform::MonotonicMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (state && IsHangUp(errno)) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->hungUp = true;
      }
      return false;
    }
    int64_t left = stallSince + kWriteStallMs - platform::MonotonicMs();
    if (left <= 0) return false;
    pollfd p{handle, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLNVAL | POLLERR))) return false;
    // If POLLOUT is set as well, the loop goes on and the next write decides.
    if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLOUT)) {
      if (state) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->hungUp = true;
      }
      return false;
    }
  }
  return true;
}

}  // namespace

int OpenPort(const std::string& name, int baud, uint8_t parity) {
  std::string path = platform::ResolvePortName(name);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd = platform::OpenSerialDevice(path, baud, parity);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> lock(g_table.mutex);
  g_table.ports[fd] = std::make_shared<PortState>();
  return fd;
}

void ClosePort(int& handle) {
  if (handle < 0) return;
  platform::SetModemLines(handle, true, true);
  {
    // The entry goes before the descriptor is closed: the system may give the same number to the
    // next open at once, and a late erase could then remove the new port's state.
    std::lock_guard<std::mutex> lock(g_table.mutex);
    g_table.ports.erase(handle);
  }
  platform::CloseSerialDevice(handle);
  handle = -1;
}

bool ReadLine(int handle, std::string& line, int timeoutMs, bool keepEmptyLines) {
  line.clear();
  int64_t deadline = platform::MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
  std::shared_ptr<PortState> state = StateOf(handle);
  if (!state) {
    // No open port: nothing can arrive; the wait runs out as the limit says.
    for (int64_t left; (left = deadline - platform::MonotonicMs()) > 0;)
      poll(nullptr, 0, static_cast<int>(left));
    return false;
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  const LineSieve sieve = keepEmptyLines ? nullptr : g_sieve.load();
  int setAside = 0;  // lines still to set aside, empty ones included
  char previous = 0;
  bool lastChance = false;
  for (;;) {
    while (state->pos < state->pending.size()) {
      char c = state->pending[state->pos++];
      line += c;
      if (c == '\n' && previous == '\r') {
        line.resize(line.size() - 2);
        if (setAside == 0 && sieve && !line.empty()) setAside = sieve(line);
        if (setAside > 0) {
          --setAside;
          porttrace::SetAside(line);
          line.clear();
        } else if (!line.empty() || keepEmptyLines) {
          if (!porttrace::DataPhase::On()) porttrace::Received(line);
          return true;
        }
      }
      previous = c;
    }
    if (state->hungUp || lastChance) return false;
    if (platform::MonotonicMs() >= deadline) lastChance = true;
    Fill f = FillBuffer(handle, *state, deadline, lastChance);
    if (f == Fill::Lost) return false;
    if (f == Fill::Timeout) lastChance = true;
  }
}

void SetLineSieve(LineSieve sieve) { g_sieve = sieve; }

bool WriteText(int handle, const void* data, size_t len) {
  return WriteBytes(handle, static_cast<const char*>(data), len);
}

bool WriteText(int handle, const std::string& text) {
  porttrace::Sent(text);
  return WriteBytes(handle, text.data(), text.size());
}

bool WriteLine(int handle, const std::string& text) { return WriteText(handle, text + "\r\n"); }

void DiscardInput(int handle) {
  std::shared_ptr<PortState> state = StateOf(handle);
  if (!state) return;
  std::lock_guard<std::mutex> lock(state->mutex);
  // Both places are emptied under the port's mutex, so a ReadLine on another thread cannot move
  // bytes from one to the other in between.
  tcflush(handle, TCIFLUSH);
  state->pending.clear();
  state->pos = 0;
}

bool DeviceHungUp(int fd) {
  pollfd p{fd, 0, 0};
  return fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool PortHungUp(int handle) {
  std::shared_ptr<PortState> state = StateOf(handle);
  if (!state) return false;
  std::lock_guard<std::mutex> lock(state->mutex);
  // A phone unplugged or restarted between two exchanges is seen without traffic.
  if (!state->hungUp && DeviceHungUp(handle)) state->hungUp = true;
  return state->hungUp;
}

void CloseAllPorts() {
  // The handles are copied first because ClosePort locks the table itself and erases from the map.
  std::vector<int> handles;
  {
    std::lock_guard<std::mutex> lock(g_table.mutex);
    for (const auto& entry : g_table.ports) handles.push_back(entry.first);
  }
  for (int handle : handles) ClosePort(handle);
}
