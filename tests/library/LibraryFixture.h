#pragma once
// The main window's centre against the stand-in service: a shown 936 × 666 window on the
// virtual clock, and device and voice managers over the recording fakes, so the audio road's
// switches show in one log. The engine SDK behind the voice manager is a fake unless a test
// plugs the real one in.

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "MainCenterViewModel.h"
#include "NotificationCenter.h"
#include "Toast.h"
#include "Window.h"
#include "app/AppFixture.h"
#include "audiocontrol/ControlFakes.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>
#include <memory>

#include "FakeAudioDevices.h"

class LibraryFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Scheduler::shared().setVirtual(true);
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable | Window::Resizable));
        window->setContentSize(QSize(936, 666));
        Window::setApplicationWindow(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        savedServices = AudioControlServices::current();
        AudioControlServices::current() = {feedback, std::make_shared<FakeUser>(), downloadDialog, recorderDialog};
        for (const QString name : {"LeftVCBannerReload", "ReloadMB", "UpdataActivity", "isOpenMicrophone"})
            NotificationCenter::defaultCenter().addObserver(&observer, name, [this, name](const QVariant& object) {
                log.add("post:" + name + (object.isValid() ? "=" + object.toString() : QString()));
            });
        Toast::shared().hide();
    }
    void TearDown() override {
        voices.reset();
        manager.reset();
        window.reset();
        drainEvents();
        AudioControlServices::current() = savedServices;
        AppFixture::TearDown();
    }

    // Managers over the fakes, with `sdk` behind them (the fake engine unless given).
    void createManagers(EngineSdk* sdk = nullptr) {
        devices.setSystem({FakeAudioDevices::input("Mic"), FakeAudioDevices::output("Speakers")}, "Mic", "Speakers");
        manager = std::make_unique<AudioDeviceManager>(
            AudioDeviceManager::Parts{&devices, &route, &recorder, sdk ? sdk : &engine});
        voices = std::make_unique<AudioManager>(*manager, sdk ? sdk : &engine);
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        log.take();
    }
    VoiceControl control() { return {manager.get(), voices.get()}; }

    // The toast on screen, or nothing.
    QString toast() {
        drainEvents();
        View* box = Toast::shared().popWindow();
        return box && box->isVisible() ? Toast::shared().msgLabel()->text() : QString();
    }
    int requestsTo(const QString& path) { return requested({path}).size(); }
    bool waitForRequests(const QString& path, int count, int timeoutMs = 15000) {
        return processEventsUntil([&] { return requestsTo(path) >= count; }, timeoutMs);
    }
    void screenshot(const QString& name) {
        const QString folder = QDir::current().filePath("screenshots");
        QDir().mkpath(folder);
        ASSERT_TRUE(window->grab().save(folder + "/" + name + ".png"));
    }

    std::unique_ptr<Window> window;
    Log log;
    QObject observer;
    FakeAudioDevices devices;
    FakeRoute route{log};
    FakeRecorder recorder{log};
    FakeEngine engine{log};
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>(log);
    std::shared_ptr<FakeDownloadDialog> downloadDialog = std::make_shared<FakeDownloadDialog>(log);
    std::shared_ptr<FakeRecorderDialog> recorderDialog = std::make_shared<FakeRecorderDialog>(log);
    AudioControlServices savedServices;
    std::unique_ptr<AudioDeviceManager> manager;
    std::unique_ptr<AudioManager> voices;
};
