// SPDX-License-Identifier: GPL-2.0-or-later
// Per-thread message queues: the stand-in for a hidden window that belongs to
// one thread. Any thread posts; only the owner thread dispatches, inside
// ProcessPendingMessages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

struct Message {
  uint32_t msg = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  std::vector<uint8_t> data;  // payload owned by the message
};

namespace detail {
struct TargetState;
}

// A copyable address of a MessageTarget, safe to keep and use on any thread
// for as long as wanted: posts to a target that is destroyed (or being
// destroyed) are dropped and return false.
class MessagePoster {
 public:
  MessagePoster() = default;
  bool Post(Message m) const;
  bool Post(uint32_t msg, intptr_t wParam = 0, intptr_t lParam = 0, std::vector<uint8_t> data = {}) const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  friend class MessageTarget;
  explicit MessagePoster(std::shared_ptr<detail::TargetState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TargetState> state_;
};

// Bound to the thread that constructs it. Its handler runs only on that
// thread, inside ProcessPendingMessages, once per posted message, in the order
// of posting. Destroying the target (on any thread) drops its queued messages;
// a handler may destroy its own target.
class MessageTarget {
 public:
  using Handler = std::function<void(const Message&)>;
  explicit MessageTarget(Handler handler);
  ~MessageTarget();
  MessageTarget(const MessageTarget&) = delete;
  MessageTarget& operator=(const MessageTarget&) = delete;

  bool Post(Message m) const { return Poster().Post(std::move(m)); }
  MessagePoster Poster() const;
  std::thread::id OwnerThread() const;

 private:
  std::shared_ptr<detail::TargetState> state_;
};

// Dispatches the messages queued for the calling thread's targets (those that
// were queued when the call began; messages posted meanwhile wait for the next
// call), then runs the toolkit hook when one is installed. Re-entrant: a
// handler may call it again; messages are still dispatched in posting order.
void ProcessPendingMessages();

// Sleeps until a message is queued for the calling thread, or timeoutMs has
// passed (timeoutMs < 0: no limit). True when messages are pending. Toolkit
// events do not wake it: callers that must keep a window painted pass short
// limits and call ProcessPendingMessages between waits.
bool WaitForMessages(int timeoutMs);

// True when a message is queued for the calling thread.
bool HasPendingMessages();

// Installed by the host's GUI toolkit unit; run at the end of every
// ProcessPendingMessages (on whatever thread calls it: the hook itself decides
// whether it may run there). An empty function removes it.
void SetToolkitPump(std::function<void()> pump);

// True while a toolkit hook is installed.
bool ToolkitPumpInstalled();

}  // namespace platform
