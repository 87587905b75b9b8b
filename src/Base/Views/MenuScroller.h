#pragma once
// The thin overlay scroller of a menu list with a fixed height: full opacity while the
// pointer is on it or the list scrolls, dimmed to 0.3 when the pointer leaves or one second
// after the last scroll.

#include "Animation.h"
#include "Scheduler.h"

#include <QScrollBar>

enum class MenuScrollerType { horizontal, vertical };

class MenuScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit MenuScroller(QWidget* parent = nullptr);

    // The last opacity asked for (0 at creation, while the view starts fully opaque).
    double alpha() const { return alpha_; }
    double opacity() const { return opacity_; }
    MenuScrollerType type() const { return type_; }

    void fadeOut();
    void setAlpha(bool animated, double value, double duration);
    // How many opacity fades have started (for tests).
    int fadesStarted() const { return fades_; }

    static constexpr double dimmedAlpha = 0.3;
    static constexpr double fadeOutDelay = 1.0;

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void scrolled();
    void cancelPendingFadeOut();
    double alpha_ = 0;
    double opacity_ = 1;
    MenuScrollerType type_ = MenuScrollerType::vertical;
    Animator::Id animation_ = 0;
    Scheduler::TimerId pendingFadeOut_ = 0;
    int fades_ = 0;
};
