/*
 * Loads a take from disk as 16-bit mono samples. The first 12 bytes choose the path: a WAV file is
 * opened again through WavReader, averaged to mono as floats, resampled if its rate is not 48 kHz
 * and rounded to 16 bits last; other content is copied as it stands. The status starts as Read and
 * drops to Unsupported only when the WAV path refuses the file, which leaves the samples empty.
 */
#include "CalibrationTake.h"

#include "WavFile.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kTakeResamplerQuality = 8;
constexpr int kTakeMinRate = 8'000, kTakeMaxRate = 384'000;
constexpr std::size_t kTakePieceFrames = 4096;

// Bytes 4 to 7, the RIFF size, are not checked. A file shorter than 12 bytes counts as raw; the
// read moves the file position, so a raw reader must rewind first.
bool saysRiffWave(std::FILE* file) {
    char head[12];
    return std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

std::vector<std::int16_t> rawTakeSamples(std::FILE* file) {
    std::vector<std::int16_t> samples;
    std::int16_t piece[kTakePieceFrames];
    // fread counts whole samples, so an odd last byte is dropped.
    for (std::size_t n; (n = std::fread(piece, sizeof piece[0], kTakePieceFrames, file)) > 0;)
        samples.insert(samples.end(), piece, piece + n);
    return samples;
}

// Frames averaged over their channels; a value that is not finite counts as silence.
std::vector<float> monoTakeSamples(WavReader& wav) {
    const auto channels = static_cast<std::size_t>(wav.channels());
    std::vector<float> frames(kTakePieceFrames * channels), mono;
    for (std::size_t n; (n = wav.readFloat(frames.data(), kTakePieceFrames)) > 0;)
        for (std::size_t i = 0; i < n; ++i) {
            float sum = 0.f;
            for (std::size_t c = 0; c < channels; ++c)
                sum += frames[i * channels + c];
            // One NaN channel makes the whole frame's sum NaN, so that frame becomes silence.
            const float value = sum / static_cast<float>(channels);
            mono.push_back(std::isfinite(value) ? value : 0.f);
        }
    return mono;
}

// The same signal at 48 kHz, aligned in time: the resampler's delay is skipped at the start and
// flushed out at the end.
std::vector<float> resampledTake(const std::vector<float>& input, int rate) {
    int error = 0;
    SpeexResamplerState* resampler = speex_resampler_init(1, static_cast<spx_uint32_t>(rate),
                                                          CalibrationTake::kRate, kTakeResamplerQuality, &error);
    if (!resampler)
        return {};
    speex_resampler_skip_zeros(resampler);
    // Rounded to the nearest frame in 64 bits: 100 frames at 44,100 Hz give 4,822,050 / 44,100 =
    // 109.
    const auto length = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(input.size()) * CalibrationTake::kRate + static_cast<std::uint64_t>(rate) / 2) /
        static_cast<std::uint64_t>(rate));
    std::vector<float> output(length);
    const std::vector<float> flush(static_cast<std::size_t>(speex_resampler_get_input_latency(resampler)), 0.f);
    std::size_t done = 0;
    for (const std::vector<float>* part : {&input, &flush}) {
        auto consumed = static_cast<spx_uint32_t>(part->size());
        // In: the room left; out: the frames written. The flush can therefore never run past the
        // rounded length.
        auto produced = static_cast<spx_uint32_t>(length - done);
        speex_resampler_process_float(resampler, 0, part->data(), &consumed, output.data() + done, &produced);
        done += produced;
    }
    speex_resampler_destroy(resampler);
    output.resize(done);
    return output;
}

// Full scale is lopsided: 1.0 becomes 32768 and is clamped to 32767, while -1.0 reaches -32768
// exactly.
std::int16_t takeSample(float value) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(value * 32768.f, -32768.f, 32767.f)));
}

// False when libsndfile cannot read the file or its rate lies outside what is converted.
bool wavTakeSamples(const std::string& path, std::vector<std::int16_t>& samples) {
    WavReader wav;
    // Both limits are themselves accepted.
    if (!wav.open(path) || wav.channels() < 1 || wav.rate() < kTakeMinRate || wav.rate() > kTakeMaxRate)
        return false;
    std::vector<float> mono = monoTakeSamples(wav);
    if (wav.rate() != CalibrationTake::kRate)
        mono = resampledTake(mono, wav.rate());
    samples.resize(mono.size());
    std::transform(mono.begin(), mono.end(), samples.begin(), takeSample);
    return true;
}
}  // namespace

CalibrationTake CalibrationTake::read(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    CalibrationTake take{Status::Read, {}};
    const bool wavFile = saysRiffWave(file);
    if (!wavFile) {
        std::rewind(file);
        take.samples = rawTakeSamples(file);
    }
    std::fclose(file);
    if (wavFile && !wavTakeSamples(path, take.samples))
        take.status = Status::Unsupported;
    return take;
}
