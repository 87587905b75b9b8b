#pragma once
// A calibration take as the check feeds it: 48 kHz mono 16-bit samples.

#include <cstdint>
#include <string>
#include <vector>

struct CalibrationTake {
    enum class Status {
        Read,
        Unreadable,   // the file could not be opened
        Unsupported,  // a WAV file that cannot be read, or of a rate below 8 or above 384 kHz
    };
    static constexpr int kRate = 48'000;

    // A file that says RIFF/WAVE is read as a WAV file: any encoding, down-mixed to mono and
    // converted to 48 kHz. Any other file is the recorder's raw samples, 16-bit from its first
    // byte; it is never decoded as another format.
    static CalibrationTake read(const std::string& path);

    Status status = Status::Unreadable;
    std::vector<std::int16_t> samples;
};
