#pragma once
// The device layer over PulseAudio (or PipeWire's PulseAudio server): a threaded
// mainloop of its own follows the server's subscription; each change triggers a
// fresh listing that is handed to the main thread and compared there.

#include "AudioDevices.h"

#include <memory>

class PulseAudioDevices : public AudioDevices {
    Q_OBJECT
public:
    // Connects and takes the first listing before returning; without a server
    // the lists stay empty. A connection refused or lost is tried again in the
    // background until the server answers (serverReconnected() after a loss).
    explicit PulseAudioDevices(QObject* parent = nullptr);
    ~PulseAudioDevices() override;

    bool isConnected() const;

    // Volume and mute are read from the server at the time of the call.
    std::optional<float> volume(const AudioDevice& device) const override;
    bool setVolume(const AudioDevice& device, float volume) override;
    std::optional<bool> isMuted(const AudioDevice& device) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
