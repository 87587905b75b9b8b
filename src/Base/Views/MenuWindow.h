#pragma once
// The body of an open popup menu: an overlay inside the owning window (no separate
// top-level window, which some window systems cannot place). A rounded background in the
// configuration's colour carries the content, clipped to the same corners with a 1-point
// "#E9E9EB" border; a shadow when the configuration asks for one.

#include "Configuration.h"
#include "View.h"

#include <QPointer>

class RoundedRectangleView : public View {
    Q_OBJECT
public:
    RoundedRectangleView(const QRect& frame, ConfigurationRef configuration, QWidget* parent = nullptr);

protected:
    void paintContents(QPaintEvent*) override;

private:
    ConfigurationRef configuration_;
};

class MenuWindow : public View {
    Q_OBJECT
public:
    MenuWindow(ConfigurationRef configuration, QWidget* parent = nullptr);

    QWidget* contentView() const { return childContentView_; }
    void setContentView(QWidget* view);
    RoundedRectangleView* backgroundView() const { return backgroundView_; }
    const ConfigurationRef& configuration() const { return configuration_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    ConfigurationRef configuration_;
    QPointer<QWidget> childContentView_;
    RoundedRectangleView* backgroundView_ = nullptr;
};
