#pragma once
// Calendar time in whole seconds since 1970. On the scheduler's virtual clock it is a fixed
// start plus the virtual time, so count-downs against dates run without waiting.

#include <QtGlobal>

namespace WallClock {
qint64 now();
// The calendar second at virtual time 0 (tests).
void setVirtualStart(qint64 secondsSince1970);
}  // namespace WallClock
