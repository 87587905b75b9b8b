/*
 * Advances a fractional frame position by elapsed time on each scheduler tick and repaints when
 * the whole frame number changes. playing_ records what the caller asked for, timer_ whether the
 * animation is moving now, and updateTimer() reconciles the two when play state, application state
 * or visibility changes. Painting gets its image from frameAt(), which renders through rlottie
 * when no kept frame fits.
 */
#include "LottieView.h"

#include "Image.h"

#include <QGuiApplication>
#include <rlottie.h>
#include <cmath>

namespace {
// The pixel bounds of the image's pixels that are not fully transparent.
QRect visibleBounds(const QImage& image) {
    // Starts null and stays null for a fully transparent image. The rows are read as 32-bit
    // pixels, so the image must have such a format.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}
}  // namespace

LottieView::LottieView(QWidget* parent)
    : View(parent), applicationActive_(QGuiApplication::applicationState() == Qt::ApplicationActive) {
    // With this as the context object, the connection ends when the view is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        applicationActive_ = state == Qt::ApplicationActive;
        updateTimer();
    });
}

LottieView::~LottieView() { stopTimer(); }

bool LottieView::setAnimationNamed(const QString& name) {
    return setAnimationData(Animations::data(name), name);
}

bool LottieView::setAnimationData(const QByteArray& json, const QString& name) {
    // Loading leaves the view paused at frame 0, even if it was playing before, so play() must
    // follow.
    pause();
    frame_ = 0;
    playedThrough_ = false;
    name_ = name;
    animation_.reset();
    if (!json.isEmpty())
        animation_ = rlottie::Animation::loadFromData(json.toStdString(), name.toStdString(), "", false);
    // Kept frames are found by index alone, so those of the previous animation have to go.
    frames_.clear();
    shownFrame_ = -1;
    update();
    return animation_ != nullptr;
}

int LottieView::totalFrames() const { return animation_ ? int(animation_->totalFrame()) : 0; }
double LottieView::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

void LottieView::play() {
    if (!animation_ || playing_)
        return;
    playing_ = true;
    updateTimer();
}

void LottieView::pause() {
    playing_ = false;
    stopTimer();
}

void LottieView::stop() {
    pause();
    frame_ = 0;
    playedThrough_ = false;
    frameChanged();
}

void LottieView::updateTimer() {
    if (!playing_ || !applicationActive_ || !isVisible() || window()->isMinimized()) {
        stopTimer();
    } else if (!timer_) {
        // The clock restarts with the timer, so time spent held is not counted and play goes on
        // from the same frame.
        lastTick_ = Scheduler::shared().now();
        // The idle rate changes how often tick() runs, not the speed: at 60 frames a second and an
        // idle rate of 15, each tick moves about 4 frames.
        const double rate = playedThrough_ && idleFrameRate > 0 ? idleFrameRate : frameRate();
        timer_ = Scheduler::shared().every(1.0 / std::max(1.0, rate), this, [this] { tick(); });
    }
}

void LottieView::stopTimer() {
    Scheduler::shared().cancel(timer_);
    timer_ = 0;
}

void LottieView::playedThrough() {
    if (playedThrough_ || idleFrameRate <= 0)
        return;
    playedThrough_ = true;
    // updateTimer() leaves a running timer alone, so the old one must stop before the idle rate
    // can apply.
    stopTimer();
    updateTimer();
}

void LottieView::tick() {
    const double now = Scheduler::shared().now();
    // A tick after 0.05 s at 60 frames a second and speed 1 adds 3 frames; a late tick skips
    // frames instead of slowing down.
    frame_ += (now - lastTick_) * frameRate() * animationSpeed;
    lastTick_ = now;
    const double last = std::max(0, totalFrames() - 1);
    if (frame_ >= last) {
        if (loopMode == LoopMode::loop) {
            // With 60 frames, last is 59 and positions from 59 up to 60 still show frame 59. At
            // 60.5 the loop is complete and the remainder 0.5 carries over into the next one.
            if (frame_ >= last + 1)
                playedThrough();
            frame_ = last > 0 ? std::fmod(frame_, last + 1) : 0;
        } else {
            frame_ = last;
            // Play has ended and the last frame is requested before completion runs, so the
            // callback already sees isAnimationPlaying() as false.
            pause();
            frameChanged();
            if (completion)
                completion();
            return;
        }
    }
    frameChanged();
}

void LottieView::frameChanged() {
    // The old area is included so that its pixels are cleared. The new frame may be rendered here
    // already, and paintContents() then finds it kept.
    if (animation_ && int(frame_) != shownFrame_)
        update(shownDrawn_ | frameAt(int(frame_)).drawn);
}

const LottieView::Frame& LottieView::frameAt(int index) {
    const QSize pixels = size() * devicePixelRatioF();
    // A new pixel size makes all kept frames useless. Outside loop mode a single frame is kept, so
    // asking for another index clears the store. The returned reference points into frames_ and
    // must not be held across another call.
    if (framesSize_ != pixels || (loopMode != LoopMode::loop && !frames_.contains(index))) {
        frames_.clear();
        framesSize_ = pixels;
    }
    auto kept = frames_.constFind(index);
    if (kept == frames_.cend())
        kept = frames_.insert(index, render(index, pixels));
    return *kept;
}

LottieView::Frame LottieView::render(int index, QSize pixels) {
    Frame frame;
    if (pixels.isEmpty())
        return frame;
    QImage& image = frame.image;
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // rlottie writes straight into the image's memory, so no copy is needed.
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(image.width()),
                             size_t(image.height()), size_t(image.bytesPerLine()));
    animation_->renderSync(size_t(index), surface, true);
    ++renders_;
    const qreal dpr = devicePixelRatioF();
    image.setDevicePixelRatio(dpr);
    const QRect drawn = visibleBounds(image);
    // Rounds outward to whole view units: pixels 3 to 8 at a ratio of 2 cover 1.5 to 4.5 and
    // become 1 to 5.
    frame.drawn = QRectF(QPointF(drawn.topLeft()) / dpr, QSizeF(drawn.size()) / dpr).toAlignedRect();
    return frame;
}

void LottieView::paintContents(QPaintEvent*) {
    if (!animation_)
        return;
    const Frame& frame = frameAt(int(frame_));
    shownFrame_ = int(frame_);
    shownDrawn_ = frame.drawn;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame.image);
}

void LottieView::showEvent(QShowEvent*) { updateTimer(); }
void LottieView::hideEvent(QHideEvent*) {
    // Frees the images while hidden; they are rendered again once shown.
    frames_.clear();
    updateTimer();
}
