#pragma once
// The system's audio devices: lists, defaults, volume and mute, and their changes.
// Every query and every signal happens on the main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct AudioDevice {
    enum class Direction { Input, Output };

    QString uid;        // the sound server's own name of the device
    QString name;       // the description people see; what the application matches on
    Direction direction = Direction::Input;
    QString bus;        // "bluetooth", "usb", "pci", … empty when unknown
    int channels = 1;
    float volume = 1;   // 0..1
    bool muted = false;

    bool isBluetooth() const { return bus == QLatin1String("bluetooth"); }
    bool isInput() const { return direction == Direction::Input; }
    bool sameDevice(const AudioDevice& other) const {
        return uid == other.uid && direction == other.direction;
    }
};

class AudioDevices : public QObject {
    Q_OBJECT
public:
    struct Snapshot {
        QList<AudioDevice> inputs;   // sources, monitors of sinks left out
        QList<AudioDevice> outputs;  // sinks
        QString defaultInputUid;
        QString defaultOutputUid;
    };

    explicit AudioDevices(QObject* parent = nullptr) : QObject(parent) {}

    QList<AudioDevice> inputDevices() const { return snapshot_.inputs; }
    QList<AudioDevice> outputDevices() const { return snapshot_.outputs; }
    QList<AudioDevice> allDevices() const { return snapshot_.inputs + snapshot_.outputs; }
    std::optional<AudioDevice> defaultInputDevice() const;
    std::optional<AudioDevice> defaultOutputDevice() const;

    // The device's main volume in its own direction, 0..1; absent when it cannot be read.
    virtual std::optional<float> volume(const AudioDevice& device) const;
    virtual bool setVolume(const AudioDevice& device, float volume) = 0;
    virtual std::optional<bool> isMuted(const AudioDevice& device) const;

signals:
    void defaultInputDeviceChanged();
    void defaultOutputDeviceChanged();
    void deviceListChanged(const QList<AudioDevice>& removedDevices);
    void deviceVolumeDidChange(const AudioDevice& device);
    void deviceMuteDidChange(const AudioDevice& device);
    // The connection to the sound server was lost and is made again (the lists are already
    // fresh): every stream of the old connection is gone.
    void serverReconnected();

protected:
    // Takes a new view of the system and signals what differs from the previous one.
    void publish(Snapshot next);
    const Snapshot& snapshot() const { return snapshot_; }
    std::optional<AudioDevice> find(const AudioDevice& device) const;

private:
    Snapshot snapshot_;
};
