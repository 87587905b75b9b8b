/*
 * Shows the audio devices of one direction in a box with a drop-down menu. reload() fills the menu
 * from the system's devices and puts the current choice in the box; picking an entry updates the
 * box first and then the device manager. Whether the system default is followed is a flag in that
 * manager, reached through followsSystem(). The box's controls exist only after setupUI, so
 * reload() has to come later.
 */
#include "DevicePicker.h"

#include "Anchors.h"
#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "Scheduler.h"

#include <QPointer>

// The menu is created here and not in setupUI, with the picker as its parent, so it is there
// before the box's controls are.
DevicePicker::DevicePicker(AudioDevice::Direction direction, ConfigurationRef configuration, QWidget* parent)
    : BaseView(parent), direction_(direction), menu_(new Menu(std::nullopt, {}, std::move(configuration), this)) {}

void DevicePicker::setupUI() {
    setLayerBackgroundColor(hexColor("#FFFFFF"));
    setBorderColor(hexColor("#4D58FE", 0.1));
    setBorderWidth(1);
    setCornerRadius(7);
    titleLabel_ = new Label;
    titleLabel_->setFont(Font::regular(12));
    titleLabel_->setTextColor(hexColor("#3D3F52"));
    arrowImageView_ = filledImageView("guide_icon_down");
    button_ = new Button;
    addSubviews({titleLabel_, arrowImageView_, button_});
    Anchors(titleLabel_).leading(nullptr, 13).trailing(nullptr, -44).centerY();
    Anchors(arrowImageView_).trailing(nullptr, -13).centerY().size(23, 23);
    // The button covers the whole box and is added last, so a click on the title or the arrow
    // reaches it.
    Anchors(button_).edges();
    button_->onTap(disposeBag(), [this] { clickDeviceBtn(); });
    QPointer<DevicePicker> self(this);
    menu_->clickTouchClosure = [self] {
        if (self)
            self->deviceMenuDismiss();
    };
}

// Returns a reference to the manager's own flag for this direction, so followSystem can assign
// through it as well as read it.
bool& DevicePicker::followsSystem() const {
    AudioDeviceManager& devices = AudioControl::devices();
    return isInput() ? devices.isSelectDefaultInputDevice : devices.isSelectDefaultOutputDevice;
}

void DevicePicker::reload() {
    AudioDeviceManager& devices = AudioControl::devices();
    menu_->items.clear();
    menu_->selectedId.reset();
    const auto system = isInput() ? devices.audioSystem->defaultInputDevice() : devices.audioSystem->defaultOutputDevice();
    if (system) {
        const QString title = followSystemTitle(system->name);
        // The action holds its own copy of the device, because the local optional is gone by the
        // time the entry is picked.
        MenuItem entry(title, Image(), nullptr, true, [this, device = *system] { followSystem(device); });
        // The entry stays in the list but is disabled when the default device's name contains
        // audioName.
        entry.isEnabled = !system->name.contains(devices.audioName);
        menu_->items.append(entry);
        if (followsSystem()) {
            menu_->selectedId = entry.id;
            showChoice(title, *system);
        }
    }
    // Devices are matched by name, so if two share the name in use, both match and the later one
    // is marked. If nothing matches and the system is not followed, the box keeps its previous
    // text.
    const auto& inUse = isInput() ? devices.defaultInputDevice : devices.defaultOutputDevice;
    const auto all = isInput() ? devices.inputDevicesExcludingVirtual(devices.audioSystem->inputDevices())
                               : devices.outputDevicesExcludingVirtual(devices.audioSystem->outputDevices());
    for (const AudioDevice& device : all) {
        MenuItem entry(device.name, Image(), nullptr, true, [this, device] { chooseDevice(device); });
        menu_->items.append(entry);
        // The box names the device in use unless it shows the "Follow system" entry. Without a
        // system default there is no such entry, and nothing is marked.
        if (inUse && inUse->name == device.name && (!system || !followsSystem())) {
            if (system)
                menu_->selectedId = entry.id;
            showChoice(device.name, device);
        }
    }
}

void DevicePicker::showChoice(const QString& title, const AudioDevice& device) {
    titleLabel_->setText(title);
    if (showDeviceVolume)
        showDeviceVolume(device);
}

// Does nothing when the system is already followed, which avoids a needless reload of the device.
// Otherwise the flag and the new device are stored before the reload is requested.
void DevicePicker::followSystem(const AudioDevice& system) {
    if (followsSystem())
        return;
    showChoice(followSystemTitle(system.name), system);
    AudioDeviceManager& devices = AudioControl::devices();
    followsSystem() = true;
    if (isInput()) {
        devices.defaultInputDevice = devices.systemInputDevice();
        devices.reloadCaptureDevice();
    } else {
        devices.defaultOutputDevice = devices.systemOutputDevice();
        devices.reloadAuricularReturnDevice();
    }
}

void DevicePicker::chooseDevice(const AudioDevice& device) {
    showChoice(device.name, device);
    AudioDeviceManager& devices = AudioControl::devices();
    isInput() ? devices.selectInputDevice(device.name) : devices.selectOutputDevice(device.name);
}

// The button stays disabled until deviceMenuDismiss runs, so the menu has to call its closure
// whenever it closes, or the box would stop responding.
void DevicePicker::clickDeviceBtn() {
    menu_->show(button_, true);
    arrowImageView_->rotateHalfTurn(true);
    button_->setEnabled(false);
}

void DevicePicker::deviceMenuDismiss() {
    arrowImageView_->rotateHalfTurn(false);
    QPointer<Button> button(button_);
    // Clicks are accepted again a quarter of a second after closing, so the click that closes the
    // list does not open it again at once. The guarded pointer covers a button destroyed in the
    // meantime.
    Scheduler::shared().after(0.25, this, [button] {
        if (button)
            button->setEnabled(true);
    });
}
