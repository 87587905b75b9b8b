#include "LottieView.h"

#include "Image.h"

#include <QGuiApplication>
#include <QImage>
#include <rlottie.h>
#include <cmath>

LottieView::LottieView(QWidget* parent) : View(parent) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state == Qt::ApplicationActive); });
}

LottieView::~LottieView() { stopTimer(); }

bool LottieView::setAnimationNamed(const QString& name) {
    return setAnimationData(Animations::data(name), name);
}

bool LottieView::setAnimationData(const QByteArray& json, const QString& name) {
    stop();
    name_ = name;
    animation_.reset();
    if (!json.isEmpty())
        animation_ = rlottie::Animation::loadFromData(json.toStdString(), name.toStdString(), "", false);
    update();
    return animation_ != nullptr;
}

int LottieView::totalFrames() const { return animation_ ? int(animation_->totalFrame()) : 0; }
double LottieView::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

void LottieView::play() {
    if (!animation_ || playing_)
        return;
    playing_ = true;
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        startTimer();
    else
        suspended_ = true;
}

void LottieView::pause() {
    playing_ = false;
    suspended_ = false;
    stopTimer();
}

void LottieView::stop() {
    pause();
    frame_ = 0;
    update();
}

void LottieView::startTimer() {
    if (timer_ || !animation_)
        return;
    lastTick_ = Scheduler::shared().now();
    timer_ = Scheduler::shared().every(1.0 / std::max(1.0, frameRate()), this, [this] { tick(); });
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
            update();
            if (completion)
                completion();
            return;
        }
    }
    update();
}

void LottieView::applicationStateChanged(bool active) {
    if (!active && playing_ && timer_) {
        stopTimer();
        suspended_ = true;
    } else if (active && playing_ && suspended_) {
        suspended_ = false;
        startTimer();
    }
}

void LottieView::paintContents(QPaintEvent*) {
    if (!animation_ || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(image.width()),
                             size_t(image.height()), size_t(image.bytesPerLine()));
    animation_->renderSync(size_t(std::floor(frame_)), surface, true);
    image.setDevicePixelRatio(dpr);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}
