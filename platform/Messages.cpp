#include "platform/Messages.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace platform {
namespace detail {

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

std::shared_ptr<ThreadQueue>& CurrentQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  return queue;
}

std::mutex g_pump_mutex;
std::shared_ptr<const std::function<void()>> g_pump;

bool PostTo(const std::shared_ptr<TargetState>& state, Message m) {
  if (!state) return false;
  ThreadQueue& q = *state->queue;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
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
  state_->queue = CurrentQueue();
  state_->owner = std::this_thread::get_id();
  state_->handler = std::move(handler);
}

MessageTarget::~MessageTarget() {
  ThreadQueue& q = *state_->queue;
  std::deque<std::pair<std::shared_ptr<TargetState>, Message>> dropped;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    state_->alive = false;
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
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  size_t count;
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    count = q->queue.size();
  }
  for (; count > 0; --count) {
    std::pair<std::shared_ptr<TargetState>, Message> item;
    {
      std::lock_guard<std::mutex> lock(q->mutex);
      if (q->queue.empty()) break;
      item = std::move(q->queue.front());
      q->queue.pop_front();
      if (!item.first->alive) continue;
    }
    if (item.first->handler) item.first->handler(item.second);
  }
  std::shared_ptr<const std::function<void()>> pump;
  {
    std::lock_guard<std::mutex> lock(g_pump_mutex);
    pump = g_pump;
  }
  if (pump && *pump) (*pump)();
}

bool WaitForMessages(int timeoutMs) {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  std::unique_lock<std::mutex> lock(q->mutex);
  auto ready = [&] { return !q->queue.empty(); };
  if (timeoutMs < 0) {
    q->arrived.wait(lock, ready);
    return true;
  }
  return q->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

bool HasPendingMessages() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q->mutex);
  return !q->queue.empty();
}

void SetToolkitPump(std::function<void()> pump) {
  std::shared_ptr<const std::function<void()>> next;
  if (pump) next = std::make_shared<const std::function<void()>>(std::move(pump));
  std::lock_guard<std::mutex> lock(g_pump_mutex);
  g_pump = std::move(next);
}

}  // namespace platform
