#pragma once
// The system volume of the microphone or of the monitor device in use, shown as a 0…100
// slider with a number field beside it. The device is read from the device manager at every
// use, so the pair always acts on the device in use.

#include "AudioDevices.h"
#include "Slider.h"
#include "TextField.h"

#include <QObject>

class VolumeControl : public QObject {
    Q_OBJECT
public:
    VolumeControl(AudioDevice::Direction direction, Slider* slider, TextField* field, QObject* parent);

    // Shows the device's volume (0 when it has none) as the nearest whole percent; a field that
    // already reads that value is left as it is.
    void load(const AudioDevice& device);
    // Shows the volume of the device in use, when there is one.
    void loadCurrent();
    // The slider moved: the field follows and the device in use takes the slider's value.
    void sliderMoved();
    // The field was edited: empty means 0; text that is not a whole number is ignored. A text
    // rewritten from the slider is left selected.
    void textChanged();

    Slider* slider() const { return slider_; }
    TextField* field() const { return field_; }

private:
    std::optional<AudioDevice> device() const;

    AudioDevice::Direction direction_;
    Slider* slider_;
    TextField* field_;
};
