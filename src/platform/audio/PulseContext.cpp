/*
 * Runs one server connection on a threaded main loop and turns the library's asynchronous answers
 * into bounded waits. connect() starts the loop and then waits under its lock; callbacks signal
 * the loop, and waitUntil() tests its condition again after each wake-up. A context is good for
 * one attempt: once context_ is set, another connect() returns false.
 */
#include "PulseContext.h"

namespace {
// Failed and terminated count as settled too, so a refused connection ends the wait at once
// instead of using up the deadline.
bool contextSettled(pa_context_state_t s) {
    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
}
}  // namespace

PulseContext::PulseContext() : loop_(pa_threaded_mainloop_new()) {
    if (loop_)
        pa_threaded_mainloop_set_name(loop_, "audio.pulse");
}

PulseContext::~PulseContext() {
    if (!loop_)
        return;
    if (context_) {
        {
            // The scope ends before the loop is stopped: stopping joins the loop's thread, which
            // may need this lock to finish.
            Lock lock(*this);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        context_ = nullptr;
    }
    if (running_)
        pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool PulseContext::connect() {
    if (!loop_ || context_)
        return false;
    if (pa_threaded_mainloop_start(loop_) < 0)
        return false;
    running_ = true;
    Lock lock(*this);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Zorvane AI");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Zorvane AI", props);
    pa_proplist_free(props);
    if (!context_)
        return false;
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { wake(self); }, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return false;
    waitUntil(loop_, [this] { return contextSettled(pa_context_get_state(context_)); });
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseContext::isReady() {
    if (!context_)
        return false;
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseContext::waitUntil(pa_threaded_mainloop* loop, const std::function<bool()>& done, int timeoutMs) {
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rang = false;
    } alarm{loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
    // The timer fires on the loop's thread with the lock held, and the waiter gives that lock up
    // only inside the wait, so rang needs no atomic.
    pa_time_event* timer = api->time_new(
        api, &at,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* a = static_cast<Alarm*>(data);
            a->rang = true;
            pa_threaded_mainloop_signal(a->loop, 0);
        },
        &alarm);
    while (!done() && !alarm.rang)
        pa_threaded_mainloop_wait(loop);
    // The timer points at alarm in this stack frame, so it must be gone before the function
    // returns.
    api->time_free(timer);
    return done();
}

bool PulseContext::finish(pa_operation* op) { return finish(loop_, op); }

bool PulseContext::finish(pa_threaded_mainloop* loop, pa_operation* op) {
    if (!op)
        return false;
    const bool done = waitUntil(loop, [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    // Callers hand their callbacks pointers to their own locals; without the cancel, a late answer
    // would write into a frame that has ended.
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

void PulseContext::wake(void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseContext*>(self)->loop_, 0);
}
