/*
 * The panel and the two buttons are made on first use and stacked by setupBackdrop(), with the
 * backdrop button beneath the panel. show() opens a new round by clearing dismissed_. Within that
 * round dismiss() and removedWithContent() both test and set the flag, so whichever comes first
 * shuts out the other.
 */
#include "BaseContentAlertView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Window.h"

namespace {
Button* clearButton() {
    auto* button = new Button;
    button->setLayerBackgroundColor(Qt::transparent);
    return button;
}
}  // namespace

BaseView* BaseContentAlertView::contentView() {
    if (!contentView_) {
        contentView_ = new BaseView;
        contentView_->setLayerBackgroundColor(hexColor(QStringLiteral("#FFFFFF")));
        contentView_->setCornerRadius(12);
        contentView_->setAlphaValue(0);
    }
    return contentView_;
}

Button* BaseContentAlertView::contentBtn() {
    if (!contentBtn_)
        contentBtn_ = clearButton();  // swallows clicks on the panel
    return contentBtn_;
}

Button* BaseContentAlertView::missBtn() {
    if (!missBtn_) {
        missBtn_ = clearButton();
        missBtn_->onTap(disposeBag(), [this] { missBtnClicked(); });
    }
    return missBtn_;
}

void BaseContentAlertView::setupUI() {
    setupBackdrop();
    setupContent();
}

void BaseContentAlertView::setupBackdrop() {
    setLayerBackgroundColor(hexColor(QStringLiteral("#01042C"), 0.3));
    // The backdrop button goes in before the panel, so the panel lies over it and only clicks
    // beside the panel reach missBtn().
    addSubview(missBtn());
    addSubview(contentView());
    contentView()->addSubview(contentBtn());
    Anchors(contentBtn()).edges(contentView());
    Anchors(missBtn()).edges(this);
}

void BaseContentAlertView::show() {
    Window* window = Window::applicationWindow();
    QWidget* content = window ? window->contentView() : nullptr;
    if (!content)
        return;
    dismissed_ = false;
    setParent(content);
    // A kept dialog can be shown repeatedly; without this, connections from earlier rounds would
    // pile up, each with its old content.
    disconnect(window, &Window::contentViewWillBeRemoved, this, nullptr);
    connect(window, &Window::contentViewWillBeRemoved, this, [this, content](QWidget* leaving) {
        if (leaving == content)
            removedWithContent();
    });
    raise();
    QWidget::show();
    Anchors(this).edges(content);
    contentView()->animateAlpha(1, fadeDuration, TimingFunction::EaseInEaseOut);
}

void BaseContentAlertView::dismiss() {
    if (dismissed_)
        return;
    // Set before the closure runs, so a closure that calls dismiss() again returns at once.
    dismissed_ = true;
    if (clickTouchMissClosure)
        clickTouchMissClosure();
    // The fade-out would not be seen: the dialog leaves at once with its panel back at 0.
    contentView()->setAlphaValue(0);
    removeFromSuperview();
    if (!keepsAfterDismiss_)
        deleteLater();
}

void BaseContentAlertView::removedWithContent() {
    if (dismissed_ || !isShown())
        return;
    dismissed_ = true;
    // An owner that shows the dialog again has to set the closure anew.
    clickTouchMissClosure = nullptr;
    stopActivity();
}

void BaseContentAlertView::missBtnClicked() {
    if (isDisMiss)
        dismiss();
}
