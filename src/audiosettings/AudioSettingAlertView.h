#pragma once
// The quick audio settings over the bottom bar's right end: the input volume of the
// microphone and the volume of the monitor device, and a way to the full settings tab.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "VolumeControl.h"

class AudioSettingAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    explicit AudioSettingAlertView(QWidget* parent = nullptr) : BaseContentAlertView(parent) {}
    ~AudioSettingAlertView() override;

    VolumeControl* input() const { return input_; }
    VolumeControl* hearMyself() const { return hearMyself_; }
    Button* settingBtn() const { return settingBtn_; }

    void deviceListChanged();
    void settingBtnClicked();

protected:
    void setupContent() override;

private:
    VolumeControl* addVolumeRow(const QString& title, QWidget* above, AudioDevice::Direction direction);

    Button* settingBtn_ = nullptr;
    VolumeControl* input_ = nullptr;
    VolumeControl* hearMyself_ = nullptr;
};
