#pragma once
// The sound-library tab: the groups of the speaker list as a grid of voices; a click switches
// the live voice, and the current voice carries a disc.

#include "BaseScrollViews.h"
#include "BaseView.h"
#include "MainCenterViewModel.h"
#include "Models.h"

#include <functional>

class MainMidSoundLibraryView : public BaseView, public CollectionViewDataSource {
    Q_OBJECT
public:
    explicit MainMidSoundLibraryView(VoiceControl control = {}, QWidget* parent = nullptr)
        : BaseView(parent), control_(control) {}

    std::function<void()> clickReloadClosure;
    std::optional<ModelList<SpeakersGroupListModel>> speakersGroup;
    // Run after each write of `speakersGroup`: the grid shows the new groups.
    void speakersGroupDidSet();
    void reloadData();
    BaseCollectionView* collectionView();

    void setupUI() override;

    int numberOfSections(CollectionView*) override;
    int numberOfItems(CollectionView*, int section) override;
    QWidget* makeItem(CollectionView*, IndexPath indexPath) override;
    QMarginsF insetForSection(CollectionView*, int section) override;
    void didSelectItem(CollectionView*, IndexPath indexPath) override;

private:
    std::shared_ptr<SpeakersListModel> voiceAt(IndexPath indexPath) const;

    VoiceControl control_;
    BaseCollectionView* collectionView_ = nullptr;
};
