/*
 * Shows a microphone section and a speaker section, each with a device picker, a refresh button
 * and a volume slider with a number field. addSection builds both and ties their parts together:
 * the picker hands a device to the section's VolumeControl, which is given the slider and the
 * field. Notifications about default devices, the device list and volumes then reload one section
 * or both.
 */
#include "AudioGuideListView.h"

#include "Anchors.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Configuration.h"
#include "Fonts.h"
#include "Formatters.h"
#include "NotificationCenter.h"

AudioGuideListView::~AudioGuideListView() {
    // The observers hold a bare this, so they have to be removed before the view is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioGuideListView::setupUI() {
    // addSection leaves the icon's top open and hangs the rest of the section from the icon, so
    // one anchor places it all. The input section has to be made first, because the output section
    // starts 50 points below its slider.
    input_ = addSection(AudioDevice::Direction::Input, "guide_icon_1", "Select Your Microphone", "Input Volume");
    Anchors(input_.imageView).top(nullptr, 20);
    output_ = addSection(AudioDevice::Direction::Output, "guide_icon_2", "Select Your Speaker", "Hear Myself Volume");
    Anchors(output_.imageView).top(bottomOf(input_.volume->slider()), 50);
    reloadData();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "DefaultInputDeviceChanged", [this](const QVariant&) { reloadInput(); });
    center.addObserver(this, "DefaultOutputDeviceChanged", [this](const QVariant&) { reloadOut(); });
    // A change in the list or in a volume can concern either direction, so both sections reload.
    center.addObserver(this, "DeviceListChanged", [this](const QVariant&) { reloadData(); });
    center.addObserver(this, "DeviceVolumeDidChange", [this](const QVariant&) { reloadData(); });
}

AudioGuideListView::Section AudioGuideListView::addSection(AudioDevice::Direction direction, const QString& icon,
                                                           const QString& title, const QString& volumeTitle) {
    Section s;
    s.imageView = filledImageView(icon);
    s.titleTextField = styledLabel(title, Font::regular(13), "#94919E");
    s.refBtn = new Button;
    s.refBtn->setImage(Image::named("guide_btn_icon1"));
    s.picker = make<DevicePicker>(direction, std::make_shared<MenuConfig>());
    // The guide's box: grey fill, larger type and arrow than the settings panel's.
    s.picker->setLayerBackgroundColor(hexColor("#F2F4F7"));
    s.picker->setBorderColor(hexColor("#E9E9EB"));
    s.picker->titleLabel()->setFont(Font::regular(16));
    s.picker->titleLabel()->setTextColor(hexColor("#0A1629"));
    Anchors(s.picker->arrowImageView()).trailing(nullptr, -7).centerY().size(29, 29);
    s.desTextField = styledLabel(volumeTitle, Font::regular(13), "#94919E");
    Slider* slider = accentSlider(0, 100);
    TextField* field = numberField();
    field->setFont(Font::regular(14));
    field->setFormatter(std::make_shared<OnlyIntegerValueFormatter>());
    addSubviews({s.imageView, s.titleTextField, s.refBtn, s.picker, s.desTextField, slider, field});
    Anchors(s.imageView).leading(nullptr, 62).size(51, 51);
    Anchors(s.titleTextField).leading(leadingOf(s.imageView)).top(bottomOf(s.imageView), 12);
    Anchors(s.refBtn).trailing(nullptr, -69).centerY(s.titleTextField).size(29, 29);
    Anchors(s.picker).leading(leadingOf(s.imageView)).trailing(nullptr, -62).top(bottomOf(s.refBtn), 8).height(40);
    Anchors(s.desTextField).leading(leadingOf(s.imageView)).top(bottomOf(s.picker), 25);
    Anchors(field).trailing(nullptr, -64).centerY(s.desTextField).width(44);
    Anchors(slider).leading(leadingOf(s.imageView)).trailing(nullptr, -62).top(bottomOf(s.desTextField), 10).height(15);

    s.volume = new VolumeControl(direction, slider, field, this);
    // The lambdas take copies of the pointers because s is a local that is returned by value; a
    // reference to it would dangle.
    VolumeControl* volume = s.volume;
    s.picker->showDeviceVolume = [volume](const AudioDevice& device) { volume->load(device); };
    Button* refresh = s.refBtn;
    DevicePicker* picker = s.picker;
    refresh->onTap(disposeBag(), [refresh, picker] {
        refresh->rotateHalfTurn(true);
        picker->reload();
    });
    return s;
}

void AudioGuideListView::reloadData() {
    reloadInput();
    reloadOut();
}
