#include "AudioManager.h"

#include "AudioDeviceManager.h"
#include "MainQueue.h"
#include "NotificationCenter.h"

#include <QPointer>

namespace {
void toast(const QString& text) {
    MainQueue::async([text] { AudioControlServices::current().feedback->showToast(text); });
}
}  // namespace

AudioManager::AudioManager(AudioDeviceManager& devices, EngineSdk* engine, QObject* parent)
    : QObject(parent), devices_(devices), engine_(engine) {
    devices_.setVoiceManager(this);
    auto* headless = dynamic_cast<HeadlessDownloadDialog*>(AudioControlServices::current().downloadDialog.get());
    if (headless && !headless->engine())
        headless->setEngine(engine_);
}

void AudioManager::changeSpeaker(const VoiceRef& voice, std::function<void()> completion) {
    switchSpeaker(voice, std::move(completion), false);
}

void AudioManager::changeSpeakerAfterListRefresh(const VoiceRef& voice, std::function<void()> completion) {
    switchSpeaker(voice, std::move(completion), true);
}

void AudioManager::switchSpeaker(const VoiceRef& voice, std::function<void()> completion, bool catalogueReloaded) {
    if (!voice || !voice->voiceId())
        return;
    switch (engine_->speakerResourceState(*voice->voiceId())) {
    case 2:
        if (engine_->prepareMissingDownloads()) {
            AudioControlServices::current().downloadDialog->present(
                [self = QPointer(this), voice, completion] {
                    if (self)
                        self->applySpeaker(voice, completion);
                });
        } else {
            applySpeaker(voice, std::move(completion));
        }
        break;
    case 1:
        applySpeaker(voice, std::move(completion));
        break;
    case 0:
        if (catalogueReloaded) {
            toast(takenDownText);
            break;
        }
        engine_->getSpeakerList(
            [self = QPointer(this), voice, completion] {
                if (self)
                    self->changeSpeakerAfterListRefresh(voice, completion);
            },
            [](const QString& message) { toast(message); });
        break;
    default:
        break;
    }
}

void AudioManager::applySpeaker(const VoiceRef& voice, std::function<void()> completion) {
    // The SDK may answer on the engine's queue when it had to restart the engine.
    engine_->setSpeaker(
        *voice->voiceId(), sampleRate,
        [self = QPointer(this), voice, completion](const QString&) {
            MainQueue::async([self, voice, completion] {
                if (self)
                    self->didChangeSpeaker(voice, completion);
            });
        },
        [](const QString& message) { toast(message); });
    devices_.isChangeOfVoice = true;
    devices_.isChangeOfVoiceDidSet();
}

void AudioManager::didChangeSpeaker(const VoiceRef& voice, std::function<void()> completion) {
    setSpeakerModel(voice);
    if (completion)
        completion();
}

void AudioManager::setSpeakerModel(VoiceRef voice) {
    speakerModel_ = std::move(voice);
    speakerModelDidSet();
}

void AudioManager::speakerModelDidSet() {
    if (!speakerModel_)
        return;
    if (clickChangeSpeakerClosure)
        clickChangeSpeakerClosure(speakerModel_);
    devices_.markVoiceReady();
    devices_.checkSignMode();
    NotificationCenter::defaultCenter().post("SpeakerChange");
}

