#pragma once
// The speaker list of the main window: loads it from the service, sorts it into the groups the
// voice grid shows (blind box, weekly free, custom, other), keeps the current voice valid
// against every new list, picks a voice by itself on the start sequence's load, and reloads
// the list on the 121st second after each successful load. Main thread only.

#include "Models.h"
#include "NetResult.h"
#include "Scheduler.h"

#include <QObject>
#include <QPointer>

class AudioDeviceManager;
class AudioManager;
class MainMidSoundLibraryView;

// The microphone, voice-changer and monitor switches and the current voice the library drives;
// the process-wide managers unless a test gives its own.
struct VoiceControl {
    AudioDeviceManager* deviceManager = nullptr;
    AudioManager* voiceManager = nullptr;
    AudioDeviceManager& devices() const;
    AudioManager& voices() const;
};

class MainCenterViewModelDelegate {
public:
    virtual ~MainCenterViewModelDelegate() = default;
    virtual MainMidSoundLibraryView* soundLibraryView() = 0;
};

class MainCenterViewModel : public QObject {
    Q_OBJECT
public:
    explicit MainCenterViewModel(VoiceControl control = {}, QObject* parent = nullptr);

    std::shared_ptr<SpeakersModel> speakersModel;
    std::optional<ModelList<SpeakersListModel>> freeSpeakersList, customSpeakersList, otherSpeakersList;
    std::optional<ModelList<SpeakersGroupListModel>> speakersGroup;
    Scheduler::TimerId timer = 0;

    static constexpr int refreshSeconds = 120;
    static inline const QString presentLine = QStringLiteral("该公版音色未下架");

    // The delegate is held weakly: it must be a QObject.
    template <class D>
    void setDelegate(D* delegate) {
        delegateObject_ = delegate;
        delegate_ = delegate;
    }
    MainCenterViewModelDelegate* delegate() const { return delegateObject_ ? delegate_ : nullptr; }

    // GET "/api/rvc/getSpeakerList"; `autoSelect` only on the start sequence's load.
    void getSpeakerList(bool autoSelect);
    void handleSpeakerList(const NetResult& result, bool autoSelect);
    void groupSpeakers(bool autoSelect);
    void startRefreshTimer();
    void refreshTick();
    void speakerAutoSelected();
    void noVoiceAutoSelected();

private:
    void checkCurrentVoiceAndChoose(bool autoSelect);

    VoiceControl control_;
    QPointer<QObject> delegateObject_;
    MainCenterViewModelDelegate* delegate_ = nullptr;
};
