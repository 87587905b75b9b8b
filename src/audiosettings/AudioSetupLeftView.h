#pragma once
// The body of the audio settings tab: microphone and monitor device pickers with their
// volumes and the live input level, the audio guide, and the calibration recording entry.

#include "AudioVolumeView.h"
#include "BaseView.h"
#include "Button.h"
#include "DevicePicker.h"
#include "ScrollView.h"
#include "VolumeControl.h"

class AudioSetupLeftView : public BaseView {
    Q_OBJECT
public:
    explicit AudioSetupLeftView(QWidget* parent = nullptr) : BaseView(parent) {}
    ~AudioSetupLeftView() override;
    void setupUI() override;

    DevicePicker* inputPicker() const { return inputPicker_; }
    DevicePicker* outputPicker() const { return outputPicker_; }
    VolumeControl* inputVolume() const { return inputVolume_; }
    VolumeControl* outputVolume() const { return outputVolume_; }
    AudioVolumeView* volumeView() const { return volumeView_; }
    Button* refBtn1() const { return refBtn1_; }
    Button* refBtn2() const { return refBtn2_; }
    Button* commitBtn() const { return commitBtn_; }
    Button* rightBtn() const { return rightBtn_; }
    Button* leftBtn() const { return leftBtn_; }

    void reloadData();
    void reloadInput() { inputPicker_->reload(); }
    void reloadOut() { outputPicker_->reload(); }
    void checkFile();

private:
    struct Section {
        DevicePicker* picker;
        Button* refresh;
        VolumeControl* volume;
        QWidget* slider;
    };
    // A titled section: "Device" with its picker and refresh button, "Volume" with its slider.
    Section addSection(BaseView* content, const QString& title, QWidget* above, double aboveGap,
                       AudioDevice::Direction direction, double volumeInset);

    ScrollView* scrollView_ = nullptr;
    DevicePicker* inputPicker_ = nullptr;
    DevicePicker* outputPicker_ = nullptr;
    VolumeControl* inputVolume_ = nullptr;
    VolumeControl* outputVolume_ = nullptr;
    AudioVolumeView* volumeView_ = nullptr;
    Button* refBtn1_ = nullptr;
    Button* refBtn2_ = nullptr;
    Button* commitBtn_ = nullptr;
    Button* rightBtn_ = nullptr;
    Button* leftBtn_ = nullptr;
};
