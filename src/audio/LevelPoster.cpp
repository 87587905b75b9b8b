#include "LevelPoster.h"

#include "NotificationCenter.h"

LevelPoster::LevelPoster(QString notification, int levelsPerWake)
    : notification_(std::move(notification)), levelsPerWake_(levelsPerWake), queue_("audio.levels"),
      signal_([this] { drain(); }) {
    queue_.attach(signal_);
}

LevelPoster::~LevelPoster() {
    queue_.detach(signal_);
    queue_.shutdown();
}

void LevelPoster::push(std::int32_t level) {
    levels_.write(&level, 1);
    if (++waiting_ < levelsPerWake_)
        return;
    waiting_ = 0;
    queue_.raise(signal_);
}

void LevelPoster::flush() { queue_.raise(signal_); }

void LevelPoster::drain() {
    std::int32_t level = 0;
    while (levels_.read(&level, 1) == 1)
        NotificationCenter::defaultCenter().post(notification_, QString::number(level));
}
