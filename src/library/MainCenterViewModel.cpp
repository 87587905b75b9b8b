/*
 * Turns the service's voice list into the groups of the grid and checks the current voice against
 * it. A reply to getSpeakerList goes to handleSpeakerList, which maps it, lets groupSpeakers sort
 * it and settle the voice, passes the groups to the view through the delegate and sets the next
 * refresh. The choice of a voice thus begins before the view has the new groups. Microphone
 * changes and voice changes go through control_.
 */
#include "MainCenterViewModel.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "MainMidSoundLibraryView.h"
#include "NetworkLoggerPlugin.h"
#include "NetworkManager.h"
#include "NotificationCenter.h"
#include "SpeakerVoice.h"
#include "Toast.h"

// The managers are looked up at each call and not owned; one given by a test must outlive this
// struct's use.
AudioDeviceManager& VoiceControl::devices() const {
    return deviceManager ? *deviceManager : AudioDeviceManager::shared();
}

AudioManager& VoiceControl::voices() const {
    return voiceManager ? *voiceManager : AudioManager::shared();
}

namespace {
bool isOne(const std::optional<qint64>& field) {
    // An absent field never equals 1, so it counts as no.
    return field == 1;
}

std::shared_ptr<SpeakersListModel> findById(const std::optional<ModelList<SpeakersListModel>>& list,
                                            const std::optional<qint64>& id) {
    for (const auto& voice : list.value_or(ModelList<SpeakersListModel>()))
        if (voice && voice->id == id)
            return voice;
    return nullptr;
}

std::shared_ptr<SpeakersGroupListModel> group(SpeakersType type, const ModelList<SpeakersListModel>& speakers) {
    auto model = std::make_shared<SpeakersGroupListModel>();
    model->type = type;
    model->speakers = speakers;
    return model;
}
}  // namespace

MainCenterViewModel::MainCenterViewModel(VoiceControl control, QObject* parent)
    : QObject(parent), control_(control) {}

void MainCenterViewModel::getSpeakerList(bool autoSelect) {
    NotificationCenter::defaultCenter().post("LeftVCBannerReload");
    // The reply may come after this object is gone; the QPointer then turns it into nothing.
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/rvc/getSpeakerList"),
        std::nullopt, std::nullopt, std::nullopt, {},
        [self = QPointer(this), autoSelect](const NetResult& result) {
            if (self)
                self->handleSpeakerList(result, autoSelect);
        },
        [](const NetError& error) { Toast::show(error.message); });
}

void MainCenterViewModel::handleSpeakerList(const NetResult& result, bool autoSelect) {
    // Without a JSON object the old list, groups and timer stay as they are.
    if (!result.data || !result.data->isObject())
        return;
    speakersModel = JsonMapper::map<SpeakersModel>(result.data->toObject());
    groupSpeakers(autoSelect);
    if (MainCenterViewModelDelegate* owner = delegate()) {
        owner->soundLibraryView()->speakersGroup = speakersGroup;
        owner->soundLibraryView()->speakersGroupDidSet();
    }
    // A load can finish while a refresh is still pending; without the cancel each such load would
    // add another chain of reloads.
    if (Scheduler::shared().isScheduled(timer))
        Scheduler::shared().cancel(timer);
    startRefreshTimer();
}

void MainCenterViewModel::groupSpeakers(bool autoSelect) {
    if (!speakersModel)
        return;
    ModelList<SpeakersListModel> free, custom, other;
    const ModelList<SpeakersListModel> blindBox = speakersModel->mSpeakers.value_or(ModelList<SpeakersListModel>());
    for (const auto& voice : speakersModel->speakers.value_or(ModelList<SpeakersListModel>())) {
        if (!voice)
            continue;
        // The order decides: custom wins over free, and a free voice that has been bought (isFree
        // 1, isBuyed 1) goes to other.
        if (isOne(voice->isCustom)) {
            custom << voice;
        } else if (isOne(voice->isFree) && !isOne(voice->isBuyed)) {
            free << voice;
        } else {
            other << voice;
            // The lists hold shared pointers, so this mark also reaches blindBox, copied before
            // the loop.
            if (auto boxed = findById(speakersModel->mSpeakers, voice->id))
                boxed->isBuyed = 1;  // the blind box shows it as owned
        }
    }
    freeSpeakersList = free;
    customSpeakersList = custom;
    otherSpeakersList = other;

    ModelList<SpeakersGroupListModel> groups;
    // The order matters beyond display: checkCurrentVoiceAndChoose expects the blind box first if
    // it is there. Empty groups are dropped, so a group always has a first voice to choose.
    for (const auto& [type, list] : {std::pair{SpeakersType::blindBox, blindBox}, std::pair{SpeakersType::free, free},
                                     std::pair{SpeakersType::custom, custom}, std::pair{SpeakersType::other, other}})
        if (!list.isEmpty())
            groups << group(type, list);
    speakersGroup = groups;

    checkCurrentVoiceAndChoose(autoSelect);
}

// Dereferences speakersModel and speakersGroup untested, so it may run only after groupSpeakers
// has set both.
void MainCenterViewModel::checkCurrentVoiceAndChoose(bool autoSelect) {
    const std::optional<qint64> currentId = control_.voices().speakerModel()
                                                ? control_.voices().speakerModel()->voiceId()
                                                : std::nullopt;
    // A current voice found in either list ends the check here, even with autoSelect. One in
    // neither list closes the microphone and, with autoSelect, goes on to choose another.
    if (currentId) {
        if (findById(speakersModel->speakers, currentId) || findById(speakersModel->mSpeakers, currentId)) {
            Console::print(presentLine);
            return;
        }
        Toast::show(AudioManager::takenDownText);
        control_.devices().isOpenMicrophone = false;
        control_.devices().isOpenMicrophoneDidSet();
    }
    if (!autoSelect)
        return;
    // The first free voice, else custom, else other: a blind-box voice is never chosen.
    const auto& groups = *speakersGroup;
    // Blind box then free gives index 1, the free group; free in front gives 0; a blind box alone
    // gives 1, which is past the end, so no voice is chosen.
    const qsizetype index = !groups.isEmpty() && groups.first()->type == SpeakersType::blindBox ? 1 : 0;
    if (index >= groups.size())
        return noVoiceAutoSelected();
    const QPointer self(this);
    control_.voices().changeSpeaker(
        SpeakerVoice::make(groups[index]->speakers->first()),
        [self] {
            if (self)
                self->speakerAutoSelected();
        },
        [self] {
            if (self)
                self->noVoiceAutoSelected();
        });
}

// The capture follows the microphone as it shows. With no voice current the virtual device carries
// silence while the voice changer is on (the raw voice only while it is off), and the bottom bar
// says that no voice is ready.
void MainCenterViewModel::noVoiceAutoSelected() {
    control_.devices().isOpenMicrophoneDidSet();
}

void MainCenterViewModel::speakerAutoSelected() {
    MainCenterViewModelDelegate* owner = delegate();
    // With the delegate gone the microphone is left as it was, not opened.
    if (!owner)
        return;
    control_.devices().isOpenMicrophone = true;
    control_.devices().isOpenMicrophoneDidSet();
    owner->soundLibraryView()->reloadData();
}

// The list reloads 121 s after each successful load, from one timer that wakes nothing in
// between (also while the window is closed to the tray).
void MainCenterViewModel::startRefreshTimer() {
    timer = Scheduler::shared().after(refreshSeconds + 1, this, [this] { refreshTick(); });
}

void MainCenterViewModel::refreshTick() {
    // Passing false means a periodic reload never picks a voice, though it can still close the
    // microphone when the current one has left the list.
    getSpeakerList(false);
    NotificationCenter::defaultCenter().post("ReloadMB");
}
