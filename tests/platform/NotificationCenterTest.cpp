/*
 * Checks how posts reach observers through the one shared center. A post from the main thread
 * calls the matching handlers before it returns, while a post from another thread is delivered
 * later by the main event loop. Observers are tied to an owner object and go away with it or
 * through removeObserver.
 */
#include "NotificationCenter.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <thread>

TEST(NotificationCenter, DeliversObjectsSynchronouslyInRegistrationOrder) {
    auto& center = NotificationCenter::defaultCenter();
    QObject a, b;
    std::vector<QString> seen;
    center.addObserver(&a, "SpeakerChange", [&](const QVariant& o) { seen.push_back("a:" + o.toString()); });
    center.addObserver(&b, "SpeakerChange", [&](const QVariant& o) { seen.push_back("b:" + o.toString()); });
    center.addObserver(&b, "Other", [&](const QVariant&) { seen.push_back("other"); });
    center.post("SpeakerChange", "1");
    EXPECT_EQ(seen, (std::vector<QString>{"a:1", "b:1"}));
    // The center outlives the test, and the handlers hold references to its local variables, so
    // they have to be removed here.
    center.removeObserver(&a);
    center.removeObserver(&b);
}

TEST(NotificationCenter, RemovalDuringAPostIsSafeAndTakesEffectAtOnce) {
    auto& center = NotificationCenter::defaultCenter();
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    int secondCalls = 0;
    center.addObserver(first.get(), "n", [&](const QVariant&) { second.reset(); });  // destroys the next owner
    center.addObserver(second.get(), "n", [&](const QVariant&) { ++secondCalls; });
    // The first handler destroys the owner of the second while the post is still going through the
    // observers. The second handler must then be skipped in this same post.
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
    center.removeObserver(first.get(), "n");
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, OwnerDestructionRemovesObserversAndOffThreadPostsHop) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    {
        QObject owner;
        center.addObserver(&owner, "gone", [&](const QVariant&) { ++calls; });
    }
    center.post("gone");
    EXPECT_EQ(calls, 0);

    QObject owner;
    bool onMain = false;
    center.addObserver(&owner, "fromThread", [&](const QVariant& o) { onMain = o.toInt() == 7; });
    // Joining proves that post has returned, so a false onMain shows that the delivery was queued
    // and not run on the posting thread.
    std::thread([&] { center.post("fromThread", 7); }).join();
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(processEventsUntil([&] { return onMain; }));
}
