/*
 * Keeps the whole device system in memory and lets a caller edit it by name. Each edit copies the
 * current snapshot, changes the copy and hands it to publish(), which works out the signals, so an
 * edit that changes nothing emits nothing.
 */
#include "FakeAudioDevices.h"

#include <algorithm>

namespace {
AudioDevice make(const QString& name, AudioDevice::Direction direction, const QString& bus) {
    AudioDevice device;
    // The prefix keeps directions apart: "Desk" becomes "in.Desk" or "out.Desk". The same name and
    // direction give the same uid again, so a device removed and re-added counts as the same one.
    device.uid = (direction == AudioDevice::Direction::Input ? "in." : "out.") + name;
    device.name = name;
    device.direction = direction;
    device.bus = bus;
    return device;
}
}  // namespace

AudioDevice FakeAudioDevices::input(const QString& name, const QString& bus) {
    return make(name, AudioDevice::Direction::Input, bus);
}

AudioDevice FakeAudioDevices::output(const QString& name, const QString& bus) {
    return make(name, AudioDevice::Direction::Output, bus);
}

// The first device of that name wins. An unknown name gives an empty uid, which no device built by
// input() or output() has, so it leaves no default.
QString FakeAudioDevices::uidOf(const QList<AudioDevice>& devices, const QString& name) const {
    for (const auto& device : devices)
        if (device.name == name)
            return device.uid;
    return QString();
}

void FakeAudioDevices::setSystem(const QList<AudioDevice>& devices, const QString& defaultInputName,
                                 const QString& defaultOutputName) {
    // Starts from an empty snapshot, unlike the other edits, so devices not passed in count as
    // removed.
    Snapshot next;
    for (const auto& device : devices)
        (device.isInput() ? next.inputs : next.outputs).append(device);
    // The names are looked up in the new lists, so these must be filled first.
    next.defaultInputUid = uidOf(next.inputs, defaultInputName);
    next.defaultOutputUid = uidOf(next.outputs, defaultOutputName);
    publish(next);
}

void FakeAudioDevices::addDevice(const AudioDevice& device) {
    Snapshot next = snapshot();
    (device.isInput() ? next.inputs : next.outputs).append(device);
    publish(next);
}

void FakeAudioDevices::removeDevice(const QString& name, AudioDevice::Direction direction) {
    Snapshot next = snapshot();
    auto& list = direction == AudioDevice::Direction::Input ? next.inputs : next.outputs;
    // The default uid stays even when its device goes. publish() then sees no listed default and
    // signals the change; adding the device back makes it the default again.
    list.removeIf([&](const AudioDevice& device) { return device.name == name; });
    publish(next);
}

void FakeAudioDevices::setDefaultInput(const QString& name) {
    Snapshot next = snapshot();
    next.defaultInputUid = uidOf(next.inputs, name);
    publish(next);
}

void FakeAudioDevices::setDefaultOutput(const QString& name) {
    Snapshot next = snapshot();
    next.defaultOutputUid = uidOf(next.outputs, name);
    publish(next);
}

void FakeAudioDevices::setMuted(const QString& name, AudioDevice::Direction direction, bool muted) {
    Snapshot next = snapshot();
    for (auto& device : direction == AudioDevice::Direction::Input ? next.inputs : next.outputs)
        if (device.name == name)
            device.muted = muted;
    publish(next);
}

bool FakeAudioDevices::setVolume(const AudioDevice& target, float volume) {
    Snapshot next = snapshot();
    bool found = false;
    for (auto& device : target.isInput() ? next.inputs : next.outputs)
        if (device.uid == target.uid) {
            // Out-of-range values are limited, so 1.5 is stored as 1.0.
            device.volume = std::clamp(volume, 0.0f, 1.0f);
            found = true;
        }
    if (found)
        publish(next);
    return found;
}
