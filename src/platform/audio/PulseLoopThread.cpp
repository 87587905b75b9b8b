#include "PulseLoopThread.h"

#include "PulseContext.h"

#include <atomic>
#include <unistd.h>

pid_t pulseLoopThreadId(pa_threaded_mainloop* loop) {
    if (!loop)
        return 0;
    struct Answer {
        std::atomic<pid_t> tid{0};
    };
    // Shared, so a late answer after the deadline writes into memory that still exists.
    auto* answer = new Answer;
    pa_threaded_mainloop_lock(loop);
    pa_threaded_mainloop_once_unlocked(
        loop,
        [](pa_threaded_mainloop* m, void* data) {
            auto* a = static_cast<Answer*>(data);
            pa_threaded_mainloop_lock(m);
            a->tid.store(gettid());
            pa_threaded_mainloop_signal(m, 0);
            pa_threaded_mainloop_unlock(m);
        },
        answer);
    const bool answered = PulseContext::waitUntil(loop, [answer] { return answer->tid.load() != 0; });
    pa_threaded_mainloop_unlock(loop);
    const pid_t tid = answer->tid.load();
    if (answered)
        delete answer;  // else the pending callback still holds it: a small leak beats a crash
    return tid;
}
