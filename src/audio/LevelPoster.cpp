#include "LevelPoster.h"

#include "NotificationCenter.h"

LevelPoster::LevelPoster(QString notification)
    : notification_(std::move(notification)), queue_("audio.levels"), signal_([this] { drain(); }) {
    queue_.attach(signal_);
}

LevelPoster::~LevelPoster() {
    queue_.detach(signal_);
    queue_.shutdown();
}

void LevelPoster::push(std::int32_t level) {
    levels_.write(&level, 1);
    queue_.raise(signal_);
}

void LevelPoster::drain() {
    std::int32_t level = 0;
    while (levels_.read(&level, 1) == 1)
        NotificationCenter::defaultCenter().post(notification_, QString::number(level));
}
