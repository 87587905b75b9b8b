#pragma once
// The recording fakes a device manager and a voice manager run over, the two managers once
// made, and the window services they report to while a test lends them its own.

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "ControlFakes.h"
#include "FakeAudioDevices.h"

#include <memory>

inline AudioDevice in(const QString& name, const QString& bus = QString()) {
    return FakeAudioDevices::input(name, bus);
}
inline AudioDevice out(const QString& name, const QString& bus = QString()) {
    return FakeAudioDevices::output(name, bus);
}

struct FakeAudioParts {
    // Installs the fake window services, keeping the ones in place for release().
    void lendServices() {
        services = AudioControlServices::current();
        AudioControlServices::current() = {feedback, user, downloadDialog, recorderDialog};
    }

    void createManagers() {
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{&devices, &route, &recorder, &engine});
        voices = std::make_unique<AudioManager>(*manager, &engine);
    }

    // The managers go first, then the services lent are given back.
    void release() {
        voices.reset();
        manager.reset();
        AudioControlServices::current() = services;
    }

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
