#pragma once
// Speech-like syllables fed into the test microphone, the microphone and the virtual device's
// monitor recorded in this process on one clock, and what the two recordings show: latency by
// envelope and by syllable onsets, raw-voice leaks, exact-zero runs in speech. The same latency
// of the engine alone, offline.

#include "SpeechMeasures.h"

#include "PulseStream.h"

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The bench's own streams ask for long fragments and requests (100 ms), so that they never set
// PipeWire's graph cycle: the road's own timing is what is measured. A recording is kept up to 2 s
// in the server while its thread is held up, so that no sample is lost on a busy machine. The
// feed keeps more than two requests, so that PulseAudio runs the microphone's sink at a latency
// asked for (50 ms, or less where another stream asks less) and not at its least, which would hand
// the capture pieces of half a millisecond where a microphone hands over its fragments.
inline constexpr PulseCaptureStream::Buffer kRecordingBuffer{4800, 96000};
inline constexpr PulseCaptureStream::Buffer kChatRecordingBuffer{480, 96000};
inline constexpr OutputBuffer kFeedBuffer{14400, 4800};

struct Run {
    double latencyMs = NAN, score = 0, onsetMs = NAN;
    double byCountMs = NAN;         // the envelope lag by sample count, the audio lost to the recordings left out
    double start = NAN;             // the microphone recording's first sample, steady clock
    int leakWindows = 0, activeWindows = 0;
    std::vector<double> windowsMs;  // latency per window: 10 s by envelope, or 0.5 s by waveform (pass-through)
    // Converted: when each 1 s window with speech starts (steady clock) and its latency by envelope.
    std::vector<std::pair<double, double>> seconds;
    SpeechMask speech;              // where the output carries speech
    ZeroRuns zeros;                 // exact-zero runs while the microphone speaks
    std::vector<std::int16_t> device;  // what the virtual device played
    double micLostMs = 0, deviceLostMs = 0;  // audio the server never delivered to the two recordings
    ZeroRuns plainZeros;  // with a chat recorder: the same speech from a plain player into the test
                          // headphones, recorded in 10 ms fragments at the same time
};

// 48 kHz: 80..300 ms of a voiced sound (harmonics of a pitch gliding between 100 and 220 Hz, a
// smooth loudness contour), separated by pauses of 60..450 ms.
std::vector<std::int16_t> speechLike(double seconds);

// Counts the 100 ms stretches with microphone activity (their number into *active) whose output
// resembles the raw microphone (normalised waveform correlation above 0.6 within 300 ms); the
// output's sample j is at the microphone's sample j + offset.
int leaks(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, std::ptrdiff_t offset,
          int* active);

// Feeds speech for `seconds` and measures the road on it; `passThrough`: the output is the
// microphone itself (the voice changer off), measured to the sample in short windows;
// `chatRecorder`: the virtual device is recorded in 10 ms fragments, as a chat program asks, and
// what that recording receives is measured; beside it a plain player plays the same speech into the
// test headphones, recorded the same way, to tell the server's and the machine's cuts from the road's.
Run measureSpeech(double seconds, bool passThrough = false, bool chatRecorder = false);

// The engine alone on the same speech, offline: each 10 ms block pulled, then pushed, as the
// capture thread does, with no time passing while a chunk converts.
Run engineOffline(const QString& voiceDir, int threads);
