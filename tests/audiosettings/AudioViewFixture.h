#pragma once
// The audio views in a shown window, driving a device manager and voice manager over the
// recording fakes of the audio tests, on the virtual clock.

#include "Anchors.h"
#include "AudioControl.h"
#include "audiocontrol/ControlFakes.h"
#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "FakeAudioDevices.h"
#include "Image.h"
#include "UserDefaults.h"
#include "support/KitWindow.h"

#include <QDir>

inline AudioDevice in(const QString& name, const QString& bus = QString()) {
    return FakeAudioDevices::input(name, bus);
}
inline AudioDevice out(const QString& name, const QString& bus = QString()) {
    return FakeAudioDevices::output(name, bus);
}

class AudioViewTest : public KitWindowTest {
protected:
    void SetUp() override {
        KitWindowTest::SetUp();
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        Paths::setTestRoot(dir.path());
        services = AudioControlServices::current();
        AudioControlServices::current() = {feedback, user, downloadDialog, recorderDialog};
        user->current = "u1";
        devices.setSystem({in("Built-in Microphone"), in("USB Mic", "usb"), out("Speakers"),
                           out("Zorvane Virtual Device"), in("Zorvane Virtual Device")},
                          "Built-in Microphone", "Speakers");
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{&devices, &route, &recorder, &engine});
        voices = std::make_unique<AudioManager>(*manager, &engine);
        manager->setVoiceManager(voices.get());
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        AudioControl::use(manager.get(), voices.get());
    }

    void TearDown() override {
        KitWindowTest::TearDown();  // the views go before the managers they drive
        AudioControl::use(nullptr, nullptr);
        voices.reset();
        manager.reset();
        AudioControlServices::current() = services;
    }

    // Makes `voice` current without the engine round trip (posts "SpeakerChange").
    void setVoice(const VoiceRef& voice) { voices->setSpeakerModel(voice); }

    // Stores calibration results for the voice of the current user.
    void calibrate(qint64 voiceId, float intonation, float pitch) {
        const QString prefix = *user->current + "-" + QString::number(voiceId);
        manager->speakerSignData.insert(prefix + "-singproA", intonation);
        manager->speakerSignData.insert(prefix + "-singproB", pitch);
    }

    // Saves the view as it shows after `settle` seconds (fades and animations run meanwhile).
    void screenshot(QWidget* view, const QString& name, double settle = 1) {
        const QString folder = QDir::current().filePath("screenshots");
        QDir().mkpath(folder);
        Scheduler::shared().advance(settle);
        drainEvents();
        EXPECT_TRUE(view->grab().save(folder + "/" + name + ".png"));
    }

    QTemporaryDir dir;
    Log log;
    FakeAudioDevices devices;
    FakeRoute route{log};
    FakeRecorder recorder{log};
    FakeEngine engine{log};
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>(log);
    std::shared_ptr<FakeUser> user = std::make_shared<FakeUser>();
    std::shared_ptr<FakeDownloadDialog> downloadDialog = std::make_shared<FakeDownloadDialog>(log);
    std::shared_ptr<FakeRecorderDialog> recorderDialog = std::make_shared<FakeRecorderDialog>(log);
    AudioControlServices services;
    std::unique_ptr<AudioDeviceManager> manager;
    std::unique_ptr<AudioManager> voices;
};

