#pragma once
// The audio views in a shown window, driving a device manager and voice manager over the
// recording fakes of the audio tests, on the virtual clock.

#include "Anchors.h"
#include "AudioControl.h"
#include "audiocontrol/FakeAudioParts.h"
#include "Image.h"
#include "UserDefaults.h"
#include "support/DefaultsFolder.h"
#include "support/KitWindow.h"

#include <QDir>

class AudioViewTest : public KitWindowTest, protected FakeAudioParts {
protected:
    void SetUp() override {
        KitWindowTest::SetUp();
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        Paths::setTestRoot(dir.path());
        lendServices();
        user->current = "u1";
        devices.setSystem({in("Built-in Microphone"), in("USB Mic", "usb"), out("Speakers"),
                           out("Zorvane Virtual Device"), in("Zorvane Virtual Device")},
                          "Built-in Microphone", "Speakers");
        createManagers();
        manager->setVoiceManager(voices.get());
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        AudioControl::use(manager.get(), voices.get());
    }

    void TearDown() override {
        KitWindowTest::TearDown();  // the views go before the managers they drive
        AudioControl::use(nullptr, nullptr);
        release();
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

    DefaultsFolder dir;
};

