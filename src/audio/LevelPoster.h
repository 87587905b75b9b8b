#pragma once
// Posts block levels as a notification on the main thread, fed from a real-time thread.
// The real-time side only stores the level in a lock-free ring and raises a lock-free signal;
// a worker thread drains the ring and posts each level (allocation happens there). Raised every
// few levels, it still posts each one, a few blocks at a time: the views they move repaint once
// for the few, and the worker and the main thread wake once for them.

#include "SerialQueue.h"
#include "SpscRing.h"

#include <QString>
#include <cstdint>

class LevelPoster {
public:
    explicit LevelPoster(QString notification, int levelsPerWake = 1);
    ~LevelPoster();

    // Producer thread only: allocation- and lock-free. Levels beyond a full ring are dropped.
    void push(std::int32_t level);
    // Any thread, once the producer stops: the levels still waiting are posted too.
    void flush();

private:
    void drain();

    QString notification_;
    SpscRing<std::int32_t> levels_{512};
    const int levelsPerWake_;
    int waiting_ = 0;  // producer thread: levels pushed since the last wake
    SerialQueue queue_;
    SerialQueue::Signal signal_;
};
