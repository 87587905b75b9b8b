#pragma once
// A library voice as the voice manager sees it: the manager keeps voices by this handle, and
// the library reads its own model back from the manager's current voice.

#include "AudioControlServices.h"
#include "Models.h"

class SpeakerVoice : public VoiceModel {
public:
    explicit SpeakerVoice(std::shared_ptr<SpeakersListModel> model) : model_(std::move(model)) {}
    std::optional<qint64> voiceId() const override { return model_ ? model_->id : std::nullopt; }
    std::optional<QString> name() const override { return model_ ? model_->name : std::nullopt; }
    std::optional<QString> coverImage() const override { return model_ ? model_->coverImage : std::nullopt; }
    const std::shared_ptr<SpeakersListModel>& model() const { return model_; }

    static VoiceRef make(std::shared_ptr<SpeakersListModel> model) {
        return model ? std::make_shared<SpeakerVoice>(std::move(model)) : nullptr;
    }
    // The library model behind a voice handle; null for none or a voice from elsewhere.
    static std::shared_ptr<SpeakersListModel> modelOf(const VoiceRef& voice) {
        const auto* speaker = dynamic_cast<const SpeakerVoice*>(voice.get());
        return speaker ? speaker->model_ : nullptr;
    }

private:
    std::shared_ptr<SpeakersListModel> model_;
};
