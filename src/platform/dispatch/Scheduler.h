#pragma once
// Delayed and repeating work on the main thread, on a real or a virtual clock.
// Tests switch to the virtual clock and advance it; nothing then waits in real time.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QTimer;

class Scheduler {
public:
    using TimerId = quint64;

    static Scheduler& shared();

    // Runs work once after `seconds`; never runs when `context` is destroyed first.
    TimerId after(double seconds, QObject* context, std::function<void()> work);
    // Runs work every `seconds` until cancelled or `context` is destroyed.
    TimerId every(double seconds, QObject* context, std::function<void()> work);
    void cancel(TimerId id);
    bool isScheduled(TimerId id) const;
    // How many times work has run: each run is a wake-up of the main thread (a test seam).
    quint64 runCount() const { return runs_; }

    // Seconds on a monotonic clock (real), or the virtual time.
    double now() const;

    void setVirtual(bool on);
    bool isVirtual() const { return virtual_; }
    // Moves the virtual clock forward, running due work in time order (ties in scheduling order).
    void advance(double seconds);

private:
    struct Entry {
        double due = 0;
        double interval = 0;  // 0: once
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> work;
        QTimer* timer = nullptr;  // real clock only
    };
    TimerId schedule(double seconds, double interval, QObject* context, std::function<void()> work);
    void fire(TimerId id);
    bool contextGone(const Entry& entry) const { return entry.hasContext && !entry.context; }

    bool virtual_ = false;
    double virtualNow_ = 0;
    TimerId nextId_ = 1;
    quint64 runs_ = 0;
    std::map<TimerId, Entry> entries_;
};
