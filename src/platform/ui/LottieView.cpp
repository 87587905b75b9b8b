#include "LottieView.h"

#include "Image.h"

#include <QGuiApplication>
#include <rlottie.h>
#include <cmath>

LottieView::LottieView(QWidget* parent)
    : View(parent), applicationActive_(QGuiApplication::applicationState() == Qt::ApplicationActive) {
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
    pause();
    frame_ = 0;
    name_ = name;
    animation_.reset();
    if (!json.isEmpty())
        animation_ = rlottie::Animation::loadFromData(json.toStdString(), name.toStdString(), "", false);
    rendered_ = QImage();
    renderedFrame_ = -1;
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
    frameChanged();
}

void LottieView::updateTimer() {
    if (!playing_ || !applicationActive_ || !isVisible() || window()->isMinimized()) {
        stopTimer();
    } else if (!timer_) {
        lastTick_ = Scheduler::shared().now();
        timer_ = Scheduler::shared().every(1.0 / std::max(1.0, frameRate()), this, [this] { tick(); });
    }
}

void LottieView::stopTimer() {
    Scheduler::shared().cancel(timer_);
    timer_ = 0;
}

void LottieView::tick() {
    const double now = Scheduler::shared().now();
    frame_ += (now - lastTick_) * frameRate() * animationSpeed;
    lastTick_ = now;
    const double last = std::max(0, totalFrames() - 1);
    if (frame_ >= last) {
        if (loopMode == LoopMode::loop) {
            frame_ = last > 0 ? std::fmod(frame_, last + 1) : 0;
        } else {
            frame_ = last;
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
    if (animation_ && int(frame_) != renderedFrame_)
        update();
}

const QImage& LottieView::renderedFrame() {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    if (int(frame_) != renderedFrame_ || rendered_.size() != pixels) {
        rendered_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        rendered_.fill(Qt::transparent);
        rlottie::Surface surface(reinterpret_cast<uint32_t*>(rendered_.bits()), size_t(rendered_.width()),
                                 size_t(rendered_.height()), size_t(rendered_.bytesPerLine()));
        animation_->renderSync(size_t(frame_), surface, true);
        rendered_.setDevicePixelRatio(dpr);
        renderedFrame_ = int(frame_);
        ++renders_;
    }
    return rendered_;
}

void LottieView::paintContents(QPaintEvent*) {
    if (!animation_ || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), renderedFrame());
}

void LottieView::showEvent(QShowEvent*) { updateTimer(); }
void LottieView::hideEvent(QHideEvent*) { updateTimer(); }
