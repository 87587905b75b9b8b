/*
 * Each query opens a connection of its own, sends one request and blocks until the answer is
 * there. The callbacks fill a struct on the waiting caller's stack and wake it through the
 * struct's context pointer. Connecting and asking each have the full deadline, so a stalled server
 * can hold the caller for about 6 seconds.
 */
#include "PulseDevices.h"

#include "PulseContext.h"

#include <algorithm>
#include <cstring>

namespace {
struct Listing {
    PulseContext* context;
    std::vector<PulseDevice> devices;
};

void addSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    // A non-zero eol ends the list and comes without a device, so it is tested before info is
    // read.
    if (eol) {
        PulseContext::wake(listing->context);
        return;
    }
    listing->devices.push_back({info->name, info->description ? info->description : ""});
}

void addSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    if (eol) {
        PulseContext::wake(listing->context);
        return;
    }
    // A monitor records what a sink plays: never a microphone.
    if (info->monitor_of_sink == PA_INVALID_INDEX)
        listing->devices.push_back({info->name, info->description ? info->description : ""});
}

template <typename Request>
std::optional<std::vector<PulseDevice>> list(Request request) {
    // The order of these locals matters: they are destroyed backwards, so the lock is released
    // while the context still exists, and only then does the context stop its loop.
    PulseContext context;
    if (!context.connect())
        return std::nullopt;
    Listing listing{&context, {}};
    PulseContext::Lock lock(context);
    if (!context.finish(request(context.context(), &listing)))
        return std::nullopt;
    return listing.devices;
}
}  // namespace

namespace PulseDevices {
std::optional<std::vector<PulseDevice>> sinks() {
    return list([](pa_context* c, Listing* l) { return pa_context_get_sink_info_list(c, addSink, l); });
}

std::optional<std::vector<PulseDevice>> sources() {
    return list([](pa_context* c, Listing* l) { return pa_context_get_source_info_list(c, addSource, l); });
}

std::optional<bool> runsOnPipeWire() {
    PulseContext context;
    if (!context.connect())
        return std::nullopt;
    struct Answer {
        PulseContext* context;
        bool pipeWire = false;
    } answer{&context};
    PulseContext::Lock lock(context);
    auto* op = pa_context_get_server_info(
        context.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Answer*>(data);
            // The name is searched for anywhere in the string, because PipeWire's pulse layer
            // presents itself as PulseAudio and mentions PipeWire further on.
            a->pipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
            PulseContext::wake(a->context);
        },
        &answer);
    if (!context.finish(op))
        return std::nullopt;
    return answer.pipeWire;
}

std::string choose(const std::vector<PulseDevice>& devices, const std::string& description) {
    if (devices.empty())
        return {};
    // Searching from the back makes the last match win: with the descriptions Headset, Speakers,
    // Headset, asking for Headset gives the third device's name, while asking for Dock gives the
    // first's.
    const auto last = std::find_if(devices.rbegin(), devices.rend(),
                                   [&](const PulseDevice& device) { return device.description == description; });
    return last != devices.rend() ? last->name : devices.front().name;
}

bool contains(const std::vector<PulseDevice>& devices, const std::string& name) {
    return std::any_of(devices.begin(), devices.end(), [&](const PulseDevice& device) { return device.name == name; });
}
}  // namespace PulseDevices
