/*
 * Stands in for the parts the two managers drive, so that a test can assert which calls were made
 * and in what order relative to the posted notifications. Calls that act on something append a
 * short line to a shared Log, while answers come from public fields the test sets beforehand.
 * Engine resets and speaker changes keep their callbacks until the test fires them; the download,
 * the catalogue reload and the sound check call back before they return. The fakes hold the Log by
 * reference, so it must be made before them and outlive them.
 */
#pragma once
// Recording fakes of the audio road, the recorder, the engine SDK and the window services,
// all writing to one ordered log together with the notifications the managers post.

#include "AudioBackends.h"
#include "AudioControlServices.h"
#include "NotificationCenter.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <ostream>
#include <thread>
#include <vector>

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a mismatch shows the quoted text instead of a dump of the QString's contents.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

struct Log {
    QStringList lines;
    void add(const QString& line) { lines << line; }
    // Empties the log while returning it, so that later assertions see only what the following
    // steps caused.
    QStringList take() { return std::exchange(lines, {}); }
};

class FakeRoute : public AudioRoute {
public:
    explicit FakeRoute(Log& log) : log_(log) {}
    void setCaptureDeviceName(const QString& name) override { log_.add("setCapture:" + name); }
    void starCapture() override { log_.add("starCapture"); }
    void stopCapture() override { log_.add("stopCapture"); }
    void uninitCapture() override { log_.add("uninitCapture"); }
    void setAuricularReturnDeviceName(const QString& name) override { log_.add("setMonitor:" + name); }
    void starAuricularReturn() override { log_.add("monitorOn"); }
    void stopAuricularReturn() override { log_.add("monitorOff"); }
    void uninitAuricularReturn() override { log_.add("uninitMonitor"); }
    void setZorvaneAudio() override { log_.add("setVirtual"); }
    // The bool is formatted as a number, so expected lines read "voice:1" or "voice:0", not
    // "voice:true".
    void changeVoiceStatus(bool on) override { log_.add(QString("voice:%1").arg(on)); }
    void changeCanVoiceStatus(bool on) override { log_.add(QString("canVoice:%1").arg(on)); }
    void changeSignStatus(int mode) override { log_.add(QString("sign:%1").arg(mode)); }
    // Floats are written in their shortest form up to six digits: 1.5 and 0 give "pitch:1.5,0".
    void changePitchFluctuation(float a, float b) override { log_.add(QString("pitch:%1,%2").arg(a).arg(b)); }

private:
    Log& log_;
};

class FakeRecorder : public CalibrationRecorder {
public:
    explicit FakeRecorder(Log& log) : log_(log) {}
    // What a stop reports of a prepared take: its seconds, or none for a take given up.
    std::optional<double> take = 10.0;
    void setCaptureDeviceName(const QString& name) override {
        log_.add("recorder:" + name);
        prepared_ = true;
    }
    void starCapture() override { log_.add("recorderStart"); }
    // Reports a take once per preparation: after setCaptureDeviceName the first stop returns take
    // (10.0 unless changed) and clears the flag, and a second stop returns 0.0. An empty take
    // therefore shows only on a prepared stop, which keeps "given up" distinct from "nothing was
    // recorded". Starting the capture has no influence on this.
    std::optional<double> stopCapture() override {
        log_.add("recorderStop");
        return std::exchange(prepared_, false) ? take : std::optional(0.0);
    }
    void setAuricularReturnDeviceName(const QString& name) override { log_.add("player:" + name); }
    void starAuricularReturn() override { log_.add("playerStart"); }
    void stopAuricularReturn() override { log_.add("playerStop"); }

private:
    Log& log_;
    bool prepared_ = false;
};

class FakeEngine : public EngineSdk {
public:
    explicit FakeEngine(Log& log) : log_(log) {}

    std::map<qint64, int> states;  // speaker id → resource state
    bool missingFiles = false;
    // Completions of resets asked for but not yet finished, in order of request; they stay here
    // until completeResets().
    std::vector<std::function<void()>> resets;
    std::function<void(const QString&)> speakerSuccess, speakerFailure;
    int catalogueReloads = 0;
    bool catalogueOk = true;
    std::function<void()> onCatalogueReload;  // lets a test change the catalogue
    std::optional<std::pair<float, float>> checkResult;  // absent: the check fails
    QString checkedPath;

    // Completes the pending resets on another thread, as the engine's queue does.
    void completeResets() {
        // The list is emptied before the callbacks run, so a completion that asks for another
        // reset queues it for the next call instead of growing the vector being looped over.
        auto pending = std::exchange(resets, {});
        // Joining at once keeps the captured references valid and the caller blocked, so the
        // completions never write to the unlocked log at the same time as the calling thread. Work
        // they queue for the main thread still needs its event loop to run afterwards.
        std::thread([&] {
            for (auto& done : pending)
                done();
        }).join();
    }

    void engineReset(std::function<void()> completion) override {
        log_.add("reset");
        resets.push_back(std::move(completion));
    }
    // Ids the test did not set report 0; checking count() first keeps the lookup from inserting
    // them into the map.
    int speakerResourceState(qint64 id) override { return states.count(id) ? states[id] : 0; }
    bool prepareMissingDownloads() override { return missingFiles; }
    // Succeeds immediately, inside the call, and never reports progress.
    void downloadMissing(std::function<void(double)>, std::function<void(bool)> completion) override {
        log_.add("downloadMissing");
        completion(true);
    }
    // Neither callback runs here: the test plays the engine's answer by calling speakerSuccess or
    // speakerFailure. A second request replaces the callbacks of the first, so only the latest can
    // be answered.
    void setSpeaker(qint64 id, int rate, std::function<void(const QString&)> success,
                    std::function<void(const QString&)> failure) override {
        log_.add(QString("setSpeaker:%1@%2").arg(id).arg(rate));
        speakerSuccess = std::move(success);
        speakerFailure = std::move(failure);
    }
    void getSpeakerList(std::function<void()> success, std::function<void(const QString&)> failure) override {
        ++catalogueReloads;
        log_.add("getSpeakerList");
        // The hook runs before the outcome is reported, so a success callback already sees the
        // catalogue as the test changed it.
        if (onCatalogueReload)
            onCatalogueReload();
        catalogueOk ? success() : failure("Resource acquisition failed:offline");
    }
    void getSoundDataCheck(const QString& path, std::function<void(float, float)> success,
                           std::function<void(const QString&)> failure) override {
        log_.add("check");
        checkedPath = path;
        checkResult ? success(checkResult->first, checkResult->second) : failure("The file data is empty");
    }

private:
    Log& log_;
};

class FakeFeedback : public UserFeedback {
public:
    explicit FakeFeedback(Log& log) : log_(log) {}
    void showToast(const QString& text) override { log_.add("toast:" + text); }
    void showLoading() override { log_.add("loading"); }
    void hideLoading() override { log_.add("loaded"); }

private:
    Log& log_;
};

class FakeUser : public SignedInUser {
public:
    // Empty by default, which makes uid() report no user until a test sets one.
    std::optional<QString> current;
    std::optional<QString> uid() const override { return current; }
};

class FakeDownloadDialog : public DownloadDialog {
public:
    explicit FakeDownloadDialog(Log& log) : log_(log) {}
    // Holds the callback of the latest present(); a test calls it to act as the user closing the
    // dialog. It is empty, and must not be called, before the first present().
    std::function<void()> dismiss;
    void present(std::function<void()> onDismiss) override {
        log_.add("downloadDialog");
        dismiss = std::move(onDismiss);
    }

private:
    Log& log_;
};

class FakeRecorderDialog : public RecorderDialog {
public:
    explicit FakeRecorderDialog(Log& log) : log_(log) {}
    void present() override { log_.add("recorderDialog"); }

private:
    Log& log_;
};

struct Voice : VoiceModel {
    std::optional<qint64> id;
    std::optional<QString> title, cover;
    explicit Voice(std::optional<qint64> voiceId, std::optional<QString> name = std::nullopt,
                   std::optional<QString> coverImage = std::nullopt)
        : id(voiceId), title(std::move(name)), cover(std::move(coverImage)) {}
    std::optional<qint64> voiceId() const override { return id; }
    std::optional<QString> name() const override { return title; }
    std::optional<QString> coverImage() const override { return cover; }
};

// Makes a voice with neither name nor cover image; passing nullopt gives one without an id as
// well.
inline VoiceRef voice(std::optional<qint64> id) {
    return std::make_shared<Voice>(id);
}

// Writes every notification the managers post into the log as "post:name[=object]".
inline void observeNotifications(QObject* owner, Log& log) {
    const QStringList names = {"isOpenMicrophone", "changeOfVoice", "SignModelChange",
                               "DefaultInputDeviceChanged", "DefaultOutputDeviceChanged", "DeviceListChanged",
                               "DeviceVolumeDidChange", "DeviceMuteDidChange", "SpeakerChange",
                               "RecordSignProSucess", "stopSignProCheck"};
    // The handler copies name because the list it comes from is gone when this function returns,
    // but it refers to log, which must still exist whenever a notification arrives.
    for (const auto& name : names)
        NotificationCenter::defaultCenter().addObserver(owner, name, [&log, name](const QVariant& object) {
            QString line = "post:" + name;
            // Only strings and maps add a suffix. A map is reduced to its isOpenSignMode entry, so
            // true is logged as "=1", and false or a missing entry as "=0"; other payloads leave
            // just "post:name".
            if (object.typeId() == QMetaType::QString)
                line += "=" + object.toString();
            else if (object.typeId() == QMetaType::QVariantMap)
                line += QString("=%1").arg(object.toMap().value("isOpenSignMode").toBool());
            log.add(line);
        });
}
