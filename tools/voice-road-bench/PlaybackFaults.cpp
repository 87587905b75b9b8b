#include "PlaybackFaults.h"

#include <algorithm>
#include <chrono>

PlaybackFaults::PlaybackFaults(const MiniAudioManager& audio) {
    times_.ringShort.reserve(4096);
    times_.serverEmpty.reserve(4096);
    thread_ = std::thread([this, &audio] {
        auto last = audio.virtualPlayback();
        while (running_.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = audio.virtualPlayback();
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            if (now.shortRequests > last.shortRequests)
                times_.ringShort.push_back(at);
            if (now.serverUnderflows > last.serverUnderflows)
                times_.serverEmpty.push_back(at);
            last = now;
        }
    });
}

PlaybackFaults::Times PlaybackFaults::stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    return times_;
}

int eventsNear(const std::vector<double>& events, const std::vector<double>& causes, double before, double after) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](double t) {
        return std::any_of(causes.begin(), causes.end(), [&](double c) { return c >= t - before && c <= t + after; });
    }));
}
