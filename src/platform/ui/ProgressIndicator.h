/*
 * Holds the spinner's state as a timer id, a step and a colour, with a non-zero id meaning that it
 * is animating.
 */
#pragma once
// An indeterminate spinning indicator: twelve fading spokes turning while animating.

#include <QWidget>

#include "Scheduler.h"

class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_ != 0; }
    void setColor(const QColor& color) { color_ = color; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Scheduler::TimerId timer_ = 0;
    // Runs from 0 to 11 and survives a stop, so a restart continues from the same spoke.
    int step_ = 0;
    QColor color_ = Qt::white;
};
