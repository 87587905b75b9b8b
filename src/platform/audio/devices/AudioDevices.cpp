/*
 * Answers device queries from one stored snapshot and turns each new snapshot into change signals.
 * Lookups go by uid inside the list of one direction, so an input and an output may share a uid.
 * publish() stores the new snapshot before it compares, so a slot that queries the stored state
 * already sees the new one.
 */
#include "AudioDevices.h"

namespace {
std::optional<AudioDevice> byUid(const QList<AudioDevice>& devices, const QString& uid) {
    for (const auto& device : devices)
        if (device.uid == uid)
            return device;
    return std::nullopt;
}

// Compares by uid alone, so a renamed device is not missing. With {a, b} before and {b, c} after
// it gives a; with the arguments swapped it gives c, which is how publish() finds additions.
QList<AudioDevice> missingFrom(const QList<AudioDevice>& before, const QList<AudioDevice>& after) {
    QList<AudioDevice> missing;
    for (const auto& device : before)
        if (!byUid(after, device.uid))
            missing.append(device);
    return missing;
}
}  // namespace

std::optional<AudioDevice> AudioDevices::defaultInputDevice() const {
    return byUid(snapshot_.inputs, snapshot_.defaultInputUid);
}

std::optional<AudioDevice> AudioDevices::defaultOutputDevice() const {
    return byUid(snapshot_.outputs, snapshot_.defaultOutputUid);
}

std::optional<AudioDevice> AudioDevices::find(const AudioDevice& device) const {
    return byUid(device.isInput() ? snapshot_.inputs : snapshot_.outputs, device.uid);
}

std::optional<float> AudioDevices::volume(const AudioDevice& device) const {
    if (auto found = find(device))
        return found->volume;
    return std::nullopt;
}

std::optional<bool> AudioDevices::isMuted(const AudioDevice& device) const {
    if (auto found = find(device))
        return found->muted;
    return std::nullopt;
}

void AudioDevices::publish(Snapshot next) {
    const Snapshot previous = std::exchange(snapshot_, std::move(next));

    QList<AudioDevice> removed = missingFrom(previous.inputs, snapshot_.inputs);
    removed += missingFrom(previous.outputs, snapshot_.outputs);
    const bool added = !missingFrom(snapshot_.inputs, previous.inputs).isEmpty() ||
                       !missingFrom(snapshot_.outputs, previous.outputs).isEmpty();
    if (added || !removed.isEmpty())
        emit deviceListChanged(removed);

    // A default counts only while its device is listed. A default uid that stays the same
    // therefore still signals when its device disappears from the list or comes back.
    auto defaultUid = [](const QList<AudioDevice>& devices, const QString& uid) {
        return byUid(devices, uid) ? uid : QString();
    };
    if (defaultUid(previous.inputs, previous.defaultInputUid) !=
        defaultUid(snapshot_.inputs, snapshot_.defaultInputUid))
        emit defaultInputDeviceChanged();
    if (defaultUid(previous.outputs, previous.defaultOutputUid) !=
        defaultUid(snapshot_.outputs, snapshot_.defaultOutputUid))
        emit defaultOutputDeviceChanged();

    auto compare = [this](const QList<AudioDevice>& before, const QList<AudioDevice>& after) {
        for (const auto& device : after) {
            auto old = byUid(before, device.uid);
            // A device without an earlier entry has nothing to compare; deviceListChanged() has
            // already announced it.
            if (!old)
                continue;
            if (old->volume != device.volume)
                emit deviceVolumeDidChange(device);
            if (old->muted != device.muted)
                emit deviceMuteDidChange(device);
        }
    };
    compare(previous.inputs, snapshot_.inputs);
    compare(previous.outputs, snapshot_.outputs);
}
