/*
 * Keeps one overlay for the whole application, builds it when it is first presented and then moves
 * it into the window's content view or out of it. show and hide only queue work, so their order on
 * the main queue decides what is seen.
 */
#include "Loading.h"

#include "Anchors.h"
#include "Colors.h"
#include "MainQueue.h"
#include "TextHelpers.h"
#include "Window.h"

Loading& Loading::shared() {
    static Loading loading;
    return loading;
}

Loading::Loading() = default;

void Loading::ensureBuilt() {
    // The pointers turn null when a window takes the overlay down with it, so the next show builds
    // a new one.
    if (customView_)
        return;
    customView_ = new View;
    popWindow_ = new View;
    popWindow_->setCornerRadius(5);
    popWindow_->setLayerBackgroundColor(hexColor(QStringLiteral("#000000"), 0.7));
    animationView_ = new ProgressIndicator;
    bgBtn_ = new Button;
    bgBtn_->setLayerBackgroundColor(Qt::transparent);
    bgBtn_->onTap(sharedBag(), [] {});

    customView_->addSubview(popWindow_);
    popWindow_->addSubview(animationView_);
    Anchors(popWindow_).center(customView_).size(100, 100);
    Anchors(animationView_).center(popWindow_).size(30, 30);
    // Added after the dark box so that it lies on top and catches clicks there too.
    customView_->addSubview(bgBtn_);
    Anchors(bgBtn_).edges(customView_);
}

void Loading::show(bool) {
    MainQueue::async([] { showNow(); });
}

void Loading::showNow() { shared().present(); }

void Loading::present() {
    Window* window = Window::applicationWindow();
    QWidget* content = window ? window->contentView() : nullptr;
    if (!content)
        return;
    ensureBuilt();
    customView_->setParent(content);
    customView_->raise();
    customView_->QWidget::show();
    Anchors(customView_).edges(content);
    animationView_->startAnimation();
}

void Loading::hide() {
    MainQueue::async([this] {
        if (animationView_)
            animationView_->stopAnimation();
        if (customView_)
            customView_->removeFromSuperview();
    });
}
