#pragma once
// Holds the current voice and switches the live conversion to another voice. Main thread.

#include "AudioBackends.h"
#include "AudioControlServices.h"

#include <QObject>
#include <functional>

class AudioDeviceManager;

class AudioManager : public QObject {
    Q_OBJECT
public:
    AudioManager(AudioDeviceManager& devices, EngineSdk* engine, QObject* parent = nullptr);
    static AudioManager& shared();

    static constexpr int sampleRate = 48000;
    static inline const QString takenDownText = QStringLiteral("The public version voice has been taken down");

    // Switches to the voice; `completion` runs only after a successful switch, once
    // `speakerModel` holds the voice; `failed`, when given, once the switch has ended any other way
    // (after its message, if any).
    void changeSpeaker(const VoiceRef& voice, std::function<void()> completion, std::function<void()> failed = {});

    const VoiceRef& speakerModel() const { return speakerModel_; }
    // Stores the voice and runs its observer (every assignment does).
    void setSpeakerModel(VoiceRef voice);

    std::function<void(const VoiceRef&)> clickChangeSpeakerClosure;

private:
    struct Outcome {
        std::function<void()> completion, failed;
        void fail() const;
    };
    void switchSpeaker(const VoiceRef& voice, Outcome outcome, bool catalogueReloaded);
    void applySpeaker(const VoiceRef& voice, Outcome outcome);
    void didChangeSpeaker(const VoiceRef& voice, std::function<void()> completion);
    void speakerModelDidSet();

    AudioDeviceManager& devices_;
    EngineSdk* const engine_;
    VoiceRef speakerModel_;
};
