#pragma once
// An in-memory device layer for tests: the test edits the system and the fake
// signals the differences, as the real layer does.

#include "AudioDevices.h"

class FakeAudioDevices : public AudioDevices {
    Q_OBJECT
public:
    using AudioDevices::AudioDevices;

    static AudioDevice input(const QString& name, const QString& bus = QString());
    static AudioDevice output(const QString& name, const QString& bus = QString());

    void setSystem(const QList<AudioDevice>& devices, const QString& defaultInputName,
                   const QString& defaultOutputName);
    void addDevice(const AudioDevice& device);
    void removeDevice(const QString& name, AudioDevice::Direction direction);
    void setDefaultInput(const QString& name);
    void setDefaultOutput(const QString& name);
    void setMuted(const QString& name, AudioDevice::Direction direction, bool muted);

    bool setVolume(const AudioDevice& device, float volume) override;

private:
    QString uidOf(const QList<AudioDevice>& devices, const QString& name) const;
};
