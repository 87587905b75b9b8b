#pragma once
// Real-time scheduling through RealtimeKit on the system bus, for a process that may not take it
// itself (no root, no RLIMIT_RTPRIO). Each request runs on a queue of its own, so neither the
// thread that asks nor the main thread waits for the bus.

#include "ThreadPriority.h"

#include <QDBusConnection>
#include <QString>

namespace RealtimeKit {

// The broker for ThreadPriority::enable(). For each thread, in order: RealtimeKit's real time
// (audio threads only, with RLIMIT_RTTIME lowered to the limit it requires), a nice value the
// process may take itself, RealtimeKit's raised nice value, else normal scheduling; the outcome
// is reported once.
// busAddress: the bus to ask (empty: the system bus).
ThreadPriority::Broker broker(const QString& busAddress = {});

// The same chain for one thread, on the calling thread (calls time out after a second).
ThreadPriority::Grant grant(pid_t tid, ThreadPriority::Role role, const QDBusConnection& bus);

}  // namespace RealtimeKit
