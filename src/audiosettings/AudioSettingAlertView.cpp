/*
 * Builds a small card with two volume rows and a settings button, and keeps the rows current
 * through notifications. Each row is a VolumeControl tied to a slider, a number field and a device
 * direction. A change of default device reloads the row of that direction, while a change of the
 * device list or of a volume reloads both.
 */
#include "AudioSettingAlertView.h"

#include "Anchors.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "Formatters.h"
#include "NotificationCenter.h"

#include <QPointer>

AudioSettingAlertView::~AudioSettingAlertView() {
    // The handlers capture a bare `this`, so they must be gone before the view is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioSettingAlertView::setupContent() {
    isDisMiss = true;
    setLayerBackgroundColor(Qt::transparent);
    BaseView* card = contentView();
    card->setCornerRadius(7);
    // Negative offsets move the card inwards: 40 from the right edge and 60 up from the bottom.
    Anchors(card).trailing(nullptr, -40).bottom(nullptr, -60).size(225, 220);

    auto* titleField = styledLabel("VOICES", Font::medium(14), "#3D3F52");
    auto* settingImageView = filledImageView("main_push_setting");
    settingBtn_ = new Button;
    card->addSubviews({titleField, settingImageView, settingBtn_});
    Anchors(titleField).leading(nullptr, 20).top(nullptr, 20);
    Anchors(settingImageView).centerY(titleField).trailing(nullptr, -20).size(20, 20);
    // The button has no picture of its own; it covers the same 20 by 20 square as the icon and
    // takes the taps for it.
    Anchors(settingBtn_).centerY(titleField).trailing(nullptr, -20).size(20, 20);
    QPointer<AudioSettingAlertView> self(this);
    settingBtn_->onTap(disposeBag(), [self] {
        if (self)
            self->settingBtnClicked();
    });

    input_ = addVolumeRow("Input Volume", titleField, AudioDevice::Direction::Input);
    // This row hangs below the input slider, so the input row must be created first.
    hearMyself_ = addVolumeRow("Hear Myself Volume", input_->slider(), AudioDevice::Direction::Output);

    // Fills both rows once before the observers take over; both controls must exist by now, as the
    // handlers use them without a null check.
    deviceListChanged();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "DefaultInputDeviceChanged", [this](const QVariant&) { input_->loadCurrent(); });
    center.addObserver(this, "DefaultOutputDeviceChanged", [this](const QVariant&) { hearMyself_->loadCurrent(); });
    center.addObserver(this, "DeviceListChanged", [this](const QVariant&) { deviceListChanged(); });
    center.addObserver(this, "DeviceVolumeDidChange", [this](const QVariant&) { deviceListChanged(); });
}

// Places the label 30 below `above` and the slider 10 below the label, with the number field at
// the label's height. The control gets this view as its parent and is returned unowned.
VolumeControl* AudioSettingAlertView::addVolumeRow(const QString& title, QWidget* above,
                                                   AudioDevice::Direction direction) {
    auto* label = styledLabel(title, Font::regular(12), "#3D3F52");
    auto* field = numberField();
    field->setFormatter(std::make_shared<OnlyIntegerValueFormatter>());
    auto* slider = accentSlider(0, 100);
    contentView()->addSubviews({label, field, slider});
    Anchors(label).leading(nullptr, 20).top(bottomOf(above), 30);
    Anchors(field).trailing(nullptr, -20).centerY(label).width(34);
    Anchors(slider).leading(nullptr, 20).trailing(nullptr, -20).top(bottomOf(label), 10).height(15);
    return new VolumeControl(direction, slider, field, this);
}

void AudioSettingAlertView::deviceListChanged() {
    input_->loadCurrent();
    hearMyself_->loadCurrent();
}

void AudioSettingAlertView::settingBtnClicked() {
    // An observer of the notification may close or destroy this view, so it is checked again
    // before being dismissed.
    QPointer<AudioSettingAlertView> self(this);
    NotificationCenter::defaultCenter().post("SelectSetting");
    if (self)
        dismiss();
}
