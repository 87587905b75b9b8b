/*
 * Tests a queue that runs its work on one worker thread, covering order, capacity, shutdown and
 * signals. Several tests park the worker on a gate: the first item reports that it has started and
 * then waits, so the items behind it stay queued until the test releases it. An empty sync serves
 * as a barrier, returning after the work queued before it.
 */
#include "SerialQueue.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkInOrderOnOneNamedThread) {
    SerialQueue queue("test.queue");
    std::vector<int> order;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            // Both worker and order are touched on the queue's thread alone until the sync below,
            // so they need no lock.
            if (i == 0) worker = std::this_thread::get_id();
            EXPECT_EQ(std::this_thread::get_id(), worker);
            order.push_back(i);
        });
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(queue.label(), "test.queue");
    // Linux limits thread names to 15 characters plus the closing zero; this label takes 10.
    char name[16] = {};
    queue.sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
    EXPECT_STREQ(name, "test.queue");
}

TEST(SerialQueue, BoundRefusesWorkBeyondItsCapacity) {
    SerialQueue queue("bounded", 2);
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::promise<void> started;
    ASSERT_TRUE(queue.async([&] { started.set_value(); gate.wait(); }));
    started.get_future().wait();  // the running item no longer counts as waiting
    EXPECT_TRUE(queue.async([] {}));
    EXPECT_TRUE(queue.async([] {}));
    // Two items wait behind the running one, which fills the capacity of 2, so the third is
    // refused.
    EXPECT_FALSE(queue.async([] {}));
    EXPECT_EQ(queue.pending(), 2u);
    release.set_value();
    queue.sync([] {});
    EXPECT_EQ(queue.pending(), 0u);
}

TEST(SerialQueue, ShutdownDropsWaitingWorkAndJoins) {
    std::atomic<int> ran{0};
    auto queue = std::make_unique<SerialQueue>("shutdown");
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::promise<void> started;
    queue->async([&] { started.set_value(); gate.wait(); ++ran; });
    started.get_future().wait();
    for (int i = 0; i < 10; ++i)
        queue->async([&] { ++ran; });
    // Shutdown waits for the running item, so another thread has to open the gate. The delay gives
    // shutdown time to begin while ten items still wait.
    std::thread releaser([&] { std::this_thread::sleep_for(20ms); release.set_value(); });
    queue->shutdown();
    releaser.join();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(queue->async([&] { ++ran; }));
    queue->sync([&] { ++ran; });  // refused work does not block the caller
    queue.reset();
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, ShutdownFromItsOwnWorkDoesNotDeadlock) {
    SerialQueue queue("self");
    std::promise<void> done;
    // The worker cannot join itself, so shutdown has to return without waiting when called from
    // the queue's own work.
    queue.async([&] { queue.shutdown(); done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(2s), std::future_status::ready);
}

TEST(SerialQueue, SignalCoalescesRaisesAndRunsOnTheQueue) {
    SerialQueue queue("signals");
    std::atomic<int> handled{0};
    std::promise<void> release;
    auto gate = release.get_future().share();
    SerialQueue::Signal signal([&] { ++handled; EXPECT_TRUE(queue.isCurrent()); });
    queue.attach(signal);
    std::promise<void> started;
    queue.async([&] { started.set_value(); gate.wait(); });
    started.get_future().wait();
    // The worker is held at the gate, so all 50 raises fall before the handler can run and merge
    // into one call.
    for (int i = 0; i < 50; ++i)
        queue.raise(signal);
    release.set_value();
    queue.sync([] {});
    EXPECT_EQ(handled, 1);
    // The earlier raise has been handled, so this one counts anew and brings the total to 2.
    queue.raise(signal);
    queue.sync([] {});
    queue.sync([] {});
    EXPECT_EQ(handled, 2);
    // The signal is declared after the queue and is destroyed first, so the queue must let go of
    // it here.
    queue.detach(signal);
}
