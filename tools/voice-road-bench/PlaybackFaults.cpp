#include "PlaybackFaults.h"

#include "MachineStalls.h"

#include <chrono>

PlaybackFaults::PlaybackFaults(const MiniAudioManager& audio) {
    times_.ringShort.reserve(4096);
    times_.serverEmpty.reserve(4096);
    thread_ = std::thread([this, &audio] {
        auto last = audio.virtualPlayback();
        while (running_.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = audio.virtualPlayback();
            const double at = steadySeconds();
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
