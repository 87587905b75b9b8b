#pragma once
// A horizontal slider: a thin rounded track, the part left of the knob filled in the track
// fill colour, and a round knob. `action` runs when the user moves it (not on setValue).

#include "Layer.h"

#include <QWidget>
#include <functional>

class Slider : public Layered<QWidget> {
    Q_OBJECT
public:
    explicit Slider(double minValue = 0, double maxValue = 1, QWidget* parent = nullptr);

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double doubleValue() const { return value_; }
    // Kept within the range.
    void setDoubleValue(double value);
    // The value cut towards zero to a whole number.
    int integerValue() const { return int(value_); }
    void setIntegerValue(int value) { setDoubleValue(value); }

    void setTrackFillColor(const QColor& color) { fill_ = color; update(); }
    QColor trackFillColor() const { return fill_; }

    std::function<void()> action;

    QSize sizeHint() const override { return {140, 15}; }

protected:
    void paintContents(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double knobDiameter() const;
    void moveTo(double x);

    double min_, max_, value_;
    QColor fill_;
};
