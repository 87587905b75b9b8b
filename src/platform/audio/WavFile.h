#pragma once
// WAV files through libsndfile: written as 16-bit samples, read as 16-bit or float samples.

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

// Writes 16-bit PCM WAV (canonical 44-byte header, completed on close).
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates or truncates the file.
    bool open(const std::string& path, int rate, int channels);
    bool isOpen() const { return file_ != nullptr; }
    void write(const std::int16_t* frames, std::size_t count);
    void close();

private:
    SNDFILE* file_ = nullptr;
};

// Reads any file libsndfile knows.
class WavReader {
public:
    WavReader() = default;
    ~WavReader() { close(); }
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Reads up to `count` frames; returns how many (0 at the end).
    std::size_t read(std::int16_t* frames, std::size_t count);
    // The same as floats, full scale ±1 whatever the file's encoding (float files unscaled).
    std::size_t readFloat(float* frames, std::size_t count);
    void close();

private:
    SNDFILE* file_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
};
