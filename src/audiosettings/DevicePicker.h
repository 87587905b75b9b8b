#pragma once
// A drop-down of the microphones or of the monitor devices: a box that shows the chosen
// entry with an arrow, over a list whose first entry follows the system's default device.
// The choice lives in the device manager; the picker only shows it and hands changes on.

#include "AudioDevices.h"
#include "BaseView.h"
#include "Button.h"
#include "Configuration.h"
#include "ImageView.h"
#include "Label.h"
#include "Menu.h"

#include <functional>

class DevicePicker : public BaseView {
    Q_OBJECT
public:
    DevicePicker(AudioDevice::Direction direction, ConfigurationRef configuration, QWidget* parent = nullptr);
    void setupUI() override;

    static QString followSystemTitle(const QString& deviceName) { return "Follow system (" + deviceName + ")"; }

    // Called with the device whose volume goes with the entry shown in the box.
    std::function<void(const AudioDevice&)> showDeviceVolume;

    Menu* menu() const { return menu_; }
    Label* titleLabel() const { return titleLabel_; }
    ImageView* arrowImageView() const { return arrowImageView_; }
    Button* button() const { return button_; }

    // Rebuilds the list from the system's devices and marks the entry in use.
    void reload();
    // Opens the list under the box; the box ignores clicks until the list has closed.
    void clickDeviceBtn();

private:
    bool isInput() const { return direction_ == AudioDevice::Direction::Input; }
    bool& followsSystem() const;
    void followSystem(const AudioDevice& system);
    void chooseDevice(const AudioDevice& device);
    void showChoice(const QString& title, const AudioDevice& device);
    void deviceMenuDismiss();

    AudioDevice::Direction direction_;
    Menu* menu_;
    Label* titleLabel_ = nullptr;
    ImageView* arrowImageView_ = nullptr;
    Button* button_ = nullptr;
};
