/*
 * Hands out the managers set through use(), and falls back to the process-wide one for each that
 * is null, building it no earlier than needed.
 */
#include "AudioControl.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"

namespace {
AudioDeviceManager* usedDevices = nullptr;
AudioManager* usedVoices = nullptr;
}  // namespace

AudioDeviceManager& AudioControl::devices() {
    return usedDevices ? *usedDevices : AudioDeviceManager::shared();
}

AudioManager& AudioControl::voices() {
    return usedVoices ? *usedVoices : AudioManager::shared();
}

// The pointers are borrowed: reset them to null before destroying the managers.
void AudioControl::use(AudioDeviceManager* devices, AudioManager* voices) {
    usedDevices = devices;
    usedVoices = voices;
}
