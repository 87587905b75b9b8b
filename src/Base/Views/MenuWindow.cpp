/*
 * Stacks a popup menu's body as nested widgets: the window with its shadow, a rounded coloured
 * background, and the content handed in by the caller. The background is made when the first
 * content arrives, and from then on each resize passes the window's rectangle down through it to
 * the content.
 */
#include "MenuWindow.h"

#include "Colors.h"

RoundedRectangleView::RoundedRectangleView(const QRect& frame, ConfigurationRef configuration, QWidget* parent)
    : View(parent), configuration_(std::move(configuration)) {
    setGeometry(frame);
}

void RoundedRectangleView::paintContents(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(configuration_->backgroundColor());
    const double radius = configuration_->cornerRadius();
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

MenuWindow::MenuWindow(ConfigurationRef configuration, QWidget* parent)
    : View(parent), configuration_(std::move(configuration)) {
    if (configuration_->hasShadow()) {
        setShadowColor(QColor(0, 0, 0));
        setShadowOpacity(0.15);
        setShadowRadius(6);
        setShadowOffset(QPointF(0, 2));
    }
}

void MenuWindow::setContentView(QWidget* view) {
    if (!view || view == childContentView_)
        return;
    if (!backgroundView_) {
        backgroundView_ = new RoundedRectangleView(QRect(QPoint(0, 0), size()), configuration_, this);
        backgroundView_->show();
    }
    // The old content is only detached, not deleted, so its owner has to keep or delete it.
    // Content deleted elsewhere reads as null here, since the field is a QPointer.
    if (childContentView_)
        childContentView_->setParent(nullptr);
    childContentView_ = view;
    view->setParent(backgroundView_);
    if (auto* layered = qobject_cast<View*>(view)) {
        layered->setCornerRadius(configuration_->cornerRadius());
        layered->setBorderWidth(1.0);
        layered->setBorderColor(hexColor(QStringLiteral("#E9E9EB")));
    }
    view->setGeometry(backgroundView_->rect());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    view->show();
}

void MenuWindow::resizeEvent(QResizeEvent*) {
    if (backgroundView_) {
        backgroundView_->setGeometry(rect());
        if (childContentView_)
            childContentView_->setGeometry(backgroundView_->rect());
    }
}
