#include "PulseAudioDevices.h"

#include "MainQueue.h"
#include "PulseContext.h"

#include <pulse/pulseaudio.h>

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
float toUnit(const pa_cvolume& volume) {
    return std::clamp(float(pa_cvolume_max(&volume)) / float(PA_VOLUME_NORM), 0.0f, 1.0f);
}

template <typename Info>
AudioDevice deviceFrom(const Info* info, AudioDevice::Direction direction) {
    AudioDevice device;
    device.uid = QString::fromUtf8(info->name);
    device.name = QString::fromUtf8(info->description ? info->description : info->name);
    device.direction = direction;
    const char* bus = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_DEVICE_BUS) : nullptr;
    device.bus = bus ? QString::fromUtf8(bus) : QString();
    device.channels = info->volume.channels;
    device.volume = toUnit(info->volume);
    device.muted = info->mute != 0;
    return device;
}
}  // namespace

namespace {
struct Reading {
    pa_threaded_mainloop* loop;
    std::optional<float> volume;
    std::optional<bool> muted;
};

template <typename Info>
void readInfo(pa_context*, const Info* info, int eol, void* data) {
    auto* reading = static_cast<Reading*>(data);
    if (!eol && info) {
        reading->volume = toUnit(info->volume);
        reading->muted = info->mute != 0;
    }
    pa_threaded_mainloop_signal(reading->loop, 0);
}

struct Outcome {
    pa_threaded_mainloop* loop;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* data) {
    auto* outcome = static_cast<Outcome*>(data);
    outcome->success = success != 0;
    pa_threaded_mainloop_signal(outcome->loop, 0);
}
}  // namespace

struct PulseAudioDevices::Impl {
    // A lost connection is tried again every 100 ms for ten seconds, so that a restarting server
    // is found as soon as it listens (a failed try costs a refused connect); after that every 2 s.
    static constexpr pa_usec_t quickRetry = 100 * PA_USEC_PER_MSEC, quickFor = 10 * PA_USEC_PER_SEC,
                               slowRetry = 2 * PA_USEC_PER_SEC;
    // A return whose listing names no default it lists connects anew after a second, ten times at
    // most: PipeWire's pulse layer may name none to a client that connected early and never tell it
    // of the one its session manager then chooses; a new connection reads it.
    static constexpr pa_usec_t defaultWait = PA_USEC_PER_SEC;
    static constexpr int defaultTries = 10;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    QPointer<PulseAudioDevices> owner;

    // Touched on the mainloop thread only (or under its lock).
    pa_time_event* retry = nullptr;
    bool retryArmed = false;
    pa_time_event* askAgain = nullptr;
    bool askAgainArmed = false;
    int triesForDefault = 0;  // new connections since the connection was lost
    int failures = 0;        // connections lost or refused since the last ready one
    pa_usec_t lostAt = 0;    // when the first of them failed
    bool wasReady = false;   // a connection has been ready: the next ready one is a return
    bool returning = false;  // the listing being built follows a return
    Snapshot building;
    int pending = 0;
    bool refreshing = false;
    bool dirty = false;
    bool initial = true;
    std::optional<Snapshot> firstListing;

    // A new connection in place of the last one (none or lost), without starting a server.
    void connect() {
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // Operations of the old connection were cancelled with it: a listing starts afresh.
        pending = 0;
        refreshing = dirty = false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Zorvane device monitor");
        pa_context_set_state_callback(context, onState, this);
        pa_context_set_subscribe_callback(context, onEvent, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            retryLater();
    }

    // Starts `timer` (made on first use) to fire once, `after` from now.
    void startTimer(pa_time_event*& timer, pa_usec_t after, pa_time_event_cb_t fire) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), after);
        if (timer)
            api->time_restart(timer, &at);
        else
            timer = api->time_new(api, &at, fire, this);
    }

    void retryLater() {
        if (std::exchange(retryArmed, true))
            return;
        if (failures++ == 0)
            lostAt = pa_rtclock_now();
        startTimer(retry, pa_rtclock_now() - lostAt < quickFor ? quickRetry : slowRetry,
                   [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
                       auto* d = static_cast<Impl*>(self);
                       d->retryArmed = false;
                       d->connect();
                   });
    }

    static void onState(pa_context* c, void* self) {
        auto* d = static_cast<Impl*>(self);
        const auto state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            d->failures = 0;
            d->returning = std::exchange(d->wasReady, true);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                     PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr))
                pa_operation_unref(op);
            d->refresh();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            d->triesForDefault = 0;
            if (d->failures == 0 && d->wasReady)
                qWarning() << "Audio devices: the sound server went away; connecting again";
            d->retryLater();
        }
        pa_threaded_mainloop_signal(d->loop, 0);
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
        static_cast<Impl*>(self)->refresh();
    }

    static void onServer(pa_context*, const pa_server_info* info, void* self) {
        auto* d = static_cast<Impl*>(self);
        if (info) {
            d->building.defaultInputUid = QString::fromUtf8(info->default_source_name);
            d->building.defaultOutputUid = QString::fromUtf8(info->default_sink_name);
        }
        d->partDone();
    }

    static void onSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* d = static_cast<Impl*>(self);
        if (eol)
            return d->partDone();
        d->building.outputs.append(deviceFrom(info, AudioDevice::Direction::Output));
    }

    static void onSource(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* d = static_cast<Impl*>(self);
        if (eol)
            return d->partDone();
        if (info->monitor_of_sink == PA_INVALID_INDEX)
            d->building.inputs.append(deviceFrom(info, AudioDevice::Direction::Input));
    }

    void refresh() {
        if (refreshing) {
            dirty = true;
            return;
        }
        refreshing = true;
        building = Snapshot();
        pending = 3;
        pa_operation* ops[] = {
            pa_context_get_server_info(context, onServer, this),
            pa_context_get_sink_info_list(context, onSink, this),
            pa_context_get_source_info_list(context, onSource, this),
        };
        for (auto* op : ops) {
            if (op)
                pa_operation_unref(op);
            else
                partDone();
        }
    }

    static bool hasDefault(const Snapshot& listing) {
        auto lists = [](const QList<AudioDevice>& devices, const QString& uid) {
            return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.uid == uid; });
        };
        return lists(listing.inputs, listing.defaultInputUid) || lists(listing.outputs, listing.defaultOutputUid);
    }

    void partDone() {
        if (--pending > 0)
            return;
        refreshing = false;
        if (initial) {
            initial = false;
            firstListing = building;
            pa_threaded_mainloop_signal(loop, 0);
        } else {
            // A return counts once the server names a default it lists: PipeWire's pulse layer
            // answers before its session manager runs, and streams opened then are not linked.
            const bool returned = returning && hasDefault(building);
            returning = returning && !returned;
            if (returning)
                connectAgainForDefault();
            MainQueue::async([owner = owner, next = building, returned] {
                if (!owner)
                    return;
                owner->publish(next);
                if (returned) {
                    qInfo() << "Audio devices: connected to the sound server again";
                    emit owner->serverReconnected();
                }
            });
        }
        if (dirty) {
            dirty = false;
            refresh();
        }
    }

    void connectAgainForDefault() {
        if (triesForDefault >= defaultTries || std::exchange(askAgainArmed, true))
            return;
        startTimer(askAgain, defaultWait, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            auto* d = static_cast<Impl*>(self);
            d->askAgainArmed = false;
            // A lost connection meanwhile is the retries' to take up.
            if (!d->returning || pa_context_get_state(d->context) != PA_CONTEXT_READY)
                return;
            if (d->triesForDefault++ == 0)
                qInfo() << "Audio devices: the sound server names no default device yet; connecting again";
            d->connect();
        });
    }

    Reading read(const AudioDevice& device) const {
        Reading reading{loop, std::nullopt, std::nullopt};
        const QByteArray uid = device.uid.toUtf8();
        runAndWait([&] {
            return device.isInput()
                       ? pa_context_get_source_info_by_name(context, uid.constData(), readInfo<pa_source_info>, &reading)
                       : pa_context_get_sink_info_by_name(context, uid.constData(), readInfo<pa_sink_info>, &reading);
        });
        return reading;
    }

    // Runs one introspection call under the lock and waits for its callback.
    template <typename Start>
    void runAndWait(Start start) const {
        pa_threaded_mainloop_lock(loop);
        pa_operation* op = context && pa_context_get_state(context) == PA_CONTEXT_READY ? start() : nullptr;
        PulseContext::finish(loop, op);
        pa_threaded_mainloop_unlock(loop);
    }
};

PulseAudioDevices::PulseAudioDevices(QObject* parent) : AudioDevices(parent), d(new Impl) {
    d->owner = this;
    d->loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_lock(d->loop);
    if (pa_threaded_mainloop_start(d->loop) >= 0) {
        d->connect();
        PulseContext::waitUntil(d->loop, [this] { return d->firstListing || d->failures > 0; });
    }
    // From here on every listing goes to the main thread, also a late first one.
    d->initial = false;
    auto first = d->firstListing;
    if (!first)
        qWarning() << "Audio devices: cannot connect to the sound server:"
                   << (d->context ? pa_strerror(pa_context_errno(d->context)) : "no main loop") << "(trying again)";
    pa_threaded_mainloop_unlock(d->loop);
    if (first)
        publish(*first);
}

PulseAudioDevices::~PulseAudioDevices() {
    pa_threaded_mainloop_stop(d->loop);  // joins the thread; no callback runs after this
    if (d->context) {
        pa_context_set_state_callback(d->context, nullptr, nullptr);
        pa_context_disconnect(d->context);
        pa_context_unref(d->context);
    }
    for (pa_time_event* timer : {d->retry, d->askAgain})
        if (timer)
            pa_threaded_mainloop_get_api(d->loop)->time_free(timer);
    pa_threaded_mainloop_free(d->loop);
}

bool PulseAudioDevices::isConnected() const {
    pa_threaded_mainloop_lock(d->loop);
    const bool ready = d->context && pa_context_get_state(d->context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(d->loop);
    return ready;
}

std::optional<float> PulseAudioDevices::volume(const AudioDevice& device) const {
    return d->read(device).volume;
}

std::optional<bool> PulseAudioDevices::isMuted(const AudioDevice& device) const {
    return d->read(device).muted;
}

bool PulseAudioDevices::setVolume(const AudioDevice& device, float volume) {
    const auto known = find(device);
    if (!known || !std::isfinite(volume))
        return false;
    pa_cvolume levels;
    pa_cvolume_set(&levels, std::max(known->channels, 1),
                   pa_volume_t(std::lround(std::clamp(volume, 0.0f, 1.0f) * PA_VOLUME_NORM)));
    Outcome outcome{d->loop};
    const QByteArray uid = device.uid.toUtf8();
    d->runAndWait([&] {
        return device.isInput()
                   ? pa_context_set_source_volume_by_name(d->context, uid.constData(), &levels, onSuccess, &outcome)
                   : pa_context_set_sink_volume_by_name(d->context, uid.constData(), &levels, onSuccess, &outcome);
    });
    return outcome.success;
}
