#pragma once

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "ControlFakes.h"
#include "FakeAudioDevices.h"
#include "Paths.h"
#include "Scheduler.h"
#include "UserDefaults.h"
#include "support/EventLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A device manager and voice manager over fakes, with defaults, caches and the clock
// of their own.
class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Paths::setTestRoot(dir.path());
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        Scheduler::shared().setVirtual(true);
        services = AudioControlServices::current();
        AudioControlServices::current() = {feedback, user, downloadDialog, recorderDialog};
        observeNotifications(&observer, log);
    }

    void TearDown() override {
        voices.reset();
        manager.reset();
        AudioControlServices::current() = services;
        Scheduler::shared().setVirtual(false);
        Paths::setTestRoot(QString());
    }

    // The start-up sequence of the application.
    void start(const QList<AudioDevice>& system, const QString& defaultInput, const QString& defaultOutput) {
        devices.setSystem(system, defaultInput, defaultOutput);
        createManagers();
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        manager->setupAudioDevices();
    }

    void createManagers() {
        manager = std::make_unique<AudioDeviceManager>(
            AudioDeviceManager::Parts{&devices, &route, &recorder, &engine});
        voices = std::make_unique<AudioManager>(*manager, &engine);
    }

    // Lets the engine's resets complete and their hops to the main thread run.
    void settle() {
        engine.completeResets();
        drainEvents();
    }

    static QString name(const std::optional<AudioDevice>& device) { return device ? device->name : "none"; }

    QTemporaryDir dir;
    Log log;
    QObject observer;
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

inline AudioDevice in(const QString& name, const QString& bus = QString()) {
    return FakeAudioDevices::input(name, bus);
}
inline AudioDevice out(const QString& name, const QString& bus = QString()) {
    return FakeAudioDevices::output(name, bus);
}
