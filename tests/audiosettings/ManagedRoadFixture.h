#pragma once
// The device manager over the real audio road on the private sound server, with a stand-in
// engine that returns each block inverted: what the views switch shows in the recordings.

#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "AudioRoadAdapters.h"
#include "Paths.h"
#include "PulseAudioDevices.h"
#include "UserDefaults.h"
#include "audio/AudioRoadFixture.h"
#include "audiocontrol/ControlFakes.h"
#include "support/DefaultsFolder.h"

#include <algorithm>

class InvertingConverter : public BlockConverter {
public:
    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings&,
                             std::int16_t* out, std::size_t capacity) override {
        const std::size_t n = std::min(frames, capacity);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::int16_t>(-std::max<int>(block[i], -32767));
        return n;
    }
};

class ManagedRoadFixture : public AudioRoadFixture {
protected:
    void SetUp() override {
        AudioRoadFixture::SetUp();
        Paths::setTestRoot(dir.path());
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        road.setBlockConverter(&converter);
        devices = std::make_unique<PulseAudioDevices>();
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{devices.get(), &route, &recorder, &engine});
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        manager->setupAudioDevices();
        // The views' own voice manager: the process-wide one would put the engine SDK's converter
        // on the road.
        voices = std::make_unique<AudioManager>(*manager, &engine);
        AudioControl::use(manager.get(), voices.get());
    }

    void TearDown() override {
        AudioControl::use(nullptr, nullptr);
        road.uninitCapture();
        road.uninitAuricularReturn();
        road.uninitZorvaneAudio();
        road.setBlockConverter(nullptr);
        road.changeVoiceStatus(true);
        road.changeCanVoiceStatus(false);
        voices.reset();
        manager.reset();
        devices.reset();
        Paths::setTestRoot(QString());
        drainEvents();
    }

    // Lets the engine's resets complete until `done` holds.
    bool settle(const std::function<bool()>& done) {
        return processEventsUntil([&] {
            engine.completeResets();
            return done();
        });
    }

    MiniAudioManager& road = MiniAudioManager::sharedManager();
    InvertingConverter converter;
    DefaultsFolder dir;
    Log log;
    MiniAudioRoute route{road};
    ProCheckRecorder recorder{ProCheckManager::sharedManager()};
    FakeEngine engine{log};
    std::unique_ptr<PulseAudioDevices> devices;
    std::unique_ptr<AudioDeviceManager> manager;
    std::unique_ptr<AudioManager> voices;
};
