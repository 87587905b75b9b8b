/*
 * Exercises work handed to the main thread: plain queued calls, a group's completion callback, and
 * timers on a virtual or real clock. Queued callbacks run when the test pumps the event loop with
 * processEventsUntil, so a test first queues work and then waits for a flag or counter. Virtual
 * timers need no pumping: advance moves the clock and runs what has come due.
 */
#include "DispatchGroup.h"
#include "MainQueue.h"
#include "Scheduler.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <QObject>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

TEST(MainQueue, KeepsEachThreadsOrderAndRunsOnTheMainThread) {
    std::mutex mutex;
    std::map<int, std::vector<int>> seen;
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                MainQueue::async([&, t, i] {
                    EXPECT_TRUE(MainQueue::isMainThread());
                    std::lock_guard lock(mutex);
                    seen[t].push_back(i);
                    ++total;
                });
        });
    // The main thread is blocked in join and handles no events, so the callbacks pile up until the
    // wait below. It ends at 4 × 200 = 800.
    for (auto& t : threads) t.join();
    ASSERT_TRUE(processEventsUntil([&] { return total == 800; }));
    for (auto& [t, values] : seen)
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(values[i], i);
    // The async launch policy forces a second thread. A deferred call would run inside get() on
    // this thread and report true.
    EXPECT_FALSE(std::async(std::launch::async, [] { return MainQueue::isMainThread(); }).get());
}

TEST(DispatchGroup, NotifiesOnTheMainQueueAfterEveryMember) {
    DispatchGroup group;
    std::atomic<int> members{0};
    bool notified = false;
    std::vector<std::thread> threads;
    // All three enters come before notify. With an empty group the callback could be queued at
    // once and see fewer than three members.
    for (int i = 0; i < 3; ++i) group.enter();
    group.notify([&] { EXPECT_EQ(members, 3); EXPECT_TRUE(MainQueue::isMainThread()); notified = true; });
    // The count goes up before leave, so the last leave cannot release the callback while members
    // is still below 3.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { ++members; group.leave(); });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(processEventsUntil([&] { return notified; }));

    bool empty = false;
    // The temporary group is gone at the end of this statement, yet its callback must still
    // arrive.
    DispatchGroup().notify([&] { empty = true; });
    EXPECT_FALSE(empty);  // queued, not inline
    EXPECT_TRUE(processEventsUntil([&] { return empty; }));
}

// Switches the shared scheduler to virtual time for one test and back afterwards, so that later
// tests such as RealClock run on real time again.
class VirtualClock : public ::testing::Test {
protected:
    void SetUp() override { Scheduler::shared().setVirtual(true); }
    void TearDown() override { Scheduler::shared().setVirtual(false); }
    Scheduler& scheduler = Scheduler::shared();
};

TEST_F(VirtualClock, RepeatingTimerTicksOncePerSecondAdvanced) {
    QObject owner;
    int ticks = 0;
    scheduler.every(1.0, &owner, [&] { ++ticks; });
    scheduler.advance(121);
    EXPECT_EQ(ticks, 121);
    // Half a second leaves the clock at 121.5, between two ticks; the next half reaches 122 and
    // fires once.
    scheduler.advance(0.5);
    EXPECT_EQ(ticks, 121);
    scheduler.advance(0.5);
    EXPECT_EQ(ticks, 122);
}

TEST_F(VirtualClock, RunsInTimeOrderAndHonoursCancelAndContext) {
    std::vector<std::string> order;
    QObject owner;
    auto dying = std::make_unique<QObject>();
    scheduler.after(0.3, &owner, [&] { order.push_back("0.3"); });
    scheduler.after(0.1, &owner, [&] { order.push_back("0.1"); });
    auto cancelled = scheduler.after(0.2, &owner, [&] { order.push_back("cancelled"); });
    scheduler.after(0.2, dying.get(), [&] { order.push_back("dead"); });
    // The callback captures self by reference and first runs inside advance, when the id has long
    // been assigned.
    Scheduler::TimerId self = 0;
    self = scheduler.every(0.25, &owner, [&] { order.push_back("self"); scheduler.cancel(self); });
    scheduler.cancel(cancelled);
    // The context object dies before its timer is due at 0.2, so that callback must be dropped.
    dying.reset();
    scheduler.advance(1.0);
    // The repeating timer fires at 0.25, between 0.1 and 0.3, and cancels itself there, so nothing
    // follows at 0.5, 0.75 or 1.0.
    EXPECT_EQ(order, (std::vector<std::string>{"0.1", "self", "0.3"}));
    // This relies on SetUp starting the clock from zero, even after a test that advanced it by 122
    // seconds.
    EXPECT_DOUBLE_EQ(scheduler.now(), 1.0);
}

TEST(RealClock, DelayedWorkRunsOnTheMainThread) {
    QObject owner;
    bool ran = false;
    Scheduler::shared().after(0.01, &owner, [&] { ran = MainQueue::isMainThread(); });
    EXPECT_TRUE(processEventsUntil([&] { return ran; }, 2000));
}
