/*
 * Writes and reads audio files through a single libsndfile handle per object. Opening first closes
 * whatever was open, and a null handle turns writing, reading and closing into no-ops, so an
 * unopened object can be used without checks. Counts are in frames, not samples.
 */
#include "WavFile.h"

#include <sndfile.h>

bool WavWriter::open(const std::string& path, int rate, int channels) {
    close();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    // Keeps a PEAK chunk out of the header; it is sent before the first frame, while the header
    // can still change.
    if (file_)
        sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return file_ != nullptr;
}

void WavWriter::write(const std::int16_t* frames, std::size_t count) {
    if (file_ && count > 0)
        sf_writef_short(file_, frames, static_cast<sf_count_t>(count));
}

void WavWriter::close() {
    if (file_)
        sf_close(file_);
    file_ = nullptr;
}

bool WavReader::open(const std::string& path) {
    close();
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_)
        return false;
    // Both values outlive close(), and a failed open leaves those of the previous file.
    rate_ = info.samplerate;
    channels_ = info.channels;
    return true;
}

std::size_t WavReader::read(std::int16_t* frames, std::size_t count) {
    if (!file_ || count == 0)
        return 0;
    // The buffer needs count * channels() samples: 480 stereo frames fill 960.
    const sf_count_t n = sf_readf_short(file_, frames, static_cast<sf_count_t>(count));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t WavReader::readFloat(float* frames, std::size_t count) {
    if (!file_ || count == 0)
        return 0;
    const sf_count_t n = sf_readf_float(file_, frames, static_cast<sf_count_t>(count));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void WavReader::close() {
    if (file_)
        sf_close(file_);
    file_ = nullptr;
}
