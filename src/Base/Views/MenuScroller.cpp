/*
 * Draws a scroll bar as a rounded knob over a faint slot and fades it with use. Scrolling brings
 * it to full opacity and starts a timer that dims it again; entering it cancels that timer, and
 * leaving dims it at once. alpha_ is the opacity being headed for and opacity_ the one painted
 * now, so asking for the current target again does not restart a running animation.
 */
#include "MenuScroller.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

MenuScroller::MenuScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractSlider::valueChanged, this, [this] { scrolled(); });
}

void MenuScroller::cancelPendingFadeOut() {
    Scheduler::shared().cancel(pendingFadeOut_);
    pendingFadeOut_ = 0;
}

void MenuScroller::scrolled() {
    setAlpha(true, 1.0, 0.1);
    // Each scroll restarts the wait, so the dimming comes fadeOutDelay after the last one.
    cancelPendingFadeOut();
    pendingFadeOut_ = Scheduler::shared().after(fadeOutDelay, this, [this] {
        // The task has run, so its handle is forgotten before anything can try to cancel it.
        pendingFadeOut_ = 0;
        fadeOut();
    });
}

void MenuScroller::fadeOut() {
    if (alpha_ == dimmedAlpha)
        return;
    alpha_ = dimmedAlpha;
    ++fades_;
    Animator::cancel(animation_);
    const double from = opacity_;
    animation_ = Animator::run(this, 0.25, TimingFunction::Default,
                               [this, from](double t) { opacity_ = lerp(from, dimmedAlpha, t); update(); });
}

void MenuScroller::setAlpha(bool animated, double value, double duration) {
    if (alpha_ == value)
        return;
    alpha_ = value;
    Animator::cancel(animation_);
    if (!animated) {
        opacity_ = value;
        update();
        return;
    }
    ++fades_;
    // Starts from the painted opacity, not the old target: a fade cut short at 0.6 goes on from
    // 0.6 without a jump.
    const double from = opacity_;
    animation_ = Animator::run(this, duration, TimingFunction::Default,
                               [this, from, value](double t) { opacity_ = lerp(from, value, t); update(); });
}

void MenuScroller::enterEvent(QEnterEvent* event) {
    QScrollBar::enterEvent(event);
    setAlpha(true, 1.0, 0.1);
    cancelPendingFadeOut();
}

void MenuScroller::mouseMoveEvent(QMouseEvent* event) {
    QScrollBar::mouseMoveEvent(event);
    // Tests the target, so a fade-in already heading for 1.0 runs on, while a dimmed or dimming
    // bar jumps to full.
    if (alpha_ != 1.0) {
        Animator::cancel(animation_);
        alpha_ = opacity_ = 1.0;
        update();
    }
}

void MenuScroller::leaveEvent(QEvent* event) {
    QScrollBar::leaveEvent(event);
    fadeOut();
}

void MenuScroller::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRectF knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Thins the knob across its direction of travel: a vertical one 15 wide is drawn 5 wide.
    knob = type_ == MenuScrollerType::vertical ? knob.adjusted(5, 0, -5, 0) : knob.adjusted(0, 3, 0, -3);
    const QRectF slot = QRectF(rect()).adjusted(3, 0, -3, 0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies with each colour's own alpha, so at 0.5 the slot shows at 0.5 * 0.15 = 0.075.
    painter.setOpacity(opacity_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(knob, 3, 3);
    QColor faint(Qt::white);
    faint.setAlphaF(0.15f);
    painter.setBrush(faint);
    painter.drawRoundedRect(slot, 5, 5);
}
