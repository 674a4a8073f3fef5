// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Messages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {
namespace detail {

// Carries messages between threads through one locked queue per receiving thread. A post appends
// the message with its target's state and wakes the waiting owner, which later pops it and runs
// the handler without holding the lock. The registry holds queues weakly; the target states own
// them, and the states in turn are shared by targets, posters and queued items. The alive flag,
// checked under the queue mutex on posting and on dispatch, ends delivery once a target is
// destroyed.
struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::pair<std::shared_ptr<TargetState>, Message>> queue;
};

struct TargetState {
  std::shared_ptr<ThreadQueue> queue;
  std::thread::id owner;
  MessageTarget::Handler handler;  // set once, read on the owner thread
  bool alive = true;               // guarded by queue->mutex
};

}  // namespace detail

namespace {

using detail::TargetState;
using detail::ThreadQueue;

// Queues are found by a number of the thread's own. No thread_local object
// with a destructor is used: in a shared library such an object would keep
// dlclose from unloading the library while the thread lives.
uint64_t ThreadNumber() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t number = 0;
  // Zero marks a thread without a number yet, which is why the counter starts at 1. Unlike a
  // std::thread::id, a number is not given again after its thread ends.
  if (number == 0) number = next++;
  return number;
}

std::mutex g_registry_mutex;
std::unordered_map<uint64_t, std::weak_ptr<ThreadQueue>> g_queues;

// The calling thread's queue; created when create is set, else null when the
// thread has no live target.
std::shared_ptr<ThreadQueue> CurrentQueue(bool create) {
  uint64_t me = ThreadNumber();
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto it = g_queues.find(me);
  if (it != g_queues.end()) {
    if (std::shared_ptr<ThreadQueue> q = it->second.lock()) return q;
  }
  if (!create) return nullptr;
  // Entries whose queue is gone are swept out when a new one is made, so ended threads do not pile
  // up in the map.
  for (auto i = g_queues.begin(); i != g_queues.end();)
    i = i->second.expired() ? g_queues.erase(i) : std::next(i);
  auto q = std::make_shared<ThreadQueue>();
  g_queues[me] = q;
  return q;
}

std::mutex g_pump_mutex;
std::shared_ptr<const std::function<void()>> g_pump;

bool PostTo(const std::shared_ptr<TargetState>& state, Message m) {
  if (!state) return false;
  ThreadQueue& q = *state->queue;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    // Check and append share one lock with the destructor's purge; otherwise a message could enter
    // the queue after its target was cleared from it.
    if (!state->alive) return false;
    q.queue.emplace_back(state, std::move(m));
  }
  q.arrived.notify_all();
  return true;
}

}  // namespace

bool MessagePoster::Post(Message m) const { return PostTo(state_, std::move(m)); }

bool MessagePoster::Post(uint32_t msg, intptr_t wParam, intptr_t lParam, std::vector<uint8_t> data) const {
  Message m;
  m.msg = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.data = std::move(data);
  return PostTo(state_, std::move(m));
}

MessageTarget::MessageTarget(Handler handler) : state_(std::make_shared<TargetState>()) {
  state_->queue = CurrentQueue(true);
  state_->owner = std::this_thread::get_id();
  state_->handler = std::move(handler);
}

MessageTarget::~MessageTarget() {
  ThreadQueue& q = *state_->queue;
  std::deque<std::pair<std::shared_ptr<TargetState>, Message>> dropped;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    state_->alive = false;
    // Queued items own the state and the state owns the queue, so removing them also breaks an
    // ownership cycle.
    for (auto it = q.queue.begin(); it != q.queue.end();) {
      if (it->first == state_) {
        dropped.push_back(std::move(*it));
        it = q.queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  // dropped (and the messages' payloads) are freed here, outside the lock.
}

MessagePoster MessageTarget::Poster() const { return MessagePoster(state_); }

std::thread::id MessageTarget::OwnerThread() const { return state_->owner; }

void ProcessPendingMessages() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue(false);
  size_t count = 0;
  if (q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    count = q->queue.size();
  }
  for (; q && count > 0; --count) {
    std::pair<std::shared_ptr<TargetState>, Message> item;
    {
      std::lock_guard<std::mutex> lock(q->mutex);
      // A nested call or a destroyed target may already have removed messages that were counted
      // above.
      if (q->queue.empty()) break;
      item = std::move(q->queue.front());
      q->queue.pop_front();
      if (!item.first->alive) continue;
    }
    // item keeps the state, and with it the handler, alive even when the handler destroys its own
    // target.
    if (item.first->handler) item.first->handler(item.second);
  }
  std::shared_ptr<const std::function<void()>> pump;
  {
    std::lock_guard<std::mutex> lock(g_pump_mutex);
    // The copy keeps the hook alive while it runs, even if another thread replaces it meanwhile.
    pump = g_pump;
  }
  if (pump && *pump) (*pump)();
}

bool WaitForMessages(int timeoutMs) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue(false);
  if (!q) {
    // No target on this thread: nothing can be posted to it.
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  std::unique_lock<std::mutex> lock(q->mutex);
  // Testing the queue itself covers spurious wake-ups and messages that came before the wait.
  auto ready = [&] { return !q->queue.empty(); };
  if (timeoutMs < 0) {
    q->arrived.wait(lock, ready);
    return true;
  }
  return q->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

bool HasPendingMessages() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue(false);
  if (!q) return false;
  std::lock_guard<std::mutex> lock(q->mutex);
  return !q->queue.empty();
}

void SetToolkitPump(std::function<void()> pump) {
  std::shared_ptr<const std::function<void()>> next;
  // An empty function is stored as null, which is what ToolkitPumpInstalled tests.
  if (pump) next = std::make_shared<const std::function<void()>>(std::move(pump));
  std::lock_guard<std::mutex> lock(g_pump_mutex);
  g_pump = std::move(next);
}

bool ToolkitPumpInstalled() {
  std::lock_guard<std::mutex> lock(g_pump_mutex);
  return static_cast<bool>(g_pump);
}

}  // namespace platform
