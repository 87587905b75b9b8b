/*
 * Acts as the grid's data source: each count, header and item is worked out on demand from the
 * speaker groups and the filter bar's current search text and gender. A new list, a changed filter
 * or a switched voice therefore only has to reload the grid. A request for a fresh list leaves
 * through clickReloadClosure, and its result comes back as a write to speakersGroup followed by
 * speakersGroupDidSet. Clicks in the grid and in the blind box meet in changeSpeaker.
 */
#include "MainMidSoundLibraryView.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "MainCenterSectionHeader.h"
#include "NotificationCenter.h"
#include "Scheduler.h"
#include "SoundLibraryBlindBoxView.h"
#include "SpeakerVoice.h"

#include <QPointer>

namespace {
// Serves both as the panel's width and as the distance it is pushed out when hidden; the two must
// match for it to leave the view entirely.
constexpr double panelWidth = 165;

constexpr char missingHeader[] =
    "Couldn't find UICollectionReusableView for %1, make sure the view is registered with collection view";
constexpr char missingItem[] =
    "Couldn't find UICollectionViewCell for %1, make sure the cell is registered with collection view";

// A header or an item of the grid, made or reused under its class name.
template <class T>
T* makeView(CollectionView* grid, const char* missing) {
    // The class name is the lookup key, so it must equal the string given to registerClass. A
    // missing or mismatched registration ends the program, so callers need no null check.
    const char* name = T::staticMetaObject.className();
    auto* view = qobject_cast<T*>(grid->makeView(name));
    if (!view)
        qFatal("%s", qPrintable(QString(missing).arg(name)));
    return view;
}
}  // namespace

MainLeftCollectionViewItem::MainLeftCollectionViewItem(VoiceControl control, QWidget* parent)
    : View(parent), control_(control) {
    bgView_ = make<BaseView>();
    bgView_->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    // Half of the 100-point side, which makes the square a disc.
    bgView_->setCornerRadius(50);
    // Lets a press on the disc through, so that it does not block selecting the item.
    bgView_->setPassesMouseEvents(true);
    iconImageView_ = make<MainSoundImageView>();
    titleTextField_ = new Label;
    titleTextField_->setFont(Font::regular(13));
    titleTextField_->setTextColor(hexColor("#3D3F52"));
    titleTextField_->setAlignment(Qt::AlignHCenter);
    titleTextField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubviews({bgView_, iconImageView_, titleTextField_});
    Anchors(iconImageView_).size(110, 89).centerX().top(nullptr, 23);
    Anchors(bgView_).size(100, 100).center(iconImageView_);
    // The name starts at 23 + 89 + 10 = 122, inside the 160-point item.
    Anchors(titleTextField_).centerX().top(bottomOf(iconImageView_), 10).maxWidth(120);
}

// Must be called after each write of model. A null model returns early and leaves the earlier
// contents in place.
void MainLeftCollectionViewItem::modelDidSet() {
    if (!model)
        return;
    iconImageView_->model = model;
    iconImageView_->modelDidSet();
    titleTextField_->setText(model->name.value_or(QString()));
    const auto& current = control_.voices().speakerModel();
    // The disc is compared with the live voice only here, so a voice switch shows once the items
    // are filled again.
    bgView_->setVisible((current ? current->voiceId() : std::nullopt) == model->id);
}

RightView* MainMidSoundLibraryView::mainRightView() {
    if (!mainRightView_)
        mainRightView_ = make<RightView>();
    return mainRightView_;
}

// The two callbacks differ: the first asks for a new list, the second only applies the filter
// again to the groups already held.
SoundLibraryFilterView* MainMidSoundLibraryView::filterView() {
    if (!filterView_) {
        filterView_ = make<SoundLibraryFilterView>();
        QPointer<MainMidSoundLibraryView> self(this);
        filterView_->clickReloadDataClosure = [self] {
            if (self)
                self->reloadList();
        };
        filterView_->clickReloadCollectionClosure = [self] {
            if (self)
                self->reloadData();
        };
    }
    return filterView_;
}

BaseCollectionView* MainMidSoundLibraryView::collectionView() {
    if (!collectionView_) {
        collectionView_ = new BaseCollectionView;
        collectionView_->minimumLineSpacing = 10;
        collectionView_->minimumInteritemSpacing = 10;
        collectionView_->itemSize = QSize(120, 160);
        collectionView_->isSelectable = true;
        // The factories capture a copy of the control and not the view itself.
        const VoiceControl control = control_;
        collectionView_->registerClass("MainCenterSectionHeader", [] { return make<MainCenterSectionHeader>(); });
        collectionView_->registerClass("SoundLibraryBlindBoxView", [control] { return make<SoundLibraryBlindBoxView>(control); });
        collectionView_->registerClass("MainLeftCollectionViewItem", [control] { return new MainLeftCollectionViewItem(control); });
        // Set after the registrations, so that no request for a view can come before its class is
        // known.
        collectionView_->setDataSource(this);
    }
    return collectionView_;
}

void MainMidSoundLibraryView::setupUI() { setupSubviews(); }

void MainMidSoundLibraryView::setupSubviews() {
    setLayerBackgroundColor(hexColor("#F4F5FF"));
    QWidget* scrollView = collectionView()->scrollView();
    addSubviews({mainRightView(), filterView(), scrollView});
    Anchors(mainRightView()).top().bottom().width(panelWidth);
    // The filter bar and the grid end at the panel's leading edge, so this one constant also sets
    // their width. In a view 900 wide, 0 puts that edge at 735, while 165 moves it to 900 and
    // gives them the full width.
    rightConstraintWidth = Anchors(mainRightView()).trailingC(Anchor{nullptr, Attribute::Trailing},
                                                             control_.devices().isOpenSignMode ? 0 : panelWidth);
    Anchors(filterView()).top(nullptr, 10).leading().trailing(leadingOf(mainRightView())).height(50);
    Anchors(scrollView).leading(nullptr, 15).trailing(leadingOf(mainRightView())).top(bottomOf(filterView())).bottom();

    QPointer<MainMidSoundLibraryView> self(this);
    NotificationCenter::defaultCenter().addObserver(this, "SignModelChange", [self](const QVariant&) {
        if (self)
            self->signModelChange();
    });
}

void MainMidSoundLibraryView::signModelChange() {
    rightConstraintWidth->animateConstant(control_.devices().isOpenSignMode ? 0 : panelWidth, 0.25);
}

// The reload button is armed again 0.25 s after the new groups are shown.
void MainMidSoundLibraryView::speakersGroupDidSet() {
    reloadData();
    QPointer<MainMidSoundLibraryView> self(this);
    Scheduler::shared().after(0.25, this, [self] {
        if (self)
            self->isCanRef = true;
    });
}

void MainMidSoundLibraryView::reloadData() { collectionView()->reloadData(); }

// The flag is cleared at once while the request waits 0.25 s for the button's half turn, so a
// quick second click sends nothing. Only speakersGroupDidSet sets the flag again.
void MainMidSoundLibraryView::reloadList() {
    if (isCanRef) {
        filterView()->relaodBtn()->rotateHalfTurn(false);
        QPointer<MainMidSoundLibraryView> self(this);
        Scheduler::shared().after(0.25, this, [self] {
            if (self && self->clickReloadClosure)
                self->clickReloadClosure();
        });
    }
    isCanRef = false;
}

// Gives null when there is no list or the section is out of range; callers have to test for it.
std::shared_ptr<SpeakersGroupListModel> MainMidSoundLibraryView::group(int section) const {
    return speakersGroup && section >= 0 && section < speakersGroup->size() ? speakersGroup->at(section) : nullptr;
}

// Reads filterView_ directly, so filterView() must have run before a group is queried;
// setupSubviews sees to that.
ModelList<SpeakersListModel> MainMidSoundLibraryView::visibleSpeakers(int section) const {
    const auto g = group(section);
    return g ? g->filteredSpeakers(filterView_->seachKey, filterView_->generKey) : ModelList<SpeakersListModel>();
}

int MainMidSoundLibraryView::numberOfSections(CollectionView*) { return speakersGroup ? int(speakersGroup->size()) : 0; }

int MainMidSoundLibraryView::numberOfItems(CollectionView*, int section) {
    const auto g = group(section);
    // A true isOpen means folded here, and an unset one counts as unfolded. The blind box has no
    // items because its header shows its voices.
    if (!g || g->type == SpeakersType::blindBox || g->isOpen.value_or(false))
        return 0;
    return int(visibleSpeakers(section).size());
}

QMarginsF MainMidSoundLibraryView::insetForSection(CollectionView*, int section) {
    // The margins run left, top, right, bottom, so the 80 is space under the last group: with
    // three groups, only section 2 gets it.
    return QMarginsF(0, 0, 0, speakersGroup && section == speakersGroup->size() - 1 ? 80 : 0);
}

// The filter does not affect the blind box. For other groups the height depends on the filtered
// voices and not on isOpen, so a folded group keeps the header needed to unfold it, while one with
// no match loses it.
double MainMidSoundLibraryView::headerHeight(CollectionView*, int section) {
    const auto g = group(section);
    if (g && g->type == SpeakersType::blindBox)
        return 200;
    return visibleSpeakers(section).isEmpty() ? 0 : 40;
}

// Headers may be reused, so the model and the callback are written afresh on each call; otherwise
// a click could act on the group shown before.
QWidget* MainMidSoundLibraryView::makeHeader(CollectionView* grid, int section) {
    const auto g = group(section);
    if (!g)
        return make<View>();
    QPointer<MainMidSoundLibraryView> self(this);
    if (g->type == SpeakersType::blindBox) {
        auto* strip = makeView<SoundLibraryBlindBoxView>(grid, missingHeader);
        strip->blindBoxSpeakers = g->speakers;
        strip->blindBoxSpeakersDidSet();
        strip->clickSelectSpeakerClosure = [self](const std::shared_ptr<SpeakersListModel>& voice) {
            if (self)
                self->changeSpeaker(voice);
        };
        return strip;
    }
    auto* header = makeView<MainCenterSectionHeader>(grid, missingHeader);
    header->model = g;
    header->modelDidSet();
    // The callback does not keep the group alive: once the list has been replaced and the group
    // freed, a late click does nothing.
    std::weak_ptr<SpeakersGroupListModel> weakGroup = g;
    header->clickChangeOpenClosure = [self, weakGroup, section] {
        const auto folded = weakGroup.lock();
        if (!self || !folded)
            return;
        // The state is written to the shared group, so it survives the header being remade. The
        // first click turns an unset value into true, which folds the group.
        folded->isOpen = !folded->isOpen.value_or(false);
        self->collectionView()->reloadSection(section);
    };
    header->setHidden(visibleSpeakers(section).isEmpty());
    return header;
}

QWidget* MainMidSoundLibraryView::makeItem(CollectionView* grid, IndexPath indexPath) {
    auto* item = makeView<MainLeftCollectionViewItem>(grid, missingItem);
    const auto voices = visibleSpeakers(indexPath.section);
    // An index past the filtered voices gives a null model instead of reading outside the list.
    item->model = indexPath.item < voices.size() ? voices[indexPath.item] : nullptr;
    item->modelDidSet();
    return item;
}

// The voices are filtered again at the click, so the index is checked against the present result.
void MainMidSoundLibraryView::didSelectItem(CollectionView*, IndexPath indexPath) {
    const auto voices = visibleSpeakers(indexPath.section);
    if (indexPath.item >= 0 && indexPath.item < voices.size())
        changeSpeaker(voices[indexPath.item]);
}

// The reload waits for the switch to report back, and then moves the disc to the new voice.
void MainMidSoundLibraryView::changeSpeaker(const std::shared_ptr<SpeakersListModel>& voice) {
    QPointer<MainMidSoundLibraryView> self(this);
    control_.voices().changeSpeaker(SpeakerVoice::make(voice), [self] {
        if (self)
            self->reloadData();
    });
}
