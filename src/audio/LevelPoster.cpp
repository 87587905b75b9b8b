/*
 * Takes each level across three threads: the producer stores it, the worker empties the ring, and
 * the main thread posts it as text.
 */
#include "LevelPoster.h"

#include "MainQueue.h"
#include "NotificationCenter.h"

#include <vector>

LevelPoster::LevelPoster(QString notification, int levelsPerWake)
    : notification_(std::move(notification)), levelsPerWake_(levelsPerWake), queue_("audio.levels"),
      signal_([this] { drain(); }) {
    queue_.attach(signal_);
}

LevelPoster::~LevelPoster() {
    // The signal's closure uses this object, so the worker is stopped before the members go.
    queue_.detach(signal_);
    queue_.shutdown();
}

void LevelPoster::push(std::int32_t level) {
    levels_.write(&level, 1);
    // With levelsPerWake_ at 4, three pushes only store and the fourth wakes the worker.
    if (++waiting_ < levelsPerWake_)
        return;
    waiting_ = 0;
    queue_.raise(signal_);
}

void LevelPoster::flush() { queue_.raise(signal_); }

// The levels waiting go to the main thread in one hop, so it wakes once for them.
void LevelPoster::drain() {
    std::vector<std::int32_t> levels;
    std::int32_t level = 0;
    while (levels_.read(&level, 1) == 1)
        levels.push_back(level);
    if (levels.empty())
        return;
    // The closure carries its own name and levels and does not need the poster.
    MainQueue::async([notification = notification_, levels = std::move(levels)] {
        for (std::int32_t each : levels)
            NotificationCenter::defaultCenter().post(notification, QString::number(each));
    });
}
