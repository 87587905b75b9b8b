#pragma once
// A clean SDK for each test: caches in a temporary folder, the test environment, no sign-in,
// no catalogue, and a recording engine in place of the real one.

#include "Paths.h"
#include "ZVRtvcDownFileManager.h"
#include "ZVRtvcEngineManager.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"
#include "ZVRtvcSharedEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class RecordingEngine : public ZorvaneEngine {
public:
    RecordingEngine() = default;

    std::vector<std::string> calls;
    bool loaded = false;
    std::vector<float> lastStyle;
    float checkValues[2] = {1.5f, 120.f};
    CheckOutcome checkOutcome = CheckOutcome::Calibrated;
    int16_t output[4] = {1, 2, 3, 4};

    std::array<bool, 3> refused{};  // the files the next start refuses
    bool holdStarts = false;        // starts wait in `held` until the test answers them
    std::vector<std::function<void()>> held;

    // A start whose files are refused leaves the voice loaded as it was.
    void replaceEngine(const std::string& p1, const std::string& p2, const std::string& p3, int rate,
                       std::span<const float> style, StartCompletion completion) override {
        calls.push_back("start " + name(p1) + " " + name(p2) + " " + name(p3) + " " + std::to_string(rate) +
                        " style " + tag(style));
        auto answer = [this, style = std::vector<float>(style.begin(), style.begin() + 192), completion,
                       files = std::exchange(refused, {})] {
            const bool accepted = files == std::array<bool, 3>{};
            loaded = loaded || accepted;
            if (accepted)
                lastStyle = style;
            if (completion)
                completion({accepted, files});
        };
        holdStarts ? held.push_back(answer) : answer();
    }
    bool setSpeakersStyle(std::span<const float> style) override {
        const bool ok = ZorvaneEngine::setSpeakersStyle(style);
        calls.push_back(ok ? "style " + tag(style) : "style refused");
        if (ok)
            lastStyle.assign(style.begin(), style.end());
        return ok;
    }
    BlockResult getRealTimeSoundTransferData(std::span<const int16_t> block, int, float, float) override {
        if (!loaded)
            return {BlockStatus::NotLoaded, {}};
        return {BlockStatus::Audio, std::span<const int16_t>(output, std::min<size_t>(4, block.size()))};
    }
    void getSoundDataCheck(const std::string&, CheckCompletion completion) override {
        calls.push_back("check");
        completion(checkOutcome, checkValues[0], checkValues[1]);
    }
    void engineReset(Completion completion) override {
        calls.push_back("reset");
        completion();
    }
    void stopEngine(Completion completion) override {
        calls.push_back("stop");
        loaded = false;
        if (completion)
            completion();
    }
    bool getEngineStatus() const override { return loaded; }

    // A style is known in the call log by its first value in hundredths.
    static std::string tag(std::span<const float> style) { return std::to_string(std::lround(style[0] * 100)); }
    // The cache file name's first 6 characters identify a file in the call log.
    static std::string name(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().left(6).toStdString(); }
};

class SdkTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingEngine* engine = nullptr;

    void SetUp() override {
        Paths::setTestRoot(dir.path());
        ZVRtvcEnvironment::setProduction(false);
        ZVRtvcInfoManager::shared().resetForTesting();
        ZVRtvcEngineManager::shared().resetForTesting();
        ZVRtvcDownFileManager::shared().resetForTesting();
        auto fake = std::make_unique<RecordingEngine>();
        engine = fake.get();
        ZVRtvcSharedEngine::replaceForTesting(std::move(fake));
    }
    void TearDown() override {
        ZVRtvcSharedEngine::replaceForTesting(nullptr);
        ZVRtvcEnvironment::setProduction(true);
        Paths::setTestRoot({});
    }

    static const DownloadCache& cache() { return ZVRtvcDownFileManager::shared().cache(); }

    static void setCatalogue(const char* json) {
        ZVRtvcRequestAPIManager::parseSpeakerList(QJsonDocument::fromJson(json).object());
        ASSERT_TRUE(ZVRtvcInfoManager::shared().speakerListModel);
    }

    static void putInCache(const QString& url, const QByteArray& content) {
        QFile file(*cache().filePath(url));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A speaker-info file whose style starts with first / 100 (its tag in the call log), followed by
    // 191 small values.
    static QByteArray speakerInfo(int first) {
        QStringList values{QString::number(first / 100.0)};
        for (int i = 1; i < 192; ++i)
            values << QString::number(i * 0.001);
        return ZVRtvcCipher::encryptBody(values.join(','))->toUtf8();
    }

    static std::string fileTag(const QString& url) { return cache().fileName(url)->left(6).toStdString(); }
};
