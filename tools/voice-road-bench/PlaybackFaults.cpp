/*
 * Polls the road's running totals from a thread of its own and turns each rise into an entry
 * stamped with the time it was noticed. That thread alone writes the lists until stop() has joined
 * it, and only then are they copied out. The audio manager is held by reference and must outlive
 * the thread.
 */
#include "PlaybackFaults.h"

#include "MachineStalls.h"

#include <chrono>

PlaybackFaults::PlaybackFaults(const MiniAudioManager& audio) {
    for (auto* times : {&times_.ringShort, &times_.serverEmpty})
        times->reserve(4096);
    for (auto* concealed : {&times_.converted, &times_.played})
        concealed->reserve(65536);
    thread_ = std::thread([this, &audio] {
        auto last = audio.virtualPlayback();
        auto lastConverted = audio.concealedConversion();
        while (running_.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = audio.virtualPlayback();
            const auto converted = audio.concealedConversion();
            const double at = steadySeconds();
            // Several rises within one round make one entry; for concealment the entry carries the
            // whole difference, so 960 to 1440 frames is noted as 480.
            if (now.shortRequests > last.shortRequests)
                times_.ringShort.push_back(at);
            if (now.serverUnderflows > last.serverUnderflows)
                times_.serverEmpty.push_back(at);
            if (now.concealedFrames > last.concealedFrames)
                times_.played.push_back({at, now.concealedFrames - last.concealedFrames});
            if (converted > lastConverted)
                times_.converted.push_back({at, converted - lastConverted});
            last = now;
            lastConverted = converted;
        }
    });
}

PlaybackFaults::Times PlaybackFaults::stop() {
    running_ = false;
    // A second call, such as the destructor's after an explicit stop, finds nothing to join.
    if (thread_.joinable())
        thread_.join();
    return times_;
}
