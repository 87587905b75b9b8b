#pragma once
// The sound-library tab: the filter bar on top, the voice grid below it and, at the right,
// the calibration result panel that slides in while the calibration mode is on. The grid
// shows the speaker list's groups: the blind box as a 200-point header of its own, every other
// group as a 40-point header followed by its voices (120 × 160 items), filtered by the bar's
// search text and gender. Clicking a voice switches the live voice.

#include "Anchors.h"
#include "BaseScrollViews.h"
#include "BaseView.h"
#include "Label.h"
#include "MainCenterViewModel.h"
#include "MainSoundImageView.h"
#include "Models.h"
#include "RightView.h"
#include "SoundLibraryFilterView.h"

#include <functional>

// One voice of the grid: the current-voice disc, the card and the name.
class MainLeftCollectionViewItem : public View {
    Q_OBJECT
public:
    explicit MainLeftCollectionViewItem(VoiceControl control = {}, QWidget* parent = nullptr);

    std::shared_ptr<SpeakersListModel> model;
    void modelDidSet();

    BaseView* bgView() const { return bgView_; }
    MainSoundImageView* iconImageView() const { return iconImageView_; }
    Label* titleTextField() const { return titleTextField_; }

private:
    VoiceControl control_;
    BaseView* bgView_ = nullptr;
    MainSoundImageView* iconImageView_ = nullptr;
    Label* titleTextField_ = nullptr;
};

class MainMidSoundLibraryView : public BaseView, public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit MainMidSoundLibraryView(VoiceControl control = {}, QWidget* parent = nullptr)
        : BaseView(parent), control_(control) {}

    std::function<void()> clickReloadClosure;
    ConstraintRef rightConstraintWidth;  // the panel's right edge: 0 shown, 165 outside the view
    std::optional<ModelList<SpeakersGroupListModel>> speakersGroup;
    bool isCanRef = false;
    // Run after each write of `speakersGroup`: the grid shows the new groups.
    void speakersGroupDidSet();
    void reloadData();
    void signModelChange();
    // The filter bar's reload button: allowed once per new list.
    void reloadList();

    RightView* mainRightView();
    SoundLibraryFilterView* filterView();
    BaseCollectionView* collectionView();
    // The voices of a group that pass the filter bar's search text and gender.
    ModelList<SpeakersListModel> visibleSpeakers(int section) const;

    void setupUI() override;
    void setupSubviews();

    int numberOfSections(CollectionView*) override;
    int numberOfItems(CollectionView*, int section) override;
    QWidget* makeItem(CollectionView*, IndexPath indexPath) override;
    QWidget* makeHeader(CollectionView*, int section) override;
    double headerHeight(CollectionView*, int section) override;
    QMarginsF insetForSection(CollectionView*, int section) override;
    void didSelectItem(CollectionView*, IndexPath indexPath) override;

private:
    std::shared_ptr<SpeakersGroupListModel> group(int section) const;
    void changeSpeaker(const std::shared_ptr<SpeakersListModel>& voice);

    VoiceControl control_;
    RightView* mainRightView_ = nullptr;
    SoundLibraryFilterView* filterView_ = nullptr;
    BaseCollectionView* collectionView_ = nullptr;
};
