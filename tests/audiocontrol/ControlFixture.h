#pragma once

#include "FakeAudioParts.h"
#include "Paths.h"
#include "Scheduler.h"
#include "UserDefaults.h"
#include "support/DefaultsFolder.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

// A device manager and voice manager over fakes, with defaults, caches and the clock
// of their own.
class ControlFixture : public ::testing::Test, protected FakeAudioParts {
protected:
    void SetUp() override {
        Paths::setTestRoot(dir.path());
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        Scheduler::shared().setVirtual(true);
        lendServices();
        observeNotifications(&observer, log);
    }

    void TearDown() override {
        release();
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

    // Lets the engine's resets complete and their hops to the main thread run.
    void settle() {
        engine.completeResets();
        drainEvents();
    }

    static QString name(const std::optional<AudioDevice>& device) { return device ? device->name : "none"; }

    DefaultsFolder dir;
    QObject observer;
};
