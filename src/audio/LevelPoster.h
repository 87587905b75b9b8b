#pragma once
// Posts block levels as a notification on the main thread, fed from a real-time thread.
// The real-time side only stores the level in a lock-free ring and raises a lock-free
// signal; a worker thread drains the ring and posts each level (allocation happens there).

#include "SerialQueue.h"
#include "SpscRing.h"

#include <QString>
#include <cstdint>

class LevelPoster {
public:
    explicit LevelPoster(QString notification);
    ~LevelPoster();

    // Producer thread only: allocation- and lock-free. Levels beyond a full ring are dropped.
    void push(std::int32_t level);

private:
    void drain();

    QString notification_;
    SpscRing<std::int32_t> levels_{512};
    SerialQueue queue_;
    SerialQueue::Signal signal_;
};
