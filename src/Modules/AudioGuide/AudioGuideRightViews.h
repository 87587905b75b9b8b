#pragma once
// The right-hand pages of the audio guide's second step: "Continue" while the user hears the
// raw voice, then the guide voice's cover with red ripples that pulse while the user speaks
// and "All Done!". Both are covered by the yellow unmute overlay while the monitor device is
// muted.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Scheduler.h"

#include <functional>

class AudioGuideMuteRightView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    Label* desTextField = nullptr;
};

// Shown only while the monitor device in use reads as muted (none or no mute control: hidden).
void reloadMuteState(AudioGuideMuteRightView* overlay);

class AudioGuideContinueRightView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    ~AudioGuideContinueRightView() override;
    void setupUI() override;

    std::function<void()> clickComeClosure;
    ImageView* imageView = nullptr;
    Label* desTextField = nullptr;
    Button* comeBtn = nullptr;
    AudioGuideMuteRightView* audioGuideMuteRightView = nullptr;
};

// Four copies of a translucent red circle, each fading from 0.5 to 0 while growing to 1.5
// times its size in 3 s, started 1 s apart and repeating while the animation is attached.
class RadarLayer : public View {
    Q_OBJECT
public:
    static constexpr int instanceCount = 4;
    static constexpr double instanceDelay = 1.0, duration = 3.0, maxScale = 1.5;

    // `circle` is the circle's diameter; the view leaves room around it for the growth.
    explicit RadarLayer(int circle, QWidget* parent = nullptr);
    ~RadarLayer() override;

    void addAnimation();
    void removeAnimation();
    bool hasAnimation() const { return frameTimer_ != 0; }
    // Opacity and scale of each copy now; copies not yet started have opacity 0.
    struct Copy { double opacity, scale; };
    Copy copy(int instance) const;

protected:
    void paintContents(QPaintEvent*) override;

private:
    int circle_;
    double attachedAt_ = 0;
    Scheduler::TimerId frameTimer_ = 0;
};

class AudioGuideSucessRightView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    ~AudioGuideSucessRightView() override;
    void setupUI() override;

    static constexpr qint64 guideVoiceId = 28;
    static constexpr int rippleLevel = 19;  // levels above it ripple
    static constexpr double checkSeconds = 1.0;

    std::function<void()> clickComeClosure;
    RadarLayer* animationLayer = nullptr;
    bool isAnimation = false;
    ImageView* imageView = nullptr;
    Label* desTextField = nullptr;
    Button* comeBtn = nullptr;
    AudioGuideMuteRightView* audioGuideMuteRightView = nullptr;
    View* checkView = nullptr;
    Label* desTextField1 = nullptr;

private:
    void microphoneVolumeWithNotify(const QVariant& object);
    void comeBtnClicked();
};
