#pragma once
// Step 2 of the audio guide, left page: the microphone and the monitor device ("speaker")
// pickers, each with a refresh button and the device's volume as a slider and a number.
// The choice lives in the device manager and the volumes in the devices; the page follows
// every device change the system reports.

#include "BaseView.h"
#include "DevicePicker.h"
#include "ImageView.h"
#include "Label.h"
#include "VolumeControl.h"

class AudioGuideListView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    ~AudioGuideListView() override;
    void setupUI() override;

    struct Section {
        ImageView* imageView = nullptr;
        Label* titleTextField = nullptr;
        Button* refBtn = nullptr;
        DevicePicker* picker = nullptr;  // the box, its title, arrow, button and menu
        Label* desTextField = nullptr;
        VolumeControl* volume = nullptr;  // the slider and the number field
    };
    const Section& input() const { return input_; }
    const Section& output() const { return output_; }

    void reloadData();
    void reloadInput() { input_.picker->reload(); }
    void reloadOut() { output_.picker->reload(); }

private:
    Section addSection(AudioDevice::Direction direction, const QString& icon, const QString& title,
                       const QString& volumeTitle);

    Section input_, output_;
};
