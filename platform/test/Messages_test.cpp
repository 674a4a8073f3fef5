// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

struct Seen {
  std::vector<intptr_t> values;
  std::vector<std::thread::id> threads;
};

// The handler keeps a reference, so the Seen object must outlive the target; the tests declare it
// first for that reason. It takes no lock because handlers run on the pumping thread alone.
MessageTarget::Handler Recorder(Seen& seen) {
  return [&seen](const Message& m) {
    seen.values.push_back(m.wParam);
    seen.threads.push_back(std::this_thread::get_id());
  };
}

}  // namespace

TEST(Messages, PostsFromOtherThreadsRunOnTheOwnerInOrderOnlyWhenPumped) {
  Seen seen;
  MessageTarget target(Recorder(seen));
  MessagePoster poster = target.Poster();
  std::thread worker([poster] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(poster.Post(1, i));
  });
  // Joining first means all 1000 posts are queued before the checks, so the empty result below
  // cannot be a matter of timing.
  worker.join();
  EXPECT_TRUE(seen.values.empty());  // nothing runs before the owner pumps
  EXPECT_TRUE(HasPendingMessages());
  ProcessPendingMessages();
  ASSERT_EQ(seen.values.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(seen.values[i], i);
    EXPECT_EQ(seen.threads[i], std::this_thread::get_id());
  }
  EXPECT_FALSE(HasPendingMessages());
}

TEST(Messages, PayloadTravelsWithTheMessage) {
  std::vector<uint8_t> got;
  MessageTarget target([&](const Message& m) { got = m.data; });
  ASSERT_TRUE(target.Post(Message{7, 3, 0, {1, 2, 3}}));
  ProcessPendingMessages();
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Messages, AnotherThreadsPumpDoesNotDispatchOurMessages) {
  Seen seen;
  MessageTarget target(Recorder(seen));
  target.Post(Message{1, 5});
  // The pump serves the queue of the thread that calls it, so this one finds nothing and the
  // message with wParam 5 stays queued for the owner.
  std::thread other([] { ProcessPendingMessages(); });
  other.join();
  EXPECT_TRUE(seen.values.empty());
  ProcessPendingMessages();
  EXPECT_EQ(seen.values, std::vector<intptr_t>{5});
}

TEST(Messages, PostsToADestroyedTargetAreDropped) {
  Seen seen;
  // The optional lets the test end the target's life at a chosen point while the poster lives on.
  std::optional<MessageTarget> target;
  target.emplace(Recorder(seen));
  MessagePoster poster = target->Poster();
  ASSERT_TRUE(poster.Post(1, 1));
  target.reset();  // queued message dropped with it
  EXPECT_FALSE(poster.Post(1, 2));
  EXPECT_FALSE(HasPendingMessages());
  ProcessPendingMessages();
  EXPECT_TRUE(seen.values.empty());
}

TEST(Messages, PostingWhileTheTargetIsDestroyedIsSafe) {
  // Repeated rounds give the race between Post and the destructor several chances to show itself.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> handled{0};
    auto target = std::make_unique<MessageTarget>([&](const Message&) { ++handled; });
    MessagePoster poster = target->Poster();
    std::atomic<bool> go{true};
    std::thread worker([&] {
      while (go) poster.Post(1);
    });
    ProcessPendingMessages();
    target.reset();
    int after = handled;
    ProcessPendingMessages();
    EXPECT_EQ(handled, after);  // nothing dispatched for the dead target
    // The worker uses go and poster by reference, so it must be stopped and joined before the
    // round's locals disappear.
    go = false;
    worker.join();
  }
}

TEST(Messages, AHandlerMayDestroyItsOwnTarget) {
  int calls = 0;
  std::unique_ptr<MessageTarget> target;
  target = std::make_unique<MessageTarget>([&](const Message&) {
    ++calls;
    // This destroys the target whose handler is still running, so the pump may not touch the
    // target after the handler returns. The second queued message goes with it, which keeps calls
    // at 1.
    target.reset();
  });
  target->Post(Message{1});
  MessagePoster poster = target->Poster();
  poster.Post(1);
  ProcessPendingMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(poster.Post(1));
}

TEST(Messages, ReentrantPumpingKeepsThePostingOrder) {
  std::vector<intptr_t> order;
  MessageTarget target([&](const Message& m) {
    order.push_back(m.wParam);
    // Message 0 pumps while 1 to 4 are still queued. Whichever pump delivers those, each must run
    // once and in order.
    if (m.wParam == 0) ProcessPendingMessages();  // a handler that pumps again
  });
  for (int i = 0; i < 5; ++i) target.Post(Message{1, i});
  ProcessPendingMessages();
  EXPECT_EQ(order, (std::vector<intptr_t>{0, 1, 2, 3, 4}));
}

TEST(Messages, MessagesPostedDuringDispatchWaitForTheNextPump) {
  std::vector<intptr_t> order;
  MessageTarget* self = nullptr;
  MessageTarget target([&](const Message& m) {
    order.push_back(m.wParam);
    // Values 0, 1 and 2 each post their successor and 3 posts none, so the chain needs four pumps.
    // A pump that also took new messages would run all of it at once, and a handler that always
    // reposts would never let it return.
    if (m.wParam < 3) self->Post(Message{1, m.wParam + 1});
  });
  self = &target;
  target.Post(Message{1, 0});
  ProcessPendingMessages();
  EXPECT_EQ(order, std::vector<intptr_t>{0});
  ProcessPendingMessages();
  ProcessPendingMessages();
  ProcessPendingMessages();
  EXPECT_EQ(order, (std::vector<intptr_t>{0, 1, 2, 3}));
}

TEST(Messages, WaitingEndsWhenSomethingIsPosted) {
  Seen seen;
  MessageTarget target(Recorder(seen));
  // A limit of 0 only polls: with an empty queue it returns false at once.
  EXPECT_FALSE(WaitForMessages(0));
  MessagePoster poster = target.Poster();
  std::thread worker([poster] { poster.Post(1, 42); });
  // The post may land before or after the wait begins; both must end it, since -1 sets no time
  // limit.
  EXPECT_TRUE(WaitForMessages(-1));
  worker.join();
  ProcessPendingMessages();
  EXPECT_EQ(seen.values, std::vector<intptr_t>{42});
}

TEST(Messages, TheToolkitPumpRunsAfterOurMessages) {
  std::vector<std::string> order;
  MessageTarget target([&](const Message&) { order.push_back("message"); });
  SetToolkitPump([&] { order.push_back("toolkit"); });
  target.Post(Message{1});
  ProcessPendingMessages();
  // The hook refers to the local order vector, so it has to be removed before the test returns.
  // The pump after it proves the removal, as no second "toolkit" appears.
  SetToolkitPump(nullptr);
  ProcessPendingMessages();
  EXPECT_EQ(order, (std::vector<std::string>{"message", "toolkit"}));
}
