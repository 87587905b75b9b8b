/*
 * Lays out the audio settings tab and ties its controls to the device manager. Two sections, built
 * by the same helper, pair a device picker with a volume control; the picker passes its device to
 * the volume control through a callback. Taps and notifications lead back to reloading the
 * pickers, and the presence of a kept recording decides which of the two record buttons shows.
 * Widgets are anchored to the one above, so setupUI has to create them from top to bottom.
 */
#include "AudioSetupLeftView.h"

#include "Anchors.h"
#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioViewStyle.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Formatters.h"
#include "NotificationCenter.h"

namespace {
Button* filledButton(const QString& title, const QFont& font, const QString& titleColor, const QString& fill) {
    auto* button = new Button;
    button->setStyledTitle(hexColor(titleColor), font, title);
    button->setLayerBackgroundColor(hexColor(fill));
    button->setCornerRadius(7);
    return button;
}
}  // namespace

AudioSetupLeftView::~AudioSetupLeftView() {
    // The notification handlers hold a bare `this`, so none may remain registered once the view is
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioSetupLeftView::setupUI() {
    setLayerBackgroundColor(hexColor("#F4F5FF"));  // shows through the clear scroll view
    scrollView_ = new NoScrollerScrollView;
    auto* contentView = make<BaseView>();
    contentView->setLayerBackgroundColor(hexColor("#F4F5FF"));
    // The content keeps a height of 600 whatever the window's size, and the scroll view makes up
    // the difference when less room is available.
    contentView->setFixedHeight(600);
    addSubview(scrollView_);
    Anchors(scrollView_).leading().top().bottom().width(500);

    auto* inputTitle = styledLabel("INPUT", Font::medium(12), "#0A1629");
    contentView->addSubview(inputTitle);
    Anchors(inputTitle).top(nullptr, 20).leading(nullptr, 20);
    // The last argument is the left inset of the volume row, 22 here and 20 for the output
    // section; the device row starts at 20 in both.
    const Section input = addSection(contentView, "Device", inputTitle, 30, AudioDevice::Direction::Input, 22);
    inputPicker_ = input.picker;
    inputVolume_ = input.volume;
    refBtn1_ = input.refresh;

    volumeView_ = make<AudioVolumeView>();
    contentView->addSubview(volumeView_);
    // The level meter takes both edges from the input slider, so it stays lined up when the slider
    // moves with its label.
    Anchors(volumeView_).leading(leadingOf(input.slider)).trailing(trailingOf(input.slider))
        .top(bottomOf(input.slider), 20).height(25);

    auto* outputTitle = styledLabel("HEAR MYSELF", Font::medium(12), "#0A1629");
    contentView->addSubview(outputTitle);
    // The output half hangs from the level meter, so a change of height or gap in the input half
    // shifts everything from here down.
    Anchors(outputTitle).leading(nullptr, 20).top(bottomOf(volumeView_), 20);
    const Section output = addSection(contentView, "Device", outputTitle, 30, AudioDevice::Direction::Output, 20);
    outputPicker_ = output.picker;
    outputVolume_ = output.volume;
    refBtn2_ = output.refresh;

    commitBtn_ = filledButton("Open Audio Assistant", Font::medium(13), "#FFFFFF", "#4D58FE");
    auto* heading = styledLabel("ADVANCED AUDIO SETTINGS", Font::medium(12), "#0A1629");
    auto* proTitle = styledLabel("Pro Automatic Calibration", Font::medium(13), "#0A1629");
    auto* proText = styledLabel("Record 10 seconds of your real voice.\n"
                                "Our Al will generate your perfect intonation and pitch pararmeters",
                                Font::regular(12), "#94919E");
    proText->setNumberOfLines(2);
    rightBtn_ = filledButton("Record", Font::regular(13), "#FFFFFF", "#4D58FE");
    leftBtn_ = filledButton("Record Again", Font::regular(13), "#4D58FE", "#F4F5FF");
    leftBtn_->setBorderWidth(1);
    leftBtn_->setBorderColor(hexColor("#4D58FE"));
    contentView->addSubviews({commitBtn_, heading, proTitle, proText, rightBtn_, leftBtn_});
    Anchors(commitBtn_).leading(nullptr, 304).top(bottomOf(output.slider), 30).size(157, 34);
    Anchors(heading).leading(nullptr, 20).top(bottomOf(commitBtn_), 30);
    Anchors(proTitle).leading(nullptr, 20).top(bottomOf(heading), 25);
    Anchors(proText).leading(nullptr, 20).top(bottomOf(proTitle), 5);
    // The two record buttons share one spot: this one spans 407 to 485 and the other 398 to 494,
    // both centred on the lower edge of the title. They would overlap if shown together, which is
    // why checkFile() makes them exclusive.
    Anchors(rightBtn_).leading(nullptr, 407).centerY(bottomOf(proTitle)).size(78, 34);
    Anchors(leftBtn_).leading(nullptr, 398).centerY(bottomOf(proTitle)).size(96, 34);

    // The half turn only acknowledges the tap; the reload does not wait for it.
    refBtn1_->onTap(disposeBag(), [this] {
        refBtn1_->rotateHalfTurn(true);
        reloadInput();
    });
    refBtn2_->onTap(disposeBag(), [this] {
        refBtn2_->rotateHalfTurn(true);
        reloadOut();
    });
    commitBtn_->onTap(disposeBag(), [] { AuthManager::shared().restartAudioGuide(); });
    // Both buttons start the same recording flow; they differ in title and style, not in what they
    // do.
    for (Button* record : {rightBtn_, leftBtn_})
        record->onTap(disposeBag(), [] { AudioControl::devices().showRecoderView(); });

    scrollView_->setDocumentView(contentView);
    // The first fill comes after the sections exist and before the observers are registered,
    // because the reloads use the pickers without a null check.
    reloadData();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "DefaultInputDeviceChanged", [this](const QVariant&) { reloadInput(); });
    center.addObserver(this, "DefaultOutputDeviceChanged", [this](const QVariant&) { reloadOut(); });
    center.addObserver(this, "DeviceListChanged", [this](const QVariant&) { reloadData(); });
    // A volume change is also sent through the pickers, since in this view the volume controls are
    // loaded from the pickers' callback and not directly.
    center.addObserver(this, "DeviceVolumeDidChange", [this](const QVariant&) { reloadData(); });
    // A finished recording swaps "Record" for "Record Again" while the tab stays open.
    // Notification names are plain strings, so the spelling must be the same wherever this one is
    // posted.
    center.addObserver(this, "RecordSignProSucess", [this](const QVariant&) { checkFile(); });
    // Sets the initial visibility; until this call both buttons are in the layout.
    checkFile();
}

// Builds one device row and one volume row below `above` and returns the parts the caller needs
// for its fields and further anchors. Picker and slider are both 360 wide, but each starts 20
// after its own label, so their left edges depend on the label widths as well as on the inset.
AudioSetupLeftView::Section AudioSetupLeftView::addSection(BaseView* content, const QString& title, QWidget* above,
                                                           double aboveGap, AudioDevice::Direction direction,
                                                           double volumeInset) {
    auto* deviceLabel = styledLabel(title, Font::regular(12), "#94919E");
    auto* picker = make<DevicePicker>(direction, std::make_shared<MenuSpeakerConfig>());
    auto* refresh = new Button;
    refresh->setImage(Image::named("guide_btn_icon1"));
    auto* volumeLabel = styledLabel("Volume", Font::regular(12), "#94919E");
    auto* slider = accentSlider(0, 100);
    auto* field = numberField();
    // The field accepts whole numbers, in step with the slider's range of 0 to 100.
    field->setFormatter(std::make_shared<OnlyIntegerValueFormatter>());
    content->addSubviews({deviceLabel, picker, refresh, volumeLabel, slider, field});
    Anchors(deviceLabel).top(bottomOf(above), aboveGap).leading(nullptr, 20);
    Anchors(picker).leading(trailingOf(deviceLabel), 20).centerY(deviceLabel).size(360, 35);
    Anchors(refresh).leading(trailingOf(picker), 15).centerY(picker).size(23, 23);
    Anchors(volumeLabel).leading(nullptr, volumeInset).top(bottomOf(deviceLabel), 30);
    Anchors(slider).leading(trailingOf(volumeLabel), 20).centerY(volumeLabel).size(360, 15);
    Anchors(field).leading(trailingOf(slider), 10).centerY(volumeLabel).width(34);
    auto* volume = new VolumeControl(direction, slider, field, this);
    // Set before the picker's first reload at the end of setupUI, so the first device shown can
    // already bring its volume along. The captured pointer is not owned; the control has this view
    // as its parent.
    picker->showDeviceVolume = [volume](const AudioDevice& device) { volume->load(device); };
    // The values fill Section by position, so their order must follow its declaration.
    return {picker, refresh, volume, slider};
}

void AudioSetupLeftView::reloadData() {
    reloadInput();
    reloadOut();
}

// Looks for the file on each call and caches nothing, so it can be repeated at will: with a kept
// take only "Record Again" is visible, without one only "Record".
void AudioSetupLeftView::checkFile() {
    const bool hasRecording = AudioDeviceManager::hasRecoderFile();
    leftBtn_->setVisible(hasRecording);
    rightBtn_->setVisible(!hasRecording);
}
