/*
 * Shows one message at a time with a single label and box that are made on first use and kept
 * between messages. showMessage puts both into the window's content view, lays the box out around
 * the label and starts the timer that leads to hide, which takes them out again.
 */
#include "Toast.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "MainQueue.h"
#include "TextHelpers.h"
#include "Window.h"

Toast& Toast::shared() {
    static Toast toast;
    return toast;
}

void Toast::show(const QString& message) {
    MainQueue::async([message] { showNow(message); });
}

void Toast::showNow(const QString& message) { shared().showMessage(message, duration); }

Label* Toast::msgLabel() {
    if (!msgLabel_) {
        msgLabel_ = new Label;
        msgLabel_->setFont(Font::regular(15));
        msgLabel_->setTextColor(hexColor(QStringLiteral("#FFFFFF")));
        msgLabel_->setNumberOfLines(0);
        msgLabel_->setAlignment(Qt::AlignHCenter);
        msgLabel_->setPreferredMaxLayoutWidth(screenWidth() - 80);
    }
    return msgLabel_;
}

View* Toast::popWindow() {
    if (!popWindow_) {
        popWindow_ = new View;
        popWindow_->setCornerRadius(5);
        popWindow_->setLayerBackgroundColor(hexColor(QStringLiteral("#000000"), 0.7));
        popWindow_->setPassesMouseEvents(true);
    }
    return popWindow_;
}

void Toast::showMessage(const QString& message, double seconds) {
    Window* window = Window::applicationWindow();
    QWidget* content = window ? window->contentView() : nullptr;
    if (!content)
        return;
    msgLabel()->setText(message);
    // The label comes second so that it is raised above the box. Qt hides a widget when its parent
    // changes, so show has to follow setParent.
    for (QWidget* view : {static_cast<QWidget*>(popWindow()), static_cast<QWidget*>(msgLabel())}) {
        view->setParent(content);
        view->raise();
        view->QWidget::show();
    }
    Anchors(msgLabel()).center(content);
    Anchors(popWindow())
        .top(topOf(msgLabel()), -14)
        .bottom(bottomOf(msgLabel()), 14)
        .leading(leadingOf(msgLabel()), -14)
        .trailing(trailingOf(msgLabel()), 14);
    // With messages at 0 s and 1.5 s, each for 2 s, the first timer is dropped and the removal
    // comes at 3.5 s.
    Scheduler::shared().cancel(hideTimer_);
    hideTimer_ = Scheduler::shared().after(seconds, popWindow(), [this] {
        hideTimer_ = 0;
        hide();
    });
}

void Toast::hide() {
    // Uses the members and not the accessors, which would create the views just to hide them.
    for (QWidget* view : {static_cast<QWidget*>(popWindow_.data()), static_cast<QWidget*>(msgLabel_.data())}) {
        if (view) {
            view->hide();
            view->setParent(nullptr);
        }
    }
}
