/*
 * Connects to a PipeWire server as a client with a loop thread of its own, binds the first
 * profiler that the registry announces and tallies the reported cycles by driver name and length.
 * The constructor builds loop, context, core and registry in that order and returns early when the
 * loop or the connection cannot be had, which leaves the tally empty. Reports are counted on the
 * loop thread, so stop() ends that thread before it takes the connection down and reads the tally.
 */
#include "GraphCycles.h"

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/string.h>

#include <algorithm>
#include <vector>

// The profiler's events arrive on the loop's own thread, which alone writes `counts` until stop().
struct GraphCycles::Watch {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_proxy* profiler = nullptr;
    spa_hook registryListener{}, profilerListener{};
    Counts counts;

    // One report can hold several objects back to back, so the walk is bounded by the size of the
    // pod's body.
    void onProfile(const spa_pod* pod) {
        const void* body = SPA_POD_BODY_CONST(pod);
        for (auto* object = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, SPA_POD_BODY_SIZE(pod), object);
             object = static_cast<const spa_pod*>(spa_pod_next(object))) {
            if (!spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler))
                continue;
            const char* driver = nullptr;
            std::int64_t duration = 0;
            const spa_pod_prop* prop;
            SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(object), prop) {
                if (prop->key == SPA_PROFILER_driverBlock)
                    readDriver(&prop->value, &driver);
                else if (prop->key == SPA_PROFILER_clock)
                    readDuration(&prop->value, &duration);
            }
            // `driver` points into the pod and is good only during this callback; the map's key is
            // a copy. A cycle without a name or a positive duration is left out.
            if (driver && duration > 0)
                ++counts[driver][std::uint64_t(duration)];
        }
    }

    static void readDriver(const spa_pod* pod, const char** name) {
        int32_t id = 0;
        spa_pod_parse_struct(pod, SPA_POD_Int(&id), SPA_POD_String(name));
    }

    // A struct is parsed by position, so the fields before the duration are read only to reach it.
    // If the parse stops early, the duration stays 0 and onProfile() skips the cycle.
    static void readDuration(const spa_pod* pod, std::int64_t* duration) {
        int32_t flags = 0, id = 0;
        const char* name = nullptr;
        std::int64_t nsec = 0, position = 0;
        spa_fraction rate{};
        spa_pod_parse_struct(pod, SPA_POD_Int(&flags), SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&nsec),
                             SPA_POD_Fraction(&rate), SPA_POD_Long(&position), SPA_POD_Long(duration));
    }

    void onGlobal(std::uint32_t id, const char* type) {
        // The first profiler wins; later globals of the same type are ignored.
        if (profiler || !spa_streq(type, PW_TYPE_INTERFACE_Profiler))
            return;
        profiler = static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, PW_VERSION_PROFILER, 0));
        // Static because the listener keeps a pointer to this table for as long as it is hooked.
        static const pw_profiler_events events = {
            PW_VERSION_PROFILER_EVENTS,
            [](void* self, const spa_pod* pod) { static_cast<Watch*>(self)->onProfile(pod); },
        };
        if (profiler)
            pw_proxy_add_object_listener(profiler, &profilerListener, &events, this);
    }
};

GraphCycles::GraphCycles(const std::string& runtimeDir) : watch_(std::make_unique<Watch>()) {
    pw_init(nullptr, nullptr);
    Watch& w = *watch_;
    w.loop = pw_thread_loop_new("graph-cycles", nullptr);
    if (!w.loop)
        return;
    w.context = pw_context_new(pw_thread_loop_get_loop(w.loop), nullptr, 0);
    // The profiler's interface on this side of the connection.
    if (w.context)
        pw_context_load_module(w.context, PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr);
    // A full socket path as the remote name selects the server in this folder instead of the
    // user's default one.
    pw_properties* props = pw_properties_new(PW_KEY_REMOTE_NAME, (runtimeDir + "/pipewire-0").c_str(), nullptr);
    w.core = w.context ? pw_context_connect(w.context, props, 0) : nullptr;
    if (!w.core)
        return;
    w.registry = pw_core_get_registry(w.core, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events events = {
        PW_VERSION_REGISTRY_EVENTS,
        [](void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict*) {
            static_cast<Watch*>(self)->onGlobal(id, type);
        },
        nullptr,
    };
    // The listener is added before the thread runs, so it needs no loop lock here and misses none
    // of the globals the server announces.
    pw_registry_add_listener(w.registry, &w.registryListener, &events, &w);
    pw_thread_loop_start(w.loop);
}

GraphCycles::~GraphCycles() { stop(); }

GraphCycles::Counts GraphCycles::stop() {
    Watch& w = *watch_;
    if (w.loop) {
        // This waits for the thread to end, so it must not be called from a callback. What follows
        // undoes the construction backwards: proxies belong to the core, the core to the context,
        // the context to the loop.
        pw_thread_loop_stop(w.loop);
        if (w.profiler)
            pw_proxy_destroy(w.profiler);
        if (w.registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(w.registry));
        if (w.core)
            pw_core_disconnect(w.core);
        if (w.context)
            pw_context_destroy(w.context);
        pw_thread_loop_destroy(w.loop);
        // The null loop makes a second call, such as the destructor's after an explicit stop(),
        // skip the teardown and only return the counts.
        w.loop = nullptr;
    }
    return w.counts;
}

std::string GraphCycles::describe(const Counts& counts, const std::string& driver) {
    const auto found = counts.find(driver);
    if (found == counts.end())
        return driver + " no cycles reported";
    // The map is ordered by length, so its pairs are copied out to be sorted by count: {512: 3,
    // 1024: 2810} gives " 1024 frames × 2810, 512 frames × 3" after the driver's name. Lengths
    // with equal counts come in no fixed order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> byCount(found->second.begin(), found->second.end());
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text = driver;
    for (std::size_t i = 0; i < byCount.size(); ++i)
        text += (i ? ", " : " ") + std::to_string(byCount[i].first) + " frames × " + std::to_string(byCount[i].second);
    return text;
}
