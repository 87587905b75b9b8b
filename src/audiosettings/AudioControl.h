#pragma once
// The device and voice managers the audio views drive: the process-wide ones, or the ones a
// test puts in their place.

class AudioDeviceManager;
class AudioManager;

namespace AudioControl {
AudioDeviceManager& devices();
AudioManager& voices();
// Null restores the process-wide managers.
void use(AudioDeviceManager* devices, AudioManager* voices);
}  // namespace AudioControl
