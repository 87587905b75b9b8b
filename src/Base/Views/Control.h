#pragma once
// The hover-highlighted control under each popup-menu row: its fill fades to the
// configuration's hover colour while the pointer is over it; a release delivers the action
// 0.15 s later. A disabled control shows no hover and does nothing.

#include "Configuration.h"
#include "View.h"

#include "Scheduler.h"

#include <functional>

class Control : public View {
    Q_OBJECT
public:
    explicit Control(ConfigurationRef configuration, QWidget* parent = nullptr);

    // Told true when the pointer enters, false when it leaves or the control is clicked.
    std::function<void(bool)> hover;
    std::function<void()> action;

    QColor hoverColor() const { return hoverColor_; }
    double hoverAnimationDuration() const { return hoverAnimationDuration_; }
    // The fill shown now (the end of the last fade once it has run).
    QColor hoverFill() const { return fill_; }
    static constexpr double actionDelay = 0.15;

protected:
    virtual void animateHover(const QColor& from, const QColor& to);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintContents(QPaintEvent*) override;

private:
    void setFill(const QColor& color);
    QColor hoverColor_;
    double hoverAnimationDuration_;
    QColor fill_ = Qt::transparent;
    Animator::Id fade_ = 0;
};
