#pragma once
// When the virtual device's playback found the output ring short, and when the server found its
// stream empty: a thread reads the road's counters every millisecond and notes when each rose.

#include "MiniAudioManager.h"

#include <atomic>
#include <thread>
#include <vector>

class PlaybackFaults {
public:
    struct Times {
        std::vector<double> ringShort, serverEmpty;  // steady clock, seconds
    };

    explicit PlaybackFaults(const MiniAudioManager& audio);
    ~PlaybackFaults() { stop(); }
    PlaybackFaults(const PlaybackFaults&) = delete;
    PlaybackFaults& operator=(const PlaybackFaults&) = delete;

    Times stop();

private:
    Times times_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};
