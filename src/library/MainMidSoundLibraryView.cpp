#include "MainMidSoundLibraryView.h"

#include "Anchors.h"
#include "AudioManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Label.h"
#include "SpeakerVoice.h"

#include <QPointer>

BaseCollectionView* MainMidSoundLibraryView::collectionView() {
    if (!collectionView_) {
        collectionView_ = new BaseCollectionView;
        collectionView_->itemSize = QSize(120, 160);
        collectionView_->setDataSource(this);
    }
    return collectionView_;
}

void MainMidSoundLibraryView::setupUI() {
    setLayerBackgroundColor(hexColor("#F4F5FF"));
    addSubview(collectionView()->scrollView());
    Anchors(collectionView()->scrollView()).leading(nullptr, 15).trailing().top(nullptr, 60).bottom();
}

void MainMidSoundLibraryView::speakersGroupDidSet() {
    reloadData();
}

void MainMidSoundLibraryView::reloadData() {
    collectionView()->reloadData();
}

int MainMidSoundLibraryView::numberOfSections(CollectionView*) {
    return speakersGroup ? int(speakersGroup->size()) : 0;
}

int MainMidSoundLibraryView::numberOfItems(CollectionView*, int section) {
    const auto& group = speakersGroup->at(section);
    return group->type == SpeakersType::blindBox ? 0 : int(group->speakers.value_or(ModelList<SpeakersListModel>()).size());
}

std::shared_ptr<SpeakersListModel> MainMidSoundLibraryView::voiceAt(IndexPath indexPath) const {
    if (!speakersGroup || indexPath.section < 0 || indexPath.section >= speakersGroup->size())
        return nullptr;
    const auto voices = speakersGroup->at(indexPath.section)->speakers.value_or(ModelList<SpeakersListModel>());
    return indexPath.item >= 0 && indexPath.item < voices.size() ? voices[indexPath.item] : nullptr;
}

QWidget* MainMidSoundLibraryView::makeItem(CollectionView*, IndexPath indexPath) {
    const auto voice = voiceAt(indexPath);
    auto* item = new View;
    auto* disc = new View;
    disc->setLayerBackgroundColor(QColor::fromRgbF(0x4D / 255.0, 0x58 / 255.0, 0xFE / 255.0, 0.1));
    disc->setCornerRadius(50);
    const auto current = control_.voices().speakerModel();
    disc->setVisible(voice && current && current->voiceId() == voice->id);
    auto* name = new Label(voice ? voice->name.value_or(QString()) : QString());
    name->setFont(Font::regular(13));
    name->setTextColor(hexColor("#3D3F52"));
    name->setAlignment(Qt::AlignHCenter);
    item->addSubviews({disc, name});
    Anchors(disc).centerX().top(nullptr, 18).size(100, 100);
    Anchors(name).leading().trailing().top(bottomOf(disc), 10);
    return item;
}

QMarginsF MainMidSoundLibraryView::insetForSection(CollectionView*, int section) {
    return QMarginsF(0, 0, 0, speakersGroup && section == speakersGroup->size() - 1 ? 80 : 0);
}

void MainMidSoundLibraryView::didSelectItem(CollectionView*, IndexPath indexPath) {
    if (const auto voice = voiceAt(indexPath))
        control_.voices().changeSpeaker(SpeakerVoice::make(voice), [self = QPointer(this)] {
            if (self)
                self->reloadData();
        });
}
