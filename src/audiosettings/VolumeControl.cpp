#include "VolumeControl.h"

#include "AudioControl.h"
#include "AudioDeviceManager.h"

#include <cmath>

VolumeControl::VolumeControl(AudioDevice::Direction direction, Slider* slider, TextField* field, QObject* parent)
    : QObject(parent), direction_(direction), slider_(slider), field_(field) {
    slider_->action = [this] { sliderMoved(); };
    connect(field_, &QLineEdit::textEdited, this, &VolumeControl::textChanged);
}

std::optional<AudioDevice> VolumeControl::device() const {
    const AudioDeviceManager& devices = AudioControl::devices();
    return direction_ == AudioDevice::Direction::Input ? devices.defaultInputDevice : devices.defaultOutputDevice;
}

void VolumeControl::load(const AudioDevice& device) {
    const float volume = AudioControl::devices().audioSystem->volume(device).value_or(0);
    slider_->setIntegerValue(int(std::lround(volume * 100.0f)));
    // A volume written from the field comes back as a device change: rewriting the same text
    // would drop the selection and the cursor of the field being edited.
    const QString text = QString::number(slider_->integerValue());
    if (field_->text() != text)
        field_->setText(text);
}

void VolumeControl::loadCurrent() {
    if (const auto current = device())
        load(*current);
}

void VolumeControl::sliderMoved() {
    field_->setText(QString::number(slider_->integerValue()));
    if (const auto current = device())
        AudioControl::devices().audioSystem->setVolume(*current, float(slider_->doubleValue()) / 100.0f);
}

void VolumeControl::textChanged() {
    const QString text = field_->text();
    int value = 0;
    if (!text.isEmpty()) {
        bool ok = false;
        value = text.toInt(&ok, 10);
        if (!ok)
            return;
    }
    slider_->setIntegerValue(value);
    sliderMoved();
    // A cleared or negative entry now reads "0": selected, it gives way to the next digit, which
    // the formatter would refuse after a leading zero.
    if (field_->text() != text)
        field_->selectAll();
}
