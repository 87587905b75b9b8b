/*
 * Paints a three-point tick scaled to the view, where strokeEnd_ (0 to 1) is the share of it that
 * shows. showCheckmark() sets that share to 1 at once or lets an animation raise it, and
 * paintContents() strokes it.
 */
#include "CheckmarkView.h"

CheckmarkView::CheckmarkView(ConfigurationRef configuration, QWidget* parent)
    : View(parent), configuration_(std::move(configuration)) {
    // Clicks and hover go to whatever lies under the tick.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::array<QPointF, 3> CheckmarkView::tickPoints() const {
    // Both axes scale with the width: at 32 by 32, u is 0.32 and the first point is (8.64, 15.68).
    const double u = width() / 100.0, cx = width() * 0.5, cy = height() * 0.5;
    return {QPointF(cx - 23 * u, cy - u), QPointF(cx - 6 * u, cy + 15.9 * u), QPointF(cx + 22.8 * u, cy - 13.4 * u)};
}

void CheckmarkView::showCheckmark(std::function<void()> completion, double duration) {
    Animator::cancel(animation_);
    if (animationCompletion_) {
        // A draw-in that is replaced still reports that it stopped.
        auto previous = std::move(animationCompletion_);
        animationCompletion_ = nullptr;
        previous();
    }
    if (duration <= 0) {
        strokeEnd_ = 1;
        update();
        if (completion)
            completion();
        return;
    }
    animationCompletion_ = std::move(completion);
    strokeEnd_ = 0;
    animation_ = Animator::run(this, duration, TimingFunction::EaseInEaseOut,
        [this](double t) { strokeEnd_ = t; update(); },
        [this] {
            // The member is emptied before the call, so the completion may itself start another
            // draw-in.
            if (auto done = std::move(animationCompletion_)) {
                animationCompletion_ = nullptr;
                done();
            }
        });
}

void CheckmarkView::paintContents(QPaintEvent*) {
    if (strokeEnd_ <= 0)
        return;
    const auto points = tickPoints();
    QPainterPath path(points[0]);
    path.lineTo(points[1]);
    path.lineTo(points[2]);
    QPen pen(configuration_->checkmarkColor(), configuration_->checkmarkLineWidth(), Qt::SolidLine,
             Qt::RoundCap, Qt::RoundJoin);
    if (strokeEnd_ < 1) {
        // Dash the path up to the stroke end.
        const double length = path.length() / pen.widthF();
        // Dashes count in pen widths: a 30 px path with a 2 px pen has length 15, so half drawn is
        // a dash of 7.5. The gap of twice the length keeps a second dash off the path.
        pen.setDashPattern({length * strokeEnd_, length * 2});
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.drawPath(path);
}
