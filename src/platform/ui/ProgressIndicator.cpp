/*
 * Draws a ring of twelve spokes whose fade moves on one spoke per timer tick, twelve a second. The
 * timer id doubles as the running flag, so painting stops as soon as stopAnimation() clears it.
 */
#include "ProgressIndicator.h"

#include <QPainter>
#include <cmath>

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressIndicator::startAnimation() {
    if (timer_)
        return;
    timer_ = Scheduler::shared().every(1.0 / 12, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
    update();
}

void ProgressIndicator::stopAnimation() {
    Scheduler::shared().cancel(timer_);
    timer_ = 0;
    update();
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
    if (!timer_)
        return;  // hidden when stopped
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(color_, std::max(1.5, side / 11), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < 12; ++i) {
        QColor c = color_;
        // Spoke step_ is the faintest at 0.25 and the one before it is full: with step_ 3, spoke 2
        // gives (2 - 3 + 12) % 12 = 11. Adding 12 keeps the remainder from going negative.
        c.setAlphaF(float(0.25 + 0.75 * ((i - step_ + 12) % 12) / 11.0));
        pen.setColor(c);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.rotate(30);
    }
}
