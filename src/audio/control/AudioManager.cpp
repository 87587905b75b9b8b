/*
 * Moves the live conversion to another voice through a chain of asynchronous steps. The engine's
 * resource state picks the path: download first, apply at once, or reload the catalogue and look
 * again. Only after the engine accepts the voice does the main queue turn the voice changer on,
 * store the voice and announce it. The caller's two callbacks travel along the chain in one
 * Outcome, copied into each step that may answer later.
 */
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
    // An engine the headless dialog already has is kept; the cast gives null for other kinds of
    // dialog, which are left alone.
    if (headless && !headless->engine())
        headless->setEngine(engine_);
}

void AudioManager::changeSpeaker(const VoiceRef& voice, std::function<void()> completion, std::function<void()> failed) {
    switchSpeaker(voice, {std::move(completion), std::move(failed)}, false);
}

// Queued like the toast, so it follows the message.
void AudioManager::Outcome::fail() const {
    if (failed)
        MainQueue::async(failed);
}

// The flag limits the catalogue reload to one round: state 0 with false fetches the list and
// re-enters with true, and a second state 0 then ends in the taken-down message instead of another
// fetch.
void AudioManager::switchSpeaker(const VoiceRef& voice, Outcome outcome, bool catalogueReloaded) {
    if (!voice || !voice->voiceId())
        return outcome.fail();
    switch (engine_->speakerResourceState(*voice->voiceId())) {
    case 2:
        // The dialog is shown only when there is something to download; otherwise state 2
        // continues exactly like state 1.
        if (engine_->prepareMissingDownloads()) {
            AudioControlServices::current().downloadDialog->present(
                [self = QPointer(this), voice, outcome] {
                    if (self)
                        self->applySpeaker(voice, outcome);
                });
        } else {
            applySpeaker(voice, std::move(outcome));
        }
        break;
    case 1:
        applySpeaker(voice, std::move(outcome));
        break;
    case 0:
        if (catalogueReloaded) {
            toast(takenDownText);
            outcome.fail();
            break;
        }
        engine_->getSpeakerList(
            [self = QPointer(this), voice, outcome] {
                if (self)
                    self->switchSpeaker(voice, outcome, true);
            },
            [outcome](const QString& message) {
                toast(message);
                outcome.fail();
            });
        break;
    default:
        outcome.fail();
        break;
    }
}

// The voice that converts is left alone until the service and the engine have taken the new one; a
// failed switch changes nothing, the voice changer included.
void AudioManager::applySpeaker(const VoiceRef& voice, Outcome outcome) {
    // The SDK may answer on the engine's queue.
    engine_->setSpeaker(
        *voice->voiceId(), sampleRate,
        [self = QPointer(this), voice, completion = outcome.completion](const QString&) {
            // The manager is tested inside the queued block, on the main thread, because it may be
            // destroyed between the engine's answer and this block.
            MainQueue::async([self, voice, completion] {
                if (self)
                    self->didChangeSpeaker(voice, completion);
            });
        },
        [outcome](const QString& message) {
            toast(message);
            outcome.fail();
        });
}

// The voice changer comes on with the new voice; its reset fades the old voice out.
void AudioManager::didChangeSpeaker(const VoiceRef& voice, std::function<void()> completion) {
    // The observer takes no argument, so the field must be stored before it runs.
    devices_.isChangeOfVoice = true;
    devices_.isChangeOfVoiceDidSet();
    setSpeakerModel(voice);
    if (completion)
        completion();
}

void AudioManager::setSpeakerModel(VoiceRef voice) {
    speakerModel_ = std::move(voice);
    speakerModelDidSet();
}

void AudioManager::speakerModelDidSet() {
    // Clearing the voice is silent: null is stored, but nobody is told and the road is left as it
    // is.
    if (!speakerModel_)
        return;
    if (clickChangeSpeakerClosure)
        clickChangeSpeakerClosure(speakerModel_);
    devices_.markVoiceReady();
    devices_.checkSignMode();
    NotificationCenter::defaultCenter().post("SpeakerChange");
}

