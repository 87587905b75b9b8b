#pragma once
// Plays a vector animation (Lottie JSON from the animation registry) with librlottie:
// looping or once, at a speed, paused while the application is not active.

#include "Scheduler.h"
#include "View.h"

#include <functional>
#include <memory>

namespace rlottie { class Animation; }

class LottieView : public View {
    Q_OBJECT
public:
    enum class LoopMode { playOnce, loop };

    explicit LottieView(QWidget* parent = nullptr);
    ~LottieView() override;

    // Loads the named animation; false (and nothing to play) when it is missing or invalid.
    bool setAnimationNamed(const QString& name);
    bool setAnimationData(const QByteArray& json, const QString& name);
    QString animationName() const { return name_; }

    LoopMode loopMode = LoopMode::loop;
    double animationSpeed = 1.0;
    // Called when a once-through play reaches its last frame.
    std::function<void()> completion;

    void play();
    void pause();
    void stop();
    bool isAnimationPlaying() const { return playing_; }
    bool isSuspended() const { return suspended_; }
    double currentFrame() const { return frame_; }
    int totalFrames() const;
    double frameRate() const;

protected:
    void paintContents(QPaintEvent*) override;

private:
    void tick();
    void startTimer();
    void stopTimer();
    void applicationStateChanged(bool active);

    std::unique_ptr<rlottie::Animation> animation_;
    QString name_;
    bool playing_ = false;
    bool suspended_ = false;  // playing, but held while the application is inactive
    double frame_ = 0;
    double lastTick_ = 0;
    Scheduler::TimerId timer_ = 0;
};
