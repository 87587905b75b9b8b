/*
 * Lays out the bottom bar and connects it to the device manager. A click flips a field there,
 * calls the matching follow-up method and redraws the image from the field; notifications lead to
 * the same redraw methods, so changes made elsewhere show up too. The input level takes a separate
 * path and only changes the height constraint of a small bar. Observers are added once the views
 * exist, because their handlers use those views directly.
 */
#include "MainBottomView.h"

#include "Anchors.h"
#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "AudioSettingAlertView.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "NotificationCenter.h"

#include <QPointer>

namespace {
// Has no title or image of its own: it is the click area laid over separate images and labels, and
// the tool tip is all it shows.
Button* clearButton(const QString& toolTip) {
    auto* button = new Button;
    button->setToolTip(toolTip);
    return button;
}

Label* barLabel(const QString& text) {
    return styledLabel(text, Font::regular(13), "#3D3F52");
}

// The two kinds of switch share the image for off and differ only in the one for on.
const char* switchImage(bool on) { return on ? "main_switch_voice1" : "main_switch_voice2"; }
const char* proImage(bool on) { return on ? "main_switch_voice3" : "main_switch_voice2"; }
}  // namespace

// The notification handlers capture this view and must not outlive it.
MainBottomView::~MainBottomView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainBottomView::setupSubviews() {
    setLayerBackgroundColor(Qt::transparent);

    auto* lineTop = make<BaseView>();
    lineTop->setLayerBackgroundColor(hexColor("#94919E", 0.1));
    // Stands in for the title-bar material: a nearly opaque light veil.
    auto* blurView = make<BaseView>();
    blurView->setLayerBackgroundColor(hexColor("#F6F6F8", 0.94));
    contentView_ = make<BaseView>();
    BaseView* contentView = contentView_;
    showProImageView_ = filledImageView("main_bottom_pro3");
    auto* showProTextField = styledLabel("Richer expressions and singing supported", Font::regular(9), "#FFFFFF");
    // Later views lie above earlier ones, so the content covers the veil and the info bubble
    // covers the content. The bubble starts hidden and is shown by the info icon.
    addSubviews({lineTop, blurView, contentView, showProImageView_});
    showProImageView_->hide();
    showProImageView_->addSubview(showProTextField);
    Anchors(lineTop).leading().trailing().top().height(3);
    Anchors(blurView).leading().trailing().bottom().height(55);
    Anchors(contentView).leading().trailing().bottom().height(55);

    iconImageView_ = filledImageView();
    iconImageView_->setCornerRadius(20);
    titleTextField_ = barLabel(QString());
    auto* line = make<BaseView>();
    line->setLayerBackgroundColor(hexColor("#E9E9EB", 1));
    contentView->addSubviews({iconImageView_, titleTextField_, line});
    Anchors(iconImageView_).centerY().leading(nullptr, 30).size(40, 40);
    Anchors(titleTextField_).leading(trailingOf(iconImageView_), 10).centerY(this);
    Anchors(line).centerY().leading(nullptr, 190).size(1, 23);

    // Added back to front as the bar stacks them; laid out left to right as HEAR MYSELF,
    // VOICE CHANGER, PRO.
    switchVoice_ = addSwitch(switchVoiceImageView_, "VOICE CHANGER");
    erBtn_ = addSwitch(erVoiceImageView_, "HEAR MYSELF");
    signBtn_ = addSwitch(signVoiceImageView_, "PRO");
    // addSwitch leaves the horizontal position open, so each image needs a leading anchor here.
    // Each switch starts 34 points after the end of the previous button, which ends with its
    // label, so a longer label pushes the following switches to the right.
    Anchors(erVoiceImageView_).leading(trailingOf(line), 20);
    Anchors(switchVoiceImageView_).leading(trailingOf(erBtn_), 34);
    Anchors(signVoiceImageView_).leading(trailingOf(switchVoice_), 34);

    proImageView_ = make<MainTrackImageView>();
    proImageView_->stateImage = Image::named("main_bottom_pro1");
    proImageView_->selectImage = Image::named("main_bottom_pro2");
    proImageView_->iconImageView()->setImage(proImageView_->stateImage);
    volumeImageView_ = filledImageView("main_bottom_volume");
    // The names are crossed: volumeBtn_ lies over voiceImageView_ and toggles the microphone,
    // while voiceBtn_ lies over volumeImageView_ and opens the quick settings. Keep the pairs
    // together when moving either one.
    volumeBtn_ = clearButton("Open");
    voiceImageView_ = filledImageView("main_bottom_voice");
    volumeView_ = make<BaseView>();
    volumeView_->setLayerBackgroundColor(hexColor("#4D58FE"));
    volumeView_->setCornerRadius(3.5);
    volumeView_->setMasksToBounds(false);  // changes with every level: painted directly
    voiceBtn_ = clearButton(QStringLiteral("声音设置"));
    // The microphone icon and its level bar lie over the microphone switch: clicks pass through.
    voiceImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    volumeView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    contentView->addSubviews({proImageView_, volumeImageView_, volumeBtn_, voiceImageView_, volumeView_, voiceBtn_});
    Anchors(proImageView_).leading(trailingOf(signBtn_)).centerY().size(14, 14);
    Anchors(volumeImageView_).trailing(nullptr, -38).centerY().size(21, 21);
    Anchors(voiceBtn_).center(volumeImageView_).size(29, 29);
    Anchors(voiceImageView_).trailing(leadingOf(volumeImageView_), -29).centerY().size(21, 21);
    // The bottom edge is fixed 24 points above the bar's lower edge, so the level grows upwards.
    // The height constraint is kept because each new level changes its constant.
    Anchors level(volumeView_);
    level.centerX(voiceImageView_).width(7).bottom(nullptr, -24);
    levelHeight_ = level.heightC(0);
    Anchors(volumeBtn_).center(voiceImageView_).size(29, 29);
    // The bubble lies over the bar, so it is placed against the info icon's window position.
    Anchors(showProImageView_).leading(centerXOf(proImageView_)).bottom(topOf(proImageView_)).size(190, 23);
    Anchors(showProTextField).centerX().centerY(nullptr, -2);

    QPointer<MainBottomView> self(this);
    volumeBtn_->onTap(disposeBag(), [this] { volumeBtnClicked(); });
    switchVoice_->onTap(disposeBag(), [this] { switchVoiceClicked(); });
    erBtn_->onTap(disposeBag(), [this] { erBtnClicked(); });
    signBtn_->onTap(disposeBag(), [this] { signBtnClicked(); });
    voiceBtn_->onTap(disposeBag(), [this] { voiceBtnClicked(); });
    // The info icon reports through these two closures, one showing the bubble and the other
    // hiding it. Both check that the bar still exists.
    proImageView_->clickSelectClosure = [self] {
        if (self)
            self->showProImageView_->show();
    };
    proImageView_->clickMoveClosure = [self] {
        if (self)
            self->showProImageView_->hide();
    };

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "microphoneVolume", [this](const QVariant& level) { microphoneVolumeWithNotify(level); });
    center.addObserver(this, "isOpenMicrophone", [this](const QVariant&) { microphoneStatus(); });
    center.addObserver(this, "SpeakerChange", [this](const QVariant&) { speakerChange(); });
    center.addObserver(this, "changeOfVoice", [this](const QVariant&) { changeOfVoiceStatus(); });
    center.addObserver(this, "SignModelChange", [this](const QVariant&) { signModelChange(); });

    // Notifications report only later changes, so the first state is read here.
    showSwitches();
    speakerChange();
}

// Sets the caller's image pointer through the reference and returns the button. The button runs
// from the image's left edge to the label's right edge, so both parts of the switch can be
// clicked.
Button* MainBottomView::addSwitch(ImageView*& image, const QString& title) {
    image = filledImageView();
    auto* label = barLabel(title);
    auto* button = clearButton(title);
    contentView_->addSubviews({image, label, button});
    Anchors(image).centerY().size(35, 18);
    Anchors(label).leading(trailingOf(image), 7).centerY(this);
    Anchors(button).leading(leadingOf(image)).trailing(trailingOf(label)).centerY().height(20);
    return button;
}

// The switches as the device manager has them, so the bar never shows a switch on while
// the road has it off, or the reverse.
void MainBottomView::showSwitches() {
    const AudioDeviceManager& devices = AudioControl::devices();
    microphoneStatus();
    switchVoiceImageView_->setImageNamed(switchImage(devices.isChangeOfVoice));
    erVoiceImageView_->setImageNamed(switchImage(devices.isAuricularReturn));
    signVoiceImageView_->setImageNamed(proImage(devices.isOpenSignMode));
}

double MainBottomView::levelHeight() const {
    return levelHeight_->constant();
}

void MainBottomView::microphoneVolumeWithNotify(const QVariant& object) {
    const auto level = levelFrom(object);
    // Levels up to 40 give no height, and each unit above adds 0.22 points: 65 gives 25 / 100 * 22
    // = 5.5, and 90 gives 11. There is no upper limit here, so 140 would give 22. The conversion
    // to double comes before the division, which would otherwise drop the fraction. An unreadable
    // level leaves the bar as it was.
    if (level)
        levelHeight_->setConstant(*level > 39 ? double(*level - 40) / 100 * 11 * 2 : 0);
}

// The level bar is hidden but keeps its height, so after switching on it shows the last level
// until a new one arrives.
void MainBottomView::microphoneStatus() {
    const bool on = AudioControl::devices().isOpenMicrophone;
    voiceImageView_->setImageNamed(on ? "main_bottom_voice" : "main_bottom_voice1");
    volumeView_->setHidden(!on);
}

// With no current voice, both the cover and the name are reset, so neither keeps the previous
// voice's content.
void MainBottomView::speakerChange() {
    const VoiceRef& voice = AudioControl::voices().speakerModel();
    if (voice) {
        showVoice(*voice, iconImageView_, titleTextField_);
        return;
    }
    iconImageView_->setImageURL(QString());
    titleTextField_->setText(noVoiceText);
}

void MainBottomView::changeOfVoiceStatus() {
    switchVoiceImageView_->setImageNamed(switchImage(AudioControl::devices().isChangeOfVoice));
}

void MainBottomView::signModelChange() {
    signVoiceImageView_->setImageNamed(proImage(AudioControl::devices().isOpenSignMode));
}

// The field is a plain value, so its follow-up method has to be called by hand after the
// assignment. The direct redraw means the icon does not depend on a notification coming back.
void MainBottomView::volumeBtnClicked() {
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isOpenMicrophone = !devices.isOpenMicrophone;
    devices.isOpenMicrophoneDidSet();
    microphoneStatus();
}

void MainBottomView::switchVoiceClicked() {
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isChangeOfVoice = !devices.isChangeOfVoice;
    devices.isChangeOfVoiceDidSet();
    changeOfVoiceStatus();
}

// The old state decides between stopping and starting, because the field already holds the new one
// by then. None of the bar's observers redraws this switch, so the image must be set here.
void MainBottomView::erBtnClicked() {
    AudioDeviceManager& devices = AudioControl::devices();
    const bool wasOn = devices.isAuricularReturn;
    devices.isAuricularReturn = !wasOn;
    if (wasOn)
        devices.audioManager->stopAuricularReturn();
    else
        devices.audioManager->starAuricularReturn();
    erVoiceImageView_->setImageNamed(switchImage(devices.isAuricularReturn));
}

void MainBottomView::signBtnClicked() {
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isOpenSignMode = !devices.isOpenSignMode;
    devices.isOpenSignModeDidSet();
    devices.checkSignMode();
    // Both images are drawn from the fields as they stand after the two calls above, not from the
    // value this click set, so a change made during those calls is shown as well.
    signModelChange();
    changeOfVoiceStatus();
}

// Each click makes a new popover. The icon keeps its active image until the popover calls the
// closure, which does nothing if the bar is gone by then.
void MainBottomView::voiceBtnClicked() {
    volumeImageView_->setImageNamed("main_bottom_volume1");
    auto* popover = make<AudioSettingAlertView>();
    QPointer<MainBottomView> self(this);
    popover->clickTouchMissClosure = [self] {
        if (self)
            self->volumeImageView_->setImageNamed("main_bottom_volume");
    };
    popover->show();
}
