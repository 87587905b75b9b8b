/*
 * Turns pointer events into a background fill and calls to the hover and action callbacks.
 * Entering and leaving go through animateHover(), which changes the fill step by step for
 * paintContents() to draw. A left-button release drops the highlight at once and leaves the action
 * to the scheduler.
 */
#include "Control.h"

#include <QMouseEvent>
#include <QPointer>

namespace {
// Alpha is mixed too: Qt::transparent is black at alpha 0, so halfway to opaque white gives mid
// grey at alpha 0.5.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                            float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}
}  // namespace

Control::Control(ConfigurationRef configuration, QWidget* parent)
    : View(parent),
      hoverColor_(configuration->hoverColor()),
      hoverAnimationDuration_(configuration->hoverAnimationDuration()) {
    setAttribute(Qt::WA_Hover);
}

void Control::setFill(const QColor& color) {
    fill_ = color;
    update();
}

void Control::animateHover(const QColor& from, const QColor& to) {
    // Two fades running together would both write the fill, so the older one ends first.
    Animator::cancel(fade_);
    fade_ = Animator::run(this, hoverAnimationDuration_, TimingFunction::EaseInEaseOut,
                          [this, from, to](double t) { setFill(mix(from, to, t)); });
}

void Control::enterEvent(QEnterEvent* event) {
    View::enterEvent(event);
    if (!isEnabled())
        return;
    animateHover(Qt::transparent, hoverColor_);
    if (hover)
        hover(true);
}

void Control::leaveEvent(QEvent* event) {
    View::leaveEvent(event);
    if (!isEnabled())
        return;
    animateHover(hoverColor_, Qt::transparent);
    if (hover)
        hover(false);
}

// Accepting the press makes this control the mouse grabber, so the matching release arrives here
// and the parent does not see the press.
void Control::mousePressEvent(QMouseEvent* event) { event->accept(); }

void Control::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled() || !action)
        return;  // rows act on the primary button only
    // A fade still running would otherwise paint the highlight back.
    Animator::cancel(fade_);
    setFill(Qt::transparent);
    if (hover)
        hover(false);
    // The control may be destroyed or its action cleared during the delay, so both are checked
    // when the timer fires.
    QPointer<Control> self(this);
    Scheduler::shared().after(actionDelay, this, [self] {
        if (self && self->action)
            self->action();
    });
}

void Control::paintContents(QPaintEvent*) {
    if (fill_.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRect(rect());
}
