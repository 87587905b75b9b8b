#include "AudioRoadFixture.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "ProCheckManager.h"
#include "WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <cstring>

using namespace SignalAnalysis;

namespace {
struct Take {
    QByteArray bytes;
    std::vector<std::int16_t> samples;
};

Take readTake(const QString& path) {
    QFile file(path);
    Take take;
    if (file.open(QIODevice::ReadOnly))
        take.bytes = file.readAll();
    if (take.bytes.size() > 44) {
        take.samples.resize(std::size_t(take.bytes.size() - 44) / 2);
        std::memcpy(take.samples.data(), take.bytes.constData() + 44, take.samples.size() * 2);
    }
    return take;
}

std::uint32_t le32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
}  // namespace

class ProCheckManagerTest : public AudioRoadFixture {
protected:
    void SetUp() override {
        AudioRoadFixture::SetUp();
        ASSERT_TRUE(root.isValid());
        Paths::setTestRoot(root.path());
    }
    void TearDown() override {
        if (check.recorderState() != ProCheckManager::State::Idle)
            check.stopCapture();
        if (check.playerState() != ProCheckManager::State::Idle)
            check.stopAuricularReturn();
        drainEvents();
        Paths::setTestRoot(QString());
    }

    // Records while `feed` plays; returns the seconds between start and stop.
    double record(const std::vector<std::int16_t>& feed, int tailMs) {
        const std::uint64_t missedBefore = server_->missedCycleCount();
        check.setCaptureDeviceName(QStringLiteral("Test Microphone"));
        EXPECT_EQ(check.recorderState(), ProCheckManager::State::Prepared);
        QElapsedTimer clock;
        clock.start();
        check.starCapture();
        EXPECT_EQ(check.recorderState(), ProCheckManager::State::Running);
        if (!feed.empty()) {
            EXPECT_TRUE(server_->play(QStringLiteral("test_microphone_feed"), feed));
        }
        QThread::msleep(tailMs);
        taken = check.stopCapture();
        EXPECT_EQ(check.recorderState(), ProCheckManager::State::Idle);
        missedCycles = server_->missedCycleCount() - missedBefore;
        return double(clock.nsecsElapsed()) / 1e9;
    }

    // Keeps the recorder's writer busy for a while, as a stalled disk would.
    void stallWriter(int ms) { check.writerQueue_.async([ms] { QThread::msleep(ms); }); }

    QTemporaryDir root;
    ProCheckManager& check = ProCheckManager::sharedManager();
    std::optional<double> taken;  // what the last stop reported
    std::uint64_t missedCycles = 0;  // graph cycles PipeWire missed during the last take (PulseServer.h)
};

TEST_F(ProCheckManagerTest, RecordsACompleteWavOfTheTakeAndReplacesItWithTheNext) {
    QObject owner;
    QStringList levels;
    NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("microphoneRecoderVolume"),
                                                    [&](const QVariant& v) { levels.append(v.toString()); });
    const double seconds = record(pulseTrain(1.0), 400);

    const Take take = readTake(check.getInputFile());
    ASSERT_GT(take.bytes.size(), 44);
    EXPECT_EQ(take.bytes.left(4), "RIFF");
    EXPECT_EQ(le32(take.bytes, 4), std::uint32_t(take.bytes.size() - 8));
    EXPECT_EQ(take.bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(take.bytes, 24), 48000u);
    EXPECT_EQ(take.bytes.mid(36, 4), "data");
    EXPECT_EQ(le32(take.bytes, 40), std::uint32_t(take.bytes.size() - 44));
    WavReader reader;
    ASSERT_TRUE(reader.open(check.getInputFile().toStdString()));
    EXPECT_EQ(reader.channels(), 1);
    // Whole blocks, about as long as the recording ran (the server may hold the last few tens of
    // ms, and each graph cycle it missed, at most our 10 ms request, is lost from the take).
    const double recorded = double(take.samples.size()) / 48000;
    EXPECT_EQ(take.samples.size() % 480, 0u);
    EXPECT_GT(recorded, seconds - 0.4 - 0.01 * double(missedCycles));
    EXPECT_LT(recorded, seconds + 0.05);
    EXPECT_EQ(taken, recorded) << "the stop reports what the file holds";
    EXPECT_EQ(pulseHeight(take.samples), 16000);

    // One level per recorded block: silence first, then the train's 75.
    const auto blocks = take.samples.size() / 480;
    EXPECT_TRUE(processEventsUntil([&] { return std::size_t(levels.size()) >= blocks; }, 10000));
    EXPECT_EQ(std::size_t(levels.size()), blocks);
    EXPECT_TRUE(levels.contains(QStringLiteral("-2147483648")));
    EXPECT_GE(levels.count(QStringLiteral("75")), 80);

    // A shorter, silent take replaces the first from the beginning.
    record({}, 300);
    const Take second = readTake(check.getInputFile());
    EXPECT_LT(second.samples.size(), take.samples.size() / 2);
    EXPECT_EQ(le32(second.bytes, 40), std::uint32_t(second.bytes.size() - 44));
    EXPECT_EQ(peak(second.samples), 0);
}

TEST_F(ProCheckManagerTest, PlaysTheKeptTakeOnTheMonitorDeviceThenSilence) {
    const auto tone = pulseTrain(0.5);
    QDir().mkpath(Paths::appCaches());
    {
        WavWriter writer;
        ASSERT_TRUE(writer.open(check.getFile().toStdString(), 48000, 1));
        writer.write(tone.data(), tone.size());
    }
    PulseRecording headphones(QStringLiteral("test_headphones.monitor"));
    PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
    check.setAuricularReturnDeviceName(QStringLiteral("Test Headphones"));
    ASSERT_EQ(check.playerState(), ProCheckManager::State::Prepared);
    check.starAuricularReturn();
    EXPECT_EQ(check.playerState(), ProCheckManager::State::Running);
    QThread::msleep(1200);
    EXPECT_EQ(check.playerState(), ProCheckManager::State::Running);  // silence after the end until stopped
    check.stopAuricularReturn();
    EXPECT_EQ(check.playerState(), ProCheckManager::State::Idle);

    const auto heard = active(headphones.stop(), 500, 0);
    // Played once (a loaded machine may stretch it by underruns), then silence.
    EXPECT_GT(double(heard.size()) / 48000, 0.48);
    EXPECT_LT(double(heard.size()) / 48000, 1.0);
    EXPECT_EQ(pulseHeight(heard), 16000);
    EXPECT_EQ(peak(virtualDevice.stop()), 0);  // never into other applications' microphone
}

TEST_F(ProCheckManagerTest, CallsInTheWrongStateOrWithoutFilesAreIgnored) {
    EXPECT_EQ(check.stopCapture(), 0.0);  // nothing prepared: an empty take, not a failure
    check.starCapture();
    EXPECT_EQ(check.recorderState(), ProCheckManager::State::Idle);
    check.starAuricularReturn();
    check.stopAuricularReturn();
    EXPECT_EQ(check.playerState(), ProCheckManager::State::Idle);

    // No kept take: nothing to play.
    ASSERT_FALSE(QFile::exists(check.getFile()));
    check.setAuricularReturnDeviceName(QStringLiteral("Test Headphones"));
    EXPECT_EQ(check.playerState(), ProCheckManager::State::Idle);
    check.starAuricularReturn();
    EXPECT_EQ(check.playerState(), ProCheckManager::State::Idle);

    // The raw take's file is created empty on request; when it cannot be written, nothing is set
    // up and the take is given up at once.
    int failures = 0;
    check.recordingFailed = [&] { ++failures; };
    const QString input = check.getInputFile();
    EXPECT_TRUE(QFile::exists(input));
    ASSERT_TRUE(QFile::remove(input));
    ASSERT_TRUE(QDir().mkpath(input));  // a folder in its place
    testing::internal::CaptureStdout();
    check.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to initialize output file.\n");
    EXPECT_EQ(check.recorderState(), ProCheckManager::State::Idle);
    EXPECT_EQ(failures, 1);
    check.starCapture();
    EXPECT_EQ(check.stopCapture(), std::nullopt);
    EXPECT_EQ(check.recorderState(), ProCheckManager::State::Idle);
    EXPECT_EQ(check.stopCapture(), 0.0) << "the failure belongs to that take only";
    EXPECT_EQ(failures, 1);
    check.recordingFailed = nullptr;
}

// A writer that falls behind (held here for longer than the ring holds) ends the take: nothing
// with a gap is kept, and the failure is reported once.
TEST_F(ProCheckManagerTest, AWriterThatFallsBehindEndsTheTakeAndKeepsNothing) {
    int failures = 0;
    check.recordingFailed = [&] { ++failures; };
    check.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    check.starCapture();
    stallWriter(2600);
    EXPECT_TRUE(processEventsUntil([&] { return failures > 0; }, 10000));
    EXPECT_EQ(check.recorderState(), ProCheckManager::State::Idle);
    EXPECT_FALSE(QFile::exists(Paths::appCaches() + "/RecoderInput"));
    EXPECT_EQ(check.stopCapture(), std::nullopt);  // the dialog's own stop: nothing to keep
    drainEvents();
    EXPECT_EQ(failures, 1);
    check.recordingFailed = nullptr;
}
