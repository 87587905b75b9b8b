#pragma once
// The audio settings tab: a header with its one entry "AUDIO", and the settings panel.

#include "AudioSetupLeftView.h"
#include "BaseView.h"
#include "Button.h"

class AudioSetupView : public BaseView {
    Q_OBJECT
public:
    explicit AudioSetupView(QWidget* parent = nullptr) : BaseView(parent) {}
    void setupUI() override;

    int currSelectType = 0;
    Button* voiceBtn() const { return voiceBtn_; }
    BaseView* line() const { return line_; }
    AudioSetupLeftView* audioSetupLeftView() const { return audioSetupLeftView_; }
    void updateSelectStyle();

private:
    Button* voiceBtn_ = nullptr;
    BaseView* line_ = nullptr;
    AudioSetupLeftView* audioSetupLeftView_ = nullptr;
};
