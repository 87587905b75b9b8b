#pragma once
// The tick that marks a menu's selected row, stroked in the configuration's colour; it can
// draw itself in. Only the tick is drawn (no ring around it).

#include "Configuration.h"
#include "View.h"

#include <QPainterPath>
#include <array>
#include <functional>

class CheckmarkView : public View {
    Q_OBJECT
public:
    explicit CheckmarkView(ConfigurationRef configuration, QWidget* parent = nullptr);

    // Draws the tick in over `duration` seconds, or at once for 0; then runs `completion`.
    void showCheckmark(std::function<void()> completion = {}, double duration = 0);
    double strokeEnd() const { return strokeEnd_; }
    // The three points of the tick for the current size.
    std::array<QPointF, 3> tickPoints() const;

protected:
    void paintContents(QPaintEvent*) override;

private:
    ConfigurationRef configuration_;
    double strokeEnd_ = 0;
    std::function<void()> animationCompletion_;
    Animator::Id animation_ = 0;
};
