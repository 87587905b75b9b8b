#pragma once
// The audio guide (936 × 666): a fixed frame (step ring with "1/3" … "3/3", "Get help", the
// close button of a restarted guide) around a left and a right page area whose pages change
// at each step: welcome → device pickers while the user hears the raw voice → the same with
// the guide voice → the virtual-microphone explanation. Each step sets the audio switches it
// needs. The guide counts as done from the moment it is shown.

#include "AudioGuideEndView.h"
#include "AudioGuideListView.h"
#include "AudioGuideRightViews.h"
#include "AudioGuideStarView.h"
#include "BaseViewController.h"
#include "GradientCircleProgressView.h"

class AudioGuideController : public BaseViewController {
    Q_OBJECT
public:
    explicit AudioGuideController(QObject* parent = nullptr);

    static constexpr qint64 guideVoiceId = AudioGuideSucessRightView::guideVoiceId;
    static constexpr int guideSampleRate = 48000;

    // The calibration mode in force before the guide; finishing restores it.
    const bool isOpenSignMode;

    View* topBgView = nullptr;
    GradientCircleProgressView* circleProgressView = nullptr;
    Label* progressTextField = nullptr;
    ImageView* imageView = nullptr;
    Label* questionTextField = nullptr;
    Button* questionBtn = nullptr;
    Button* clonseBtn = nullptr;  // only in a guide restarted from the audio settings
    View* rightView = nullptr;

    // The pages, each made on first use and kept; a page left is only hidden.
    AudioGuideStarView* audioGuideStarView();
    AudioGuideStarRightView* audioGuideStarRightView();
    AudioGuideListView* audioGuideListView();
    AudioGuideContinueRightView* audioGuideContinueRightView();
    AudioGuideSucessRightView* audioGuideSucessRightView();
    AudioGuideEndView* audioGuideEndView();
    AudioGuideEndRightView* audioGuideEndRightView();

    void showDeviceStep();
    void showTestStep();
    void showEndStep();
    void finishGuide();
    void closeGuide();
    void openHelpPage();

protected:
    void setupUI() override;

private:
    void setupFrame();
    void loginEngine();
    void addLeftPage(QWidget* page);
    void addRightPage(QWidget* page);
    void setStep(double progress, const QString& counter);

    AudioGuideStarView* audioGuideStarView_ = nullptr;
    AudioGuideStarRightView* audioGuideStarRightView_ = nullptr;
    AudioGuideListView* audioGuideListView_ = nullptr;
    AudioGuideContinueRightView* audioGuideContinueRightView_ = nullptr;
    AudioGuideSucessRightView* audioGuideSucessRightView_ = nullptr;
    AudioGuideEndView* audioGuideEndView_ = nullptr;
    AudioGuideEndRightView* audioGuideEndRightView_ = nullptr;
};
