#include "PulseContext.h"

namespace {
bool settled(pa_context_state_t s) {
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
    while (!settled(pa_context_get_state(context_)))
        pa_threaded_mainloop_wait(loop_);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseContext::isReady() {
    if (!context_)
        return false;
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseContext::finish(pa_operation* op) {
    if (!op)
        return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
    return true;
}

void PulseContext::wake(void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseContext*>(self)->loop_, 0);
}
