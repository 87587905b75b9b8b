#pragma once
// Plays a vector animation (Lottie JSON from the animation registry) with librlottie:
// looping or once, at a speed. It moves on only while it can be seen: held while the
// application is inactive, while the view or an ancestor is hidden and while its window is
// closed or minimised, and resumed from the same frame when seen again. A frame change repaints
// only where the old or the new frame draws. A looping animation keeps the frames it rendered
// while it is shown, so its later loops render nothing.

#include "Scheduler.h"
#include "View.h"

#include <QHash>
#include <QImage>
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
    // Frames a second once a looping animation has played through (0: its own rate throughout).
    double idleFrameRate = 0;
    // Called when a once-through play reaches its last frame.
    std::function<void()> completion;

    void play();
    void pause();
    void stop();
    bool isAnimationPlaying() const { return playing_; }
    // Playing, but held where it cannot be seen.
    bool isSuspended() const { return playing_ && !timer_; }
    double currentFrame() const { return frame_; }
    int totalFrames() const;
    double frameRate() const;

    // How many frames were rendered (a test seam).
    int renderCount() const { return renders_; }

protected:
    void paintContents(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct Frame {
        QImage image;
        QRect drawn;  // the bounds of its visible pixels
    };
    void tick();
    void updateTimer();
    void stopTimer();
    void playedThrough();
    // Repaints where the shown and the current frame draw when they differ.
    void frameChanged();
    // The frame at the view's size, rendered when it is not kept.
    const Frame& frameAt(int index);
    Frame render(int index, QSize pixels);

    std::unique_ptr<rlottie::Animation> animation_;
    QString name_;
    bool playing_ = false;
    bool playedThrough_ = false;
    bool applicationActive_;
    double frame_ = 0;
    QHash<int, Frame> frames_;
    QSize framesSize_;
    int shownFrame_ = -1;
    QRect shownDrawn_;
    int renders_ = 0;
    double lastTick_ = 0;
    Scheduler::TimerId timer_ = 0;
};
