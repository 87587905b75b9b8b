#pragma once
// One connection to the sound server with its own threaded main loop (its own thread).
// Stream callbacks run on that thread with the loop's lock held.

#include <pulse/pulseaudio.h>

#include <functional>

class PulseContext {
public:
    PulseContext();
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Starts the loop and connects to the server given by the environment (or the default one).
    bool connect();
    bool isReady();

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // Holds the loop's lock for a scope (from threads other than the loop's own).
    class Lock {
    public:
        explicit Lock(const PulseContext& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    private:
        pa_threaded_mainloop* loop_;
    };

    // How long any wait for the server may take: a stalled server must never hang the caller.
    static constexpr int deadlineMs = 3000;

    // With the loop's lock held: waits until `done` holds or the deadline passes (the loop's
    // signal wakes the waiter); returns `done()`.
    static bool waitUntil(pa_threaded_mainloop* loop, const std::function<bool()>& done, int timeoutMs = deadlineMs);

    // With the lock held: waits until the operation is done, then releases it. False for a null
    // one or when the deadline passed (the operation is cancelled: its callback never runs).
    bool finish(pa_operation* op);
    static bool finish(pa_threaded_mainloop* loop, pa_operation* op);
    // Callbacks that only need to wake a waiter pass the context as user data.
    static void wake(void* self);

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool running_ = false;
};
