/*
 * Shows a row of voices that are unveiled by a box animation when the list is new to the user.
 * Setting the voices makes the strip compare their ids with the list stored for the user and pass
 * each slot its voice, with or without the animation. A slot takes over its voice in reveal, which
 * also fills the tile and its title. Clicks travel the other way, from the slot's button through
 * its closure to the strip's. Notifications keep the selection ring and the strip's widths
 * current.
 */
#include "SoundLibraryBlindBoxView.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "ScaledImageView.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "VoicePurchase.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>

namespace {
// The stored list's key: the signed-in user's uid, none without a user or uid.
std::optional<QString> userKey() {
    const auto user = AuthManager::shared().userModel();
    return user && user->user ? user->user->uid : std::nullopt;
}
}  // namespace

// The tile

void SoundLibraryBlindBoxSpeakerIconView::mouseEntered() {
    // Anything but a bought value of 0 reads as owned, and so does a tile without a model. A voice
    // has to pass this test before its sale state matters.
    if (!model || model->isBuyed != 0)
        showBadge("owned", "#969ACF");
    else if (VoicePurchase::isForSale(*model))
        showBadge("Permanent-Unlock", "#4D58FE");
    else
        showBadge("Unavailable", "#969ACF");
}

void SoundLibraryBlindBoxSpeakerIconView::buyClicked() {
    // Repeats the tests behind "Permanent-Unlock", so a click under either of the other badges
    // opens nothing.
    if (model && model->isBuyed == 0 && VoicePurchase::isForSale(*model))
        VoicePurchase::open(model);
}

// The slot

void SoundLibraryBlindBoxSpeakerView::setupUI() {
    touchBtn_ = new Button;
    animationView_ = new LottieView;
    animationView_->setAnimationNamed("main_blindBox_icon");
    animationView_->loopMode = LottieView::LoopMode::playOnce;
    animationView_->animationSpeed = 0.5;
    // The animation and the ring lie over the button, so they have to let the mouse through for it
    // to be clickable.
    animationView_->setPassesMouseEvents(true);
    bgView_ = make<BaseView>();
    bgView_->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    bgView_->setCornerRadius(50);
    bgView_->setPassesMouseEvents(true);
    iconImageView_ = make<SoundLibraryBlindBoxSpeakerIconView>();
    titleTextField_ = new Label;
    titleTextField_->setFont(Font::regular(13));
    titleTextField_->setTextColor(hexColor("#3D3F52"));
    titleTextField_->setAlignment(Qt::AlignRight);
    titleTextField_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // touchBtn_ goes first and therefore lies beneath everything else.
    addSubviews({touchBtn_, animationView_, bgView_, iconImageView_, titleTextField_});
    // Until a voice is revealed, the slot shows just its box.
    bgView_->hide();
    iconImageView_->hide();
    titleTextField_->hide();
    Anchors(animationView_).center().size(87, 87);
    Anchors(bgView_).center().size(100, 100);
    Anchors(iconImageView_).center().width(widthOf(nullptr)).height(89);
    Anchors(titleTextField_).centerX().top(bottomOf(iconImageView_));
    Anchors(touchBtn_).edges();

    QPointer<SoundLibraryBlindBoxSpeakerView> self(this);
    // The model is read at the time of the click, so the handler needs no update when the slot
    // gets another voice.
    touchBtn_->onTap(disposeBag(), [self] {
        if (self && self->clickSelectSpeakerClosure)
            self->clickSelectSpeakerClosure(self->model);
    });
    NotificationCenter::defaultCenter().addObserver(this, "SpeakerChange", [self](const QVariant&) {
        if (self)
            self->updateSelection();
    });
}

// Accepting the press makes Qt deliver the matching release here. Other buttons are left to the
// parent.
void SoundLibraryBlindBoxSpeakerView::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);
}

// Turns a left click that reaches the slot instead of the button into a button click, so both take
// the same path. Releasing outside the slot cancels it.
void SoundLibraryBlindBoxSpeakerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        touchBtn_->click();
}

void SoundLibraryBlindBoxSpeakerView::modelDidSet() {
    if (!model)
        return;
    // The tile needs its model before its own modelDidSet runs, as that call takes no argument.
    iconImageView_->model = model;
    iconImageView_->modelDidSet();
    titleTextField_->setText(model->name.value_or(QString()));
    updateSelection();
}

// Compares ids rather than model objects, so the ring also appears when the current voice is a
// different object for the same voice. It runs when the slot's model is set and on each
// "SpeakerChange".
void SoundLibraryBlindBoxSpeakerView::updateSelection() {
    const auto& current = control_.voices().speakerModel();
    bgView_->setVisible((current ? current->voiceId() : std::nullopt) == (model ? model->id : std::nullopt));
}

// Covers the slot with the box again before the new voice appears. While the animation plays,
// model still holds the previous voice; reveal replaces it at the end.
void SoundLibraryBlindBoxSpeakerView::showSpeaker(const SpeakerRef& voice, bool animated) {
    animationView_->show();
    iconImageView_->hide();
    titleTextField_->hide();
    if (!animated) {
        reveal(voice);
        return;
    }
    QPointer<SoundLibraryBlindBoxSpeakerView> self(this);
    // The handler is replaced before the animation restarts, so a voice from an interrupted call
    // is no longer revealed through it.
    animationView_->completion = [self, voice] {
        if (self)
            self->reveal(voice);
    };
    animationView_->stop();
    animationView_->play();
}

void SoundLibraryBlindBoxSpeakerView::reveal(const SpeakerRef& voice) {
    // The tile and title are filled while still hidden, so the old voice does not show through for
    // a moment.
    model = voice;
    modelDidSet();
    animationView_->hide();
    iconImageView_->show();
    titleTextField_->show();
}

// The strip

void SoundLibraryBlindBoxView::setupUI() {
    // Takes the starting state from the device manager; later changes arrive through
    // "SignModelChange".
    signModelStatus = control_.devices().isOpenSignMode;
    blindBoxImageView_ = scaledImageView("main_blindBox_bg");
    animationView_ = new LottieView;
    animationView_->setAnimationNamed("main_blindBox_title");
    animationView_->loopMode = LottieView::LoopMode::loop;
    animationView_->idleFrameRate = 15;  // on screen as long as the grid is: half its frames once seen
    stackView_ = new QWidget;
    auto* row = new QHBoxLayout(stackView_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QPointer<SoundLibraryBlindBoxView> self(this);
    for (size_t i = 0; i < slots_.size(); ++i) {
        auto* slot = make<SoundLibraryBlindBoxSpeakerView>(control_);
        slot->setFixedSize(100, 153);
        // Looks up the strip's closure at click time, so the owner may set it after setup.
        slot->clickSelectSpeakerClosure = [self](const SpeakerRef& voice) {
            if (self && self->clickSelectSpeakerClosure)
                self->clickSelectSpeakerClosure(voice);
        };
        // Stretches go between slots and not at the ends, so the outer slots touch the row's edges
        // and a wider row spreads the gaps evenly.
        if (i > 0)
            row->addStretch(1);
        row->addWidget(slot);
        slots_[i] = slot;
    }

    addSubviews({blindBoxImageView_, animationView_, stackView_});
    Anchors(blindBoxImageView_).bottom().centerX().height(153);
    // Despite its name this constraint holds the background's width; the height is fixed at 153
    // above.
    blindBoxConstraintHeight = Anchors(blindBoxImageView_).widthC(signModelStatus ? 567 : 711);
    Anchors(animationView_).top(nullptr, 10).centerX().size(471, 75);
    Anchors(stackView_).centerY(blindBoxImageView_).height(heightOf(blindBoxImageView_)).centerX(blindBoxImageView_);
    blindBoxConstraintWitdh = Anchors(stackView_).widthC(signModelStatus ? 550 : 680);

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "SignModelChange", [self](const QVariant& object) {
        if (self)
            self->signModelChangeWithNotify(object);
    });
    center.addObserver(this, "LeftVCOpenChange", [self](const QVariant& object) {
        if (self)
            self->leftVCOpenChangeWithNotify(object);
    });
    animationView_->play();
}

// Each id is followed by a comma and a missing voice or id becomes 0, so ids 12, none and 7 give
// "12,0,7,". Order counts: the same voices rearranged are a different list.
QString SoundLibraryBlindBoxView::idListText(const ModelList<SpeakersListModel>& voices) {
    QString text;
    for (const auto& voice : voices)
        text += QString::number(voice ? voice->id.value_or(0) : 0) + ",";
    return text;
}

void SoundLibraryBlindBoxView::blindBoxSpeakersDidSet() {
    if (!blindBoxSpeakers)
        return;
    const QString list = idListText(*blindBoxSpeakers);
    auto& defaults = UserDefaults::standard();
    const auto uid = userKey();
    // The stored list must be read before it is overwritten below, or no list would ever look new.
    // Without a uid there is nothing to compare with, so the animation plays each time.
    const bool changed = !uid || defaults.string(*uid) != list;
    defaults.setString(uid.value_or(QString()), list);
    // Voices beyond the last slot are ignored. With fewer voices than slots, the remaining slots
    // keep what they were showing.
    const auto count = std::min<qsizetype>(qsizetype(slots_.size()), blindBoxSpeakers->size());
    for (qsizetype i = 0; i < count; ++i)
        slots_[size_t(i)]->showSpeaker((*blindBoxSpeakers)[i], changed);
}

namespace {
// The Boolean under `key` of a {String: Bool} object; none for any other object.
std::optional<bool> flag(const QVariant& object, const QString& key) {
    const QVariantMap map = object.toMap();
    if (object.typeId() != QMetaType::QVariantMap && object.typeId() != QMetaType::QVariantHash)
        return std::nullopt;
    const QVariant value = map.value(key);
    // The type must be exactly Bool: toBool alone would also convert numbers and strings.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}
}  // namespace

void SoundLibraryBlindBoxView::signModelChangeWithNotify(const QVariant& object) {
    // An object without this flag leaves both the state and the widths as they were.
    if (const auto on = flag(object, "isOpenSignMode")) {
        signModelStatus = *on;
        updateWidths();
    }
}

void SoundLibraryBlindBoxView::leftVCOpenChangeWithNotify(const QVariant& object) {
    if (const auto open = flag(object, "openStatus")) {
        vcOpenStatus = *open;
        updateWidths();
    }
}

// With sign mode on, the background and row are 567 and 550 wide while openStatus is true, and 660
// and 640 while it is false. With sign mode off they are 711 and 680 whatever openStatus says.
// Both notifications end here, since the result depends on the two states together.
void SoundLibraryBlindBoxView::updateWidths() {
    const bool narrow = signModelStatus && vcOpenStatus, mid = signModelStatus && !vcOpenStatus;
    const double background = narrow ? 567 : mid ? 660 : 711, row = narrow ? 550 : mid ? 640 : 680;
    if (blindBoxConstraintHeight)
        blindBoxConstraintHeight->animateConstant(background, 0.25);
    if (blindBoxConstraintWitdh)
        blindBoxConstraintWitdh->animateConstant(row, 0.25);
}
