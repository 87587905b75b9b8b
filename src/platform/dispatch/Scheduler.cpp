/*
 * Keeps pending work in one map for both clocks. On the real clock each entry has a QTimer whose
 * timeout calls fire(); on the virtual clock there is no timer and advance() calls fire() for what
 * is due. The map has no lock, so calls must stay on one thread.
 */
#include "Scheduler.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cmath>

Scheduler& Scheduler::shared() {
    static Scheduler scheduler;
    return scheduler;
}

Scheduler::TimerId Scheduler::after(double seconds, QObject* context, std::function<void()> work) {
    return schedule(seconds, 0, context, std::move(work));
}

Scheduler::TimerId Scheduler::every(double seconds, QObject* context, std::function<void()> work) {
    return schedule(seconds, seconds, context, std::move(work));
}

Scheduler::TimerId Scheduler::schedule(double seconds, double interval, QObject* context,
                                       std::function<void()> work) {
    const TimerId id = nextId_++;
    Entry entry;
    entry.due = now() + seconds;
    entry.interval = interval;
    entry.context = context;
    // A QPointer turns null when its object dies, so this flag tells a dead context from one never
    // given.
    entry.hasContext = context != nullptr;
    entry.work = std::move(work);
    if (!virtual_) {
        entry.timer = new QTimer(context);
        entry.timer->setTimerType(Qt::PreciseTimer);
        entry.timer->setSingleShot(interval == 0);
        entry.timer->setInterval(std::lround(seconds * 1000));
        QObject::connect(entry.timer, &QTimer::timeout, entry.timer, [this, id] { fire(id); });
        entry.timer->start();
    }
    entries_.emplace(id, std::move(entry));
    return id;
}

void Scheduler::cancel(TimerId id) {
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    // The timer is a child of its context and dies with it, so the raw pointer is used only
    // without a context or while that lives. Deletion is deferred because fire() can get here from
    // the timer's own signal.
    if (it->second.timer && (!it->second.hasContext || it->second.context))
        it->second.timer->deleteLater();
    entries_.erase(it);
}

bool Scheduler::isScheduled(TimerId id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && !contextGone(it->second);
}

void Scheduler::fire(TimerId id) {
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    if (contextGone(it->second)) {
        entries_.erase(it);
        return;
    }
    auto work = it->second.work;  // the work may cancel its own timer
    // A one-shot entry goes before its work runs, so isScheduled() is already false inside the
    // work.
    if (it->second.interval == 0)
        cancel(id);
    else
        it->second.due += it->second.interval;
    ++runs_;
    work();
}

double Scheduler::now() const {
    if (virtual_)
        return virtualNow_;
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.nsecsElapsed() / 1e9;
}

// Switching in either direction drops all scheduled work without running it and sets virtual time
// back to 0.
void Scheduler::setVirtual(bool on) {
    for (auto& [id, entry] : entries_)
        if (entry.timer && !contextGone(entry))
            entry.timer->deleteLater();
    entries_.clear();
    virtual_ = on;
    virtualNow_ = 0;
}

void Scheduler::advance(double seconds) {
    const double target = virtualNow_ + seconds;
    constexpr double epsilon = 1e-9;  // repeated float sums land a hair past whole ticks
    // The search restarts after each run because work may add or cancel entries. A one-second
    // repeat made at 0 runs at 1 and 2 under advance(2.5), and is next due at 3.
    for (;;) {
        auto next = entries_.end();
        // Ids ascend through the map, and a later entry wins only when due earlier by more than
        // epsilon, so ties keep scheduling order.
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (next == entries_.end() || it->second.due < next->second.due - epsilon)
                next = it;
        if (next == entries_.end() || next->second.due > target + epsilon)
            break;
        virtualNow_ = std::max(virtualNow_, next->second.due);
        fire(next->first);
    }
    virtualNow_ = target;
}
