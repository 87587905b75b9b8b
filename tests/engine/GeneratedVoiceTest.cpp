// The voice that make-test-voice writes (the demo's, the benchmarks' and the road tests') calibrates
// as a trained voice does: a take without a voice has no voiced frames, a steady tone has no pitch
// spread, and speech calibrates to values the calibration panel can show. Takes are files as the
// recorder writes them (a WAV header before the samples); bare samples calibrate the same.
#include "AudioFormat.h"
#include "WavFile.h"
#include "ZorvaneEngine.h"
#include "support/SpeechSignal.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <random>
#include <tuple>
#include <gtest/gtest.h>

namespace {
using Outcome = ZorvaneEngine::CheckOutcome;

constexpr int kRate = 48'000;
constexpr std::size_t kTake = 10 * kRate;  // as long as the recorder's take

// The signal scaled to an RMS of `level` of full scale.
std::vector<std::int16_t> atLevel(const std::vector<double>& x, double level) {
    double energy = 0;
    for (double v : x)
        energy += v * v;
    const double gain = level * 32768 / std::sqrt(energy / double(x.size()));
    std::vector<std::int16_t> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = std::int16_t(std::clamp(std::lround(x[i] * gain), -32768L, 32767L));
    return out;
}
}  // namespace

TEST(GeneratedVoiceTest, CalibrationRefusesSilenceAndASteadyToneAndTakesSpeech) {
    QTemporaryDir dir;
    const std::string voice = ZV_TEST_VOICES "/default";
    QFile style(QString::fromStdString(voice + "/style.txt"));
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    ZorvaneEngine engine(nullptr);
    engine.startEngine(voice + "/decoder.bin", voice + "/encoder.bin", voice + "/vocoder.bin", kRate);
    ASSERT_TRUE(engine.setSpeakersStyle(ZorvaneEngine::getSpeakersInfo(style.readAll().toStdString())));

    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    std::vector<double> noise(kTake), tone(kTake);
    for (std::size_t i = 0; i < kTake; ++i) {
        noise[i] = normal(random);
        tone[i] = std::sin(2 * M_PI * 220.0 * double(i) / kRate);
    }
    const auto reading = SpeechSignal::speech(dir.path(), SpeechSignal::readingPassage);
    ASSERT_GE(reading.size(), kTake);
    const std::vector<double> speech(reading.begin(), reading.begin() + kTake);

    const struct {
        const char* take;
        std::vector<std::int16_t> samples;
        bool recorded;  // a WAV file as the recorder writes it, else bare samples
        Outcome outcome;
    } cases[] = {
        {"silence", std::vector<std::int16_t>(kTake), true, Outcome::NoVoice},
        {"a quiet room's noise (-60 dBFS)", atLevel(noise, 0.001), true, Outcome::NoVoice},
        {"a steady 220 Hz tone at a speaking level", atLevel(tone, 0.07), true, Outcome::NoSpread},
        {"speech at a speaking level", atLevel(speech, 0.07), true, Outcome::Calibrated},
        {"the same speech as bare samples", atLevel(speech, 0.07), false, Outcome::Calibrated},
    };
    std::vector<float> calibrated;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.take);
        const QString path = dir.filePath("take");
        if (c.recorded) {
            WavWriter take;
            ASSERT_TRUE(take.open(path.toStdString(), AudioFormat::sampleRate, AudioFormat::channels));
            take.write(c.samples.data(), c.samples.size());
        } else {
            QFile take(path);
            ASSERT_TRUE(take.open(QIODevice::WriteOnly | QIODevice::Truncate));
            take.write(reinterpret_cast<const char*>(c.samples.data()), qint64(c.samples.size() * 2));
        }
        auto checked = std::make_shared<std::promise<std::tuple<Outcome, float, float>>>();
        auto result = checked->get_future();
        engine.getSoundDataCheck(path.toStdString(), [checked](Outcome outcome, float fluctuation, float offset) {
            checked->set_value({outcome, fluctuation, offset});
        });
        ASSERT_EQ(result.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        const auto [outcome, fluctuation, offset] = result.get();
        EXPECT_EQ(int(outcome), int(c.outcome));
        // The panel's ranges: intonation within ±30, pitch within ±200.
        EXPECT_LE(std::abs(fluctuation), 30.f);
        EXPECT_LE(std::abs(offset), 200.f);
        if (outcome == Outcome::Calibrated)
            calibrated.insert(calibrated.end(), {fluctuation, offset});
    }
    // Only the samples count: the take gives the same values with or without its header.
    ASSERT_EQ(calibrated.size(), 4u);
    EXPECT_EQ(calibrated[0], calibrated[2]);
    EXPECT_EQ(calibrated[1], calibrated[3]);
}
