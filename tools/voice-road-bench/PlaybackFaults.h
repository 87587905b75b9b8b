#pragma once
// When the virtual device's playback found the output ring short, when the server found its
// stream empty, and how much the road concealed when: a thread reads the road's counters every
// millisecond and notes when each rose.

#include "MiniAudioManager.h"
#include "SpeechMeasures.h"

#include <atomic>
#include <thread>
#include <vector>

class PlaybackFaults {
public:
    struct Times {
        std::vector<double> ringShort, serverEmpty;  // steady clock, seconds
        // Frames concealed on the capture thread (the converter short) and by the virtual
        // device's playback (its ring short).
        std::vector<Concealment> converted, played;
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
