/*
 * Draws a horizontal slider and turns left-button presses and drags into values. The mouse
 * handlers pass x to moveTo, which maps it to a value, stores it through setDoubleValue and then
 * calls action. Painting maps the value back with the same knob width, so the knob's centre lands
 * under the pointer.
 */
#include "Slider.h"

#include <QMouseEvent>
#include <algorithm>

// A maximum below the minimum is raised to it, because std::clamp needs ordered bounds.
Slider::Slider(double minValue, double maxValue, QWidget* parent)
    : Layered<QWidget>(parent), min_(minValue), max_(std::max(minValue, maxValue)), value_(minValue),
      fill_(QColor(0x4D, 0x58, 0xFE)) {}

void Slider::setDoubleValue(double value) {
    const double kept = std::clamp(value, min_, max_);
    if (kept == value_)
        return;
    value_ = kept;
    update();
}

double Slider::knobDiameter() const {
    return std::min<double>(height(), 12);
}

void Slider::paintContents(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double knob = knobDiameter();
    const double span = std::max(0.0, width() - knob);
    // An empty range puts the knob at the left end instead of dividing by zero.
    const double fraction = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    const double knobX = fraction * span;
    const double midY = height() / 2.0;
    const QRectF track(knob / 2, midY - 1.5, span, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE9, 0xE9, 0xEB));
    painter.drawRoundedRect(track, 1.5, 1.5);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), knobX, track.height()), 1.5, 1.5);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX + 0.5, midY - knob / 2 + 0.5, knob - 1, knob - 1));
}

void Slider::moveTo(double x) {
    const double knob = knobDiameter();
    // At least 1, so a widget no wider than its knob does not divide by zero. At 140 by 15 the
    // knob is 12 and the span 128, so x = 70 gives (70 - 6) / 128 = 0.5.
    const double span = std::max(1.0, width() - knob);
    const double fraction = std::clamp((x - knob / 2) / span, 0.0, 1.0);
    setDoubleValue(min_ + fraction * (max_ - min_));
    if (action)
        action();
}

void Slider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        moveTo(event->position().x());
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        moveTo(event->position().x());
}
