/*
 * Answers from the system clock, or from a settable start plus the scheduler's time while that is
 * virtual.
 */
#include "WallClock.h"

#include "Scheduler.h"

#include <QDateTime>
#include <cmath>

namespace {
qint64 virtualStart = 1765000000;
}

namespace WallClock {
qint64 now() {
    const Scheduler& scheduler = Scheduler::shared();
    // Virtual time 2.9999999 counts as 3 seconds, 2.5 as 2.
    if (scheduler.isVirtual())
        return virtualStart + qint64(std::floor(scheduler.now() + 1e-6));  // sums of ticks land a hair short
    return QDateTime::currentSecsSinceEpoch();
}

void setVirtualStart(qint64 secondsSince1970) { virtualStart = secondsSince1970; }
}  // namespace WallClock
