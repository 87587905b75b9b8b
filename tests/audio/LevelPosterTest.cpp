// Levels pushed on a real-time thread reach the main thread as notifications: every one, a few at
// a time (one hop to the main thread for the few), and those still waiting when the producer stops
// once it says so.
#include "LevelPoster.h"
#include "NotificationCenter.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

namespace {
// Counts the queued calls the main thread runs: each one is a wake.
struct MainThreadHops : QObject {
    MainThreadHops() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::MetaCall;
        return false;
    }
    int count = 0;
};
}  // namespace

TEST(LevelPoster, PostsEveryLevelAFewAtATimeAndTheRestOnFlush) {
    QObject owner;
    QStringList posted;
    NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("testLevel"),
                                                    [&](const QVariant& level) { posted.append(level.toString()); });
    LevelPoster poster(QStringLiteral("testLevel"), 3);
    const auto pushOnAnotherThread = [&](int from, int to) {
        std::thread([&] {
            for (int level = from; level <= to; ++level)
                poster.push(level);
        }).join();
    };
    {
        MainThreadHops hops;
        pushOnAnotherThread(1, 6);
        EXPECT_TRUE(processEventsUntil([&] { return posted.size() == 6; }));
        EXPECT_GE(hops.count, 1);
        EXPECT_LE(hops.count, 2) << "the levels of a batch hop to the main thread together";
    }
    EXPECT_EQ(posted, QStringList({"1", "2", "3", "4", "5", "6"}));
    pushOnAnotherThread(7, 7);
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(posted.size(), 6) << "a batch went out before it was full";
    poster.flush();
    EXPECT_TRUE(processEventsUntil([&] { return posted.size() == 7; }));
    EXPECT_EQ(posted.last(), QStringLiteral("7"));
}
